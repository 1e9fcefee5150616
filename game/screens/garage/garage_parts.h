#pragma once
// Small helpers the garage's controllers share.
#include "engine/core/core.h"
#include "engine/ui/ui.h"

namespace garage_parts {

/// True while the pointer is over a UI element, so a drag or a stroke there is the UI's.
inline bool pointerOverUi() {
  auto* events = engine::Runtime::current().findService<engine::ui::EventSystem>();
  return events && events->isPointerOverUi();
}

/// Sets an optional object's active state.
inline void setActive(const engine::Ref<engine::GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

}  // namespace garage_parts
