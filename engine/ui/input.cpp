#include "engine/input/input.h"

#include "engine/ui/ui.h"

namespace engine::ui {

// Each touch (the held mouse is touch 0) becomes one pointer, keyed by its finger id.
std::vector<PointerSample> inputPointerSamples() {
  std::vector<PointerSample> out;
  int count = input::touchCount();
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    Touch t = input::touch(i);
    PointerSample s;
    s.id = t.fingerId;
    s.position = t.position;
    s.pressed = t.phase == TouchPhase::Began;
    s.released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
    s.held = !s.released;
    out.push_back(s);
  }
  return out;
}

}  // namespace engine::ui
