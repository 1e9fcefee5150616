#pragma once
// The inspector and the graph editor of the F3 overlay, drawn with Dear ImGui into the frame the
// overlay is building (engine/platform draws the overlay; the game and the examples hand it
// drawPanels). No ImGui type appears here.
//
// Inspector: the stored fields of the object the scene tree selected, each with an editor by
// kind; edits apply at once through authoring::history() (Ctrl+Z / Ctrl+Y); Save and Load of the
// selected hierarchy as a hierarchy document, with the serializer's issues listed.
// Graph editor: a graph document on a canvas (pan with the right or middle button, zoom with
// the wheel), a palette of registered units by category with search, units placed, moved and
// deleted, ports connected with the loader's checks, literals, settings and variables edited,
// saved in the loader's own text; the running graph's units light up as flows pass them and
// show their last run-time error.
//
// Costs: nothing while the overlay is hidden (it does not call these). Shown, a frame walks the
// selected object's fields once (cached between edits for a quarter second) and draws the
// graph's units and connections once.
#include <string>

#include "engine/core/fwd.h"
#include "engine/core/object.h"
#include "engine/core/result.h"

namespace engine::authoring {

/// Draws the inspector and graph editor windows. `selected` is what the scene tree chose; a
/// Load that replaces it, or a pick in the inspector, changes it.
void drawPanels(Ref<GameObject>& selected);

/// Adds the inspector and the graph editor to the F3 overlay (once), and turns watching of
/// documents on or off (--watch; headless runs pass false).
void enableInOverlay(bool watch);

/// Opens a graph document in the editor; fails with the loader's error (the editor keeps what
/// it showed).
Result<> openGraphInEditor(const std::string& path);

/// The editor's state, so tests and benchmarks can drive it without input: the document shown
/// and the canvas's view.
struct GraphView {
  float zoom = 1;            // screen pixels per editor unit
  float panX = 0, panY = 0;  // editor point at the canvas's top-left corner
};
GraphView& graphView();

}  // namespace engine::authoring
