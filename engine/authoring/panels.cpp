// The authoring windows of the overlay and their keys.
#include "engine/authoring/panels.h"

#include <imgui.h>

#include "engine/authoring/authoring.h"
#include "engine/authoring/panels_detail.h"
#include "engine/platform/platform.h"

namespace engine::authoring {

void drawPanels(Ref<GameObject>& selected) {
  const ImGuiIO& io = ImGui::GetIO();
  // Ctrl+Z / Ctrl+Y (and Ctrl+Shift+Z) undo and redo, except while a text field takes the keys.
  if (io.KeyCtrl && !io.WantTextInput) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Z), false)) io.KeyShift ? history().redo() : history().undo();
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Y), false)) history().redo();
  }
  detail::drawInspector(selected);
  detail::drawGraphEditor();
  // A drag's edits undo as one: the gesture ends when no editor item is held.
  if (!ImGui::IsAnyItemActive()) history().endGesture();
}

void enableInOverlay(bool watch) {
  static bool added = false;
  if (!added) {
    added = true;
    platform::addOverlayPanel([] {
      Ref<GameObject> selected = platform::overlaySelection();
      drawPanels(selected);
      platform::setOverlaySelection(selected.get());
    });
  }
  documents().setWatching(watch);
}

}  // namespace engine::authoring
