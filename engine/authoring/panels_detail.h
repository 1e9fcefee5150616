#pragma once
// The overlay windows drawn by drawPanels (internal to engine/authoring).
#include "engine/core/game_object.h"

namespace engine::authoring::detail {

void drawInspector(Ref<GameObject>& selected);
void drawGraphEditor();

}  // namespace engine::authoring::detail
