// The graph editor: a graph document on an ImGui canvas, edited through GraphDocument.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/authoring/graph_edit.h"
#include "engine/authoring/panels.h"
#include "engine/authoring/panels_detail.h"

namespace engine::authoring {

namespace vs = engine::vscript;

namespace {

constexpr float kWidth = 170;  // a unit's box, editor units
constexpr float kHeader = 34;  // id and title
constexpr float kRow = 18;     // one port
constexpr float kPortRadius = 5;
constexpr float kGlowSeconds = 0.5f;
// Document positions are the compact drawing's pixels (the graphs example draws 100-pixel boxes
// at them); the editor spreads them out so its roomier boxes do not overlap.
constexpr float kSpread = 2;

// Names one port: unit index, port index within its list, kind and side. It serves both as the
// start of a connection being dragged and as the result of a hit test, so fromOutput tells the
// side even when no wire is drawn.
struct Wire {
  bool active = false;
  int unit = -1, port = -1;
  bool control = false, fromOutput = true;
};

// The editor's state between frames, since ImGui redraws everything each frame and keeps none of
// it. Units are held by index in dragging, wire, seen and glow, so these must be checked or
// cleared when the document's units change; selected is an id and survives a change of order.
struct Editor {
  std::shared_ptr<GraphDocument> doc;
  char openPath[512] = "";
  std::string message;
  char search[64] = "";
  std::vector<vs::UnitLayout> palette;
  bool paletteLoaded = false;
  std::string selected;  // unit id
  // Moving a unit: shown at the pointer, written when released.
  int dragging = -1;
  // Both in editor units: the pointer at the last frame, and the unit's corner as it is shown
  // while moving.
  Vec2 dragFrom{0}, dragAt{0};
  Wire wire;
  // Per unit, the entry count last seen in the running graph and the strength of the header's
  // light, from 1 down to 0. Both run parallel to the document's units.
  std::vector<uint32_t> seen;
  std::vector<float> glow;
  // A literal being edited: its value while the editor item is active, written when it ends.
  std::string editKey;
  Json editValue;
  char newVariable[64] = "";
  int newVariableType = int(vs::Type::Float);
};
Editor g;
// Kept apart from Editor, so that opening another document leaves pan and zoom alone; graphView()
// hands it out by reference.
GraphView g_view;

ImU32 kindColor(vs::UnitKind k) {
  switch (k) {
    case vs::UnitKind::Event:
      return IM_COL32(0x8E, 0x3B, 0x46, 255);
    case vs::UnitKind::Action:
      return IM_COL32(0x2E, 0x4E, 0x7E, 255);
    case vs::UnitKind::Plain:
      return IM_COL32(0x2F, 0x6B, 0x4F, 255);
    case vs::UnitKind::Waiting:
      return IM_COL32(0x5E, 0x3F, 0x8C, 255);
  }
  return IM_COL32(0x44, 0x44, 0x44, 255);
}

ImU32 typeColor(vs::Type t) {
  switch (t) {
    case vs::Type::Bool:
      return IM_COL32(0xFF, 0x8A, 0x5B, 255);
    case vs::Type::Int:
    // Both number types share a colour, as Object and Transform do below.
    case vs::Type::Float:
      return IM_COL32(0x6F, 0xD6, 0xFF, 255);
    case vs::Type::String:
      return IM_COL32(0xC3, 0xF5, 0x84, 255);
    case vs::Type::Object:
    case vs::Type::Transform:
      return IM_COL32(0xF7, 0xD0, 0x6B, 255);
    default:
      return IM_COL32(0xCC, 0xCC, 0xCC, 255);
  }
}

// Turns a graph value into the JSON that the editors and the document use. Each as...() result is
// read only under its own type; types without a case become null.
Json toJson(const vs::Value& v) {
  switch (v.type()) {
    case vs::Type::Bool:
      return *v.asBool();
    case vs::Type::Int:
      return *v.asInt();
    case vs::Type::Float:
      return *v.asFloat();
    case vs::Type::String:
      return *v.asString();
    case vs::Type::Vector3:
      return Json::array({v.asVector3()->x, v.asVector3()->y, v.asVector3()->z});
    case vs::Type::List: {
      Json out = Json::array();
      // Lists convert element by element, so nested lists come out as nested arrays.
      if (const vs::List* l = v.asList())
        for (const vs::Value& e : *l) out.push_back(toJson(e));
      return out;
    }
    default:
      return nullptr;
  }
}

// Where things are on the canvas.
struct Canvas {
  ImVec2 origin;  // screen point of the canvas's top-left corner
  float zoom;
  Vec2 pan;
  // Pan is the editor point shown at the origin. With origin 100, pan 20 and zoom 2, the point 50
  // lands at 100 + 30 * 2 = 160, and toEditor() takes 160 back to 50. Hit tests work in editor
  // units and drawing in screen pixels, so both must use the same Canvas.
  ImVec2 toScreen(Vec2 p) const { return {origin.x + (p.x - pan.x) * zoom, origin.y + (p.y - pan.y) * zoom}; }
  Vec2 toEditor(ImVec2 s) const { return {(s.x - origin.x) / zoom + pan.x, (s.y - origin.y) / zoom + pan.y}; }
};

Vec2 positionOf(const vs::Graph::UnitEntry& e, int index) {
  // The unit being moved is shown at the pointer's place before the document knows of it. Ports
  // and connections follow, as they take their place from here too.
  if (index == g.dragging) return g.dragAt;
  // Document positions are doubled for display: (120, 40) is shown at (240, 80). A unit without
  // one is put on a grid of six columns by its index, so unit 7 stands at (200, 120).
  return e.position ? *e.position * kSpread : Vec2(float(index % 6) * 200, float(index / 6) * 120);
}
int rowsOf(const vs::UnitLayout& L) {
  // Inputs and outputs fill separate columns, so the longer one sets the height: one control and
  // two value inputs against a single output make 3 rows.
  return int(std::max(L.controlIns.size() + L.valueIns.size(), L.controlOuts.size() + L.valueOuts.size()));
}
// Port centre in editor units: inputs on the left edge, outputs on the right, control ports first.
Vec2 portAt(const vs::Graph::UnitEntry& e, int index, bool output, bool control, int port) {
  const Vec2 p = positionOf(e, index);
  const size_t controls = output ? e.layout.controlOuts.size() : e.layout.controlIns.size();
  // Value ports are numbered from 0 in their own list but drawn below the control ports. With one
  // control input, value input 0 is in row 1, and its centre is 34 + 1.5 * 18 = 61 below the
  // unit's top.
  const float row = float(control ? port : int(controls) + port);
  return {p.x + (output ? kWidth : 0), p.y + kHeader + (row + 0.5f) * kRow};
}

// The port under a screen point, if any.
bool portUnder(const vs::Graph& graph, const Canvas& cv, ImVec2 mouse, Wire& out) {
  // The reach is at least 8 screen pixels, so ports can still be hit when zoomed out. At zoom 1 it
  // is 9 editor units (5 * 1.8); at zoom 0.5 it is 8 / 0.5 = 16, which is 8 pixels on screen.
  const float reach = std::max(kPortRadius * 1.8f, 8.0f / cv.zoom);
  const Vec2 m = cv.toEditor(mouse);
  for (size_t i = 0; i < graph.units().size(); ++i) {
    const auto& e = graph.units()[i];
    auto test = [&](size_t count, bool output, bool control) {
      // The first port within reach wins, not the nearest one, so the order of the units and of
      // the tests below decides between ports that lie close together.
      for (size_t k = 0; k < count; ++k)
        if (glm::length(portAt(e, int(i), output, control, int(k)) - m) <= reach) {
          out = {true, int(i), int(k), control, output};
          return true;
        }
      return false;
    };
    if (test(e.layout.controlIns.size(), false, true) || test(e.layout.valueIns.size(), false, false) ||
        test(e.layout.controlOuts.size(), true, true) || test(e.layout.valueOuts.size(), true, false))
      return true;
  }
  return false;
}

int unitUnder(const vs::Graph& graph, Vec2 m) {
  // Goes backwards because later units are drawn over earlier ones: where boxes overlap, the one
  // on top is picked. The decrement inside the condition lets an unsigned index stop cleanly after
  // 0, and an empty graph runs no round.
  for (size_t i = graph.units().size(); i-- > 0;) {
    const auto& e = graph.units()[i];
    const Vec2 p = positionOf(e, int(i));
    // Must agree with the height drawUnits() uses, including the minimum of one row, or clicks
    // would miss part of the box.
    const float h = kHeader + float(std::max(rowsOf(e.layout), 1)) * kRow;
    if (m.x >= p.x && m.x <= p.x + kWidth && m.y >= p.y && m.y <= p.y + h) return int(i);
  }
  return -1;
}

const std::string& portName(const vs::Graph::UnitEntry& e, const Wire& w) {
  // The wire's indices must belong to this unit; they come from portUnder(), which takes them from
  // the same layout.
  if (w.control) return (w.fromOutput ? e.layout.controlOuts : e.layout.controlIns)[size_t(w.port)].name;
  return (w.fromOutput ? e.layout.valueOuts : e.layout.valueIns)[size_t(w.port)].name;
}

// The running instance of the open document: a graph component that runs its file, with the
// same units.
vs::GraphInstance* runningInstance() {
  if (!g.doc || g.doc->path().empty()) return nullptr;
  for (const Document& d : documents().all()) {
    if (d.kind != Document::Kind::Graph || d.path != g.doc->path()) continue;
    auto* c = static_cast<vs::GraphComponent*>(d.target.get());
    vs::GraphInstance* inst = c ? c->instance() : nullptr;
    // The unit count and then each id in order must match, because callers read the instance by
    // the document's unit index. After adding or removing a unit there is no match until the
    // running graph has the same units again, and the canvas shows no live state meanwhile.
    if (!inst || inst->unitCount() != g.doc->graph().units().size()) continue;
    bool same = true;
    for (size_t i = 0; i < inst->unitCount() && same; ++i) same = inst->unit(i).id() == g.doc->graph().units()[i].id;
    if (same) return inst;
  }
  return nullptr;
}

// Shows what an edit did: `done`, or the reason it was refused.
void report(const Result<>& edit, const std::string& done = {}) { g.message = edit ? done : edit.error(); }

void drawUnits(ImDrawList* dl, const Canvas& cv, vs::GraphInstance* running) {
  const vs::Graph& graph = g.doc->graph();
  const float z = cv.zoom;
  const bool labels = z >= 0.55f;
  const float font = 14.0f * z;
  const float dt = ImGui::GetIO().DeltaTime;
  // New units start at 0. If a running unit has been entered before, its count differs from 0 at
  // first sight and it lights up once.
  g.seen.resize(graph.units().size(), 0);
  g.glow.resize(graph.units().size(), 0);
  // Connections under the units.
  for (const auto& c : graph.valueConnections()) {
    const auto& a = graph.units()[size_t(c.fromUnit)];
    const ImVec2 p = cv.toScreen(portAt(a, c.fromUnit, true, false, c.fromPort));
    const ImVec2 q = cv.toScreen(portAt(graph.units()[size_t(c.toUnit)], c.toUnit, false, false, c.toPort));
    // The curve leaves and arrives horizontally. The handles are half the horizontal distance but
    // at least 30 pixels: ports 200 pixels apart get 100, ports 20 apart get 30, which keeps short
    // and backward connections visibly curved.
    const float bend = std::max(30.0f, std::abs(q.x - p.x) * 0.5f);
    dl->AddBezierCubic(p, {p.x + bend, p.y}, {q.x - bend, q.y}, q,
                       typeColor(a.layout.valueOuts[size_t(c.fromPort)].type), 1.5f * std::max(z, 0.6f));
  }
  for (const auto& c : graph.controlConnections()) {
    const ImVec2 p = cv.toScreen(portAt(graph.units()[size_t(c.fromUnit)], c.fromUnit, true, true, c.fromPort));
    const ImVec2 q = cv.toScreen(portAt(graph.units()[size_t(c.toUnit)], c.toUnit, false, true, c.toPort));
    const float bend = std::max(30.0f, std::abs(q.x - p.x) * 0.5f);
    dl->AddBezierCubic(p, {p.x + bend, p.y}, {q.x - bend, q.y}, q, IM_COL32(255, 255, 255, 220),
                       2.5f * std::max(z, 0.6f));
  }
  for (size_t i = 0; i < graph.units().size(); ++i) {
    const auto& e = graph.units()[i];
    const Vec2 pos = positionOf(e, int(i));
    const int rows = std::max(rowsOf(e.layout), 1);
    const ImVec2 a = cv.toScreen(pos), b = cv.toScreen(pos + Vec2(kWidth, kHeader + float(rows) * kRow));
    const ImVec2 clipMin = dl->GetClipRectMin(), clipMax = dl->GetClipRectMax();
    // The box is tested against the clip rectangle by overlap, so a unit that is only partly in
    // view is still drawn.
    const bool visible = b.x >= clipMin.x && a.x <= clipMax.x && b.y >= clipMin.y && a.y <= clipMax.y;
    // Flows passing light the unit up; it fades back over half a second.
    std::string error;
    if (running) {
      const vs::Unit& u = running->unit(i);
      // A changed count means that the unit was entered since the last frame, however many times;
      // the light is set to full, not added up.
      if (u.entries() != g.seen[i]) g.seen[i] = u.entries(), g.glow[i] = 1;
      error = u.lastError();
    }
    // Done for units out of view as well, which is why the skip comes after it; otherwise a unit
    // would still be lit when scrolled back in. At 60 frames a second each frame takes off 1/30,
    // so the light is gone after about 30 frames.
    g.glow[i] = std::max(0.0f, g.glow[i] - dt / kGlowSeconds);
    if (!visible) continue;
    ImVec4 base = ImGui::ColorConvertU32ToFloat4(kindColor(e.layout.kind));
    const ImVec4 lit(1.0f, 0.82f, 0.29f, 1);
    // At full glow the header goes 85% of the way to the light colour, so the colour of the unit's
    // kind still shows through.
    const float t = g.glow[i] * 0.85f;
    const ImVec4 head(base.x + (lit.x - base.x) * t, base.y + (lit.y - base.y) * t, base.z + (lit.z - base.z) * t, 1);
    dl->AddRectFilled(a, b, IM_COL32(0x1C, 0x22, 0x2E, 235), 6 * z);
    dl->AddRectFilled(a, cv.toScreen(pos + Vec2(kWidth, kHeader)), ImGui::ColorConvertFloat4ToU32(head), 6 * z,
                      ImDrawFlags_RoundCornersTop);
    const bool selected = e.id == g.selected;
    dl->AddRect(
        a, b,
        selected ? IM_COL32(255, 210, 74, 255) : (error.empty() ? IM_COL32(0, 0, 0, 160) : IM_COL32(255, 80, 80, 255)),
        6 * z, 0, selected || !error.empty() ? 2.5f : 1.0f);
    // Below zoom 0.55 the text would be too small to read, so only boxes, ports and connections
    // are drawn.
    if (labels) {
      dl->AddText(nullptr, font, {a.x + 6 * z, a.y + 2 * z}, IM_COL32_WHITE, e.id.c_str());
      dl->AddText(nullptr, font * 0.85f, {a.x + 6 * z, a.y + 17 * z}, IM_COL32(0xD8, 0xD8, 0xE8, 255),
                  e.layout.title.c_str());
    }
    auto ports = [&](const std::vector<vs::PortInfo>& list, bool output, bool control) {
      for (size_t k = 0; k < list.size(); ++k) {
        const ImVec2 c = cv.toScreen(portAt(e, int(i), output, control, int(k)));
        const ImU32 col = control ? IM_COL32_WHITE : typeColor(list[k].type);
        // The shape tells the kind apart from the colour: triangles for control, circles for
        // values.
        if (control)
          dl->AddTriangleFilled({c.x - kPortRadius * z, c.y - kPortRadius * z}, {c.x + kPortRadius * z, c.y},
                                {c.x - kPortRadius * z, c.y + kPortRadius * z}, col);
        else
          dl->AddCircleFilled(c, kPortRadius * z, col, 10);
        if (!labels) continue;
        std::string text = list[k].name;
        // Only value inputs can carry a literal. It is shown after the name, as in "time = 0.3".
        if (!output && !control)
          for (const auto& l : e.literals)
            if (l.input == int(k)) text += " = " + l.text;
        // ImGui measures in its current font size, so the width is scaled to the size drawn here:
        // at zoom 1 and a font size of 14 the factor is 12.6 / 14 = 0.9. Output names need this
        // width to end at the port instead of starting there.
        const float w = ImGui::CalcTextSize(text.c_str()).x * (font * 0.9f / ImGui::GetFontSize());
        const float x = output ? c.x - 9 * z - w : c.x + 9 * z;
        dl->AddText(nullptr, font * 0.9f, {x, c.y - font * 0.5f}, IM_COL32(0xE0, 0xE0, 0xE0, 255), text.c_str());
      }
    };
    ports(e.layout.controlIns, false, true);
    ports(e.layout.valueIns, false, false);
    ports(e.layout.controlOuts, true, true);
    ports(e.layout.valueOuts, true, false);
    if (!error.empty() && labels)
      dl->AddText(nullptr, font * 0.9f, {a.x, b.y + 3 * z}, IM_COL32(255, 107, 107, 255), error.c_str(), nullptr,
                  kWidth * z * 1.6f);
  }
}

void canvas() {
  const vs::Graph& graph = g.doc->graph();
  const ImVec2 size = ImGui::GetContentRegionAvail();
  // With hardly any room there is nothing useful to draw, and ImGui does not accept an invisible
  // button of zero size.
  if (size.x < 50 || size.y < 50) return;
  // One item covers the whole canvas and claims all three buttons. Dragging on it therefore does
  // not move the window, and it stays active while a button is held even if the pointer leaves it.
  ImGui::InvisibleButton(
      "canvas", size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  const ImVec2 origin = ImGui::GetItemRectMin();
  const bool hovered = ImGui::IsItemHovered();
  ImGuiIO& io = ImGui::GetIO();
  Canvas cv{origin, g_view.zoom, {g_view.panX, g_view.panY}};
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Clips the drawing to the canvas and supplies the rectangle that drawUnits() tests visibility
  // against; matched by the pop at the end.
  dl->PushClipRect(origin, {origin.x + size.x, origin.y + size.y}, true);
  dl->AddRectFilled(origin, {origin.x + size.x, origin.y + size.y}, IM_COL32(0x12, 0x16, 0x1E, 255));
  // The grid: every 40 editor units.
  const float step = 40 * cv.zoom;
  // At the smallest zoom, 0.2, the step is 8 pixels and the grid is left out, as lines that close
  // would merge into a haze.
  if (step > 8) {
    // The first line lies at or just before the edge when pan is positive: with pan 50 and zoom 1,
    // fmod(-50, 40) is -10, and lines follow at 30, 70 and so on. The grid thus moves along with
    // the units.
    const float ox = std::fmod(-cv.pan.x * cv.zoom, step), oy = std::fmod(-cv.pan.y * cv.zoom, step);
    for (float x = ox; x < size.x; x += step)
      dl->AddLine({origin.x + x, origin.y}, {origin.x + x, origin.y + size.y}, IM_COL32(255, 255, 255, 14));
    for (float y = oy; y < size.y; y += step)
      dl->AddLine({origin.x, origin.y + y}, {origin.x + size.x, origin.y + y}, IM_COL32(255, 255, 255, 14));
  }

  // Pan with the right or middle button, zoom with the wheel about the pointer.
  if (ImGui::IsItemActive() &&
      (ImGui::IsMouseDragging(ImGuiMouseButton_Right) || ImGui::IsMouseDragging(ImGuiMouseButton_Middle))) {
    // Subtracted so that the canvas follows the pointer, and divided by the zoom because pan is in
    // editor units.
    g_view.panX -= io.MouseDelta.x / cv.zoom;
    g_view.panY -= io.MouseDelta.y / cv.zoom;
  }
  if (hovered && io.MouseWheel != 0) {
    // The editor point under the pointer is noted before the zoom changes, and pan is solved so
    // that it stays there. With the pointer 200 pixels in, pan 0 and zoom 1, one notch gives zoom
    // 1.15 and pan 200 - 200 / 1.15, about 26.1; (200 - 26.1) * 1.15 is 200 again.
    const Vec2 before = cv.toEditor(io.MousePos);
    g_view.zoom = std::clamp(g_view.zoom * std::pow(1.15f, io.MouseWheel), 0.2f, 3.0f);
    g_view.panX = before.x - (io.MousePos.x - origin.x) / g_view.zoom;
    g_view.panY = before.y - (io.MousePos.y - origin.y) / g_view.zoom;
  }
  // Taken again after pan and zoom, so that the hit tests and the drawing below share this frame's
  // view.
  cv = Canvas{origin, g_view.zoom, {g_view.panX, g_view.panY}};

  // Left button: a port starts a wire, a unit is selected and moved, the background clears the selection.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    Wire w;
    // Ports are tested before units, since they sit on the box's edge and a click on one would
    // otherwise pick up the unit.
    if (portUnder(graph, cv, io.MousePos, w)) {
      g.wire = w;
    } else if (int u = unitUnder(graph, cv.toEditor(io.MousePos)); u >= 0) {
      g.selected = graph.units()[size_t(u)].id;
      g.dragging = u;
      g.dragFrom = cv.toEditor(io.MousePos);
      g.dragAt = positionOf(graph.units()[size_t(u)], -1);
    } else {
      g.selected.clear();
    }
  }
  if (g.dragging >= 0 && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    const Vec2 now = cv.toEditor(io.MousePos);
    // Adds the pointer's movement since the last frame in editor units, so the unit keeps its
    // offset from the pointer and stays with it if the view is zoomed meanwhile.
    g.dragAt += now - g.dragFrom;
    g.dragFrom = now;
  }
  if (g.dragging >= 0 && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    const int u = g.dragging;
    // Back to document units and rounded to whole ones: a unit shown at 254 is stored at 127. The
    // whole drag becomes one edit, and so one undo step.
    const Vec2 at = glm::round(g.dragAt / kSpread);
    g.dragging = -1;
    // A release that leaves the rounded position equal to the stored one records nothing, so a
    // simple click to select does not add an undo step.
    if (u < int(graph.units().size()) && graph.units()[size_t(u)].position != std::optional<Vec2>(at))
      report(g.doc->moveUnit(graph.units()[size_t(u)].id, at));
  }
  if (g.wire.active) {
    // The index was checked by drawGraphEditor() at the start of this frame.
    const auto& e = graph.units()[size_t(g.wire.unit)];
    const ImVec2 p = cv.toScreen(portAt(e, g.wire.unit, g.wire.fromOutput, g.wire.control, g.wire.port));
    dl->AddLine(p, io.MousePos, IM_COL32(255, 210, 74, 255), 2);
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
      Wire end;
      // The two ends must be on opposite sides and of the same kind. Whether the types fit is not
      // asked here; connect() passes that to the loader, and report() shows its answer.
      if (portUnder(graph, cv, io.MousePos, end) && end.fromOutput != g.wire.fromOutput &&
          end.control == g.wire.control) {
        // A wire can be pulled from either end, so the two are sorted into output and input before
        // connecting.
        const Wire& out = g.wire.fromOutput ? g.wire : end;
        const Wire& in = g.wire.fromOutput ? end : g.wire;
        const auto& a = graph.units()[size_t(out.unit)];
        const auto& b = graph.units()[size_t(in.unit)];
        report(g.doc->connect(a.id, portName(a, out), b.id, portName(b, in), out.control));
      } else if (portUnder(graph, cv, io.MousePos, end)) {
        report(Error{"a connection runs from an output to an input of the same kind (control or value)"});
      }
      // The wire ends on release in each case; over empty canvas it simply disappears without a
      // message.
      g.wire.active = false;
    }
  }
  // Right click without a drag: on an input (value) or output (control) port, disconnects it.
  if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right) &&
      io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] < io.MouseDragThreshold * io.MouseDragThreshold) {
    Wire w;
    // Equal flags mean a control output or a value input, the ends that hold a single connection
    // and the ones disconnect() searches by. A click on the other kinds of port does nothing.
    if (portUnder(graph, cv, io.MousePos, w) && (w.control == w.fromOutput)) {
      const auto& e = graph.units()[size_t(w.unit)];
      report(g.doc->disconnect(e.id, portName(e, w), w.control));
    }
  }
  // While a text field has the keyboard, Delete belongs to the text and must not remove the
  // selected unit.
  if (hovered && !g.selected.empty() && !io.WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Delete))) {
    report(g.doc->removeUnit(g.selected));
    g.selected.clear();
  }
  // Drawn after the input was handled. drawUnits() fetches the document's graph itself, so an edit
  // made above already shows in this frame.
  drawUnits(dl, cv, runningInstance());
  dl->PopClipRect();
}

void palette() {
  // The list of unit types is fetched and sorted only once. The grouping loop below needs each
  // category to lie in one run, and the stable sort keeps the factory's order within it.
  if (!g.paletteLoaded) {
    g.palette = vs::UnitFactory::all();
    std::stable_sort(g.palette.begin(), g.palette.end(),
                     [](const vs::UnitLayout& a, const vs::UnitLayout& b) { return a.category < b.category; });
    g.paletteLoaded = true;
  }
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##search", "search units", g.search, sizeof g.search);
  ImGui::BeginChild("units");
  std::string needle = g.search;
  // Through unsigned char, because tolower() is undefined for negative values, which plain char
  // can give for non-ASCII bytes.
  std::transform(needle.begin(), needle.end(), needle.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto matches = [&](const vs::UnitLayout& L) {
    if (needle.empty()) return true;
    std::string hay = L.typeName + " " + L.title + " " + L.category;
    std::transform(hay.begin(), hay.end(), hay.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return hay.find(needle) != std::string::npos;
  };
  size_t i = 0;
  while (i < g.palette.size()) {
    const std::string category = g.palette[i].category.empty() ? "Other" : g.palette[i].category;
    size_t j = i;
    int shown = 0;
    // Finds the end of the category's run, i to j, and counts the matches on the way, so that a
    // category with none is not shown at all.
    while (j < g.palette.size() && (g.palette[j].category.empty() ? "Other" : g.palette[j].category) == category)
      shown += matches(g.palette[j++]) ? 1 : 0;
    if (shown > 0) {
      // While searching, categories are opened on their own so that the matches are visible
      // without a click.
      if (!needle.empty()) ImGui::SetNextItemOpen(true);
      if (ImGui::TreeNode(category.c_str())) {
        for (size_t k = i; k < j; ++k) {
          if (!matches(g.palette[k])) continue;
          // The part after "##" is not shown but makes the ImGui id, so two units with the same
          // title stay separate entries.
          if (ImGui::Selectable(fmt::format("{}##{}", g.palette[k].title, g.palette[k].typeName).c_str())) {
            // Placed in the middle of the canvas's view.
            const Vec2 at{g_view.panX + 200 / g_view.zoom, g_view.panY + 150 / g_view.zoom};
            // Editor units are divided by the spread to get document units: with pan 0 and zoom 1,
            // (200, 150) is stored as (100, 75).
            auto id = g.doc->addUnit(g.palette[k].typeName, glm::round(at / kSpread));
            if (id) {
              report({}, "placed " + *id);
              // Selected at once, so its settings and inputs appear in the properties without
              // another click.
              g.selected = *id;
            } else {
              report(Error{id.error()});
            }
          }
          if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s (%s)", g.palette[k].typeName.c_str(), vs::kindName(g.palette[k].kind));
        }
        ImGui::TreePop();
      }
    }
    i = j;
  }
  ImGui::EndChild();
}

// An editor for one value of a port type; returns true with `out` set when an edit ended.
bool valueEditor(const char* label, vs::Type type, const Json& current, Json& out, const std::string& key) {
  const bool editing = g.editKey == key;
  // During an edit the value comes from the editor state and not the document. The widget is
  // handed its value anew each frame, so starting from the document's would undo the drag or
  // typing of the frames before.
  Json v = editing ? g.editValue : current;
  bool changed = false;
  switch (type) {
    case vs::Type::Bool: {
      bool b = v.is_boolean() && v.get<bool>();
      // A checkbox has no lasting edit: a click is the whole change and is handed out immediately,
      // without passing through editValue.
      if (ImGui::Checkbox(label, &b)) return out = b, true;
      return false;
    }
    case vs::Type::Int: {
      int x = v.is_number() ? v.get<int>() : 0;
      changed = ImGui::DragInt(label, &x, 0.2f);
      v = x;
      break;
    }
    case vs::Type::Float:
    case vs::Type::Wait: {
      // A value of another JSON type, null included, is shown as 0 and not converted; the Int and
      // Vector3 cases treat it alike.
      float x = v.is_number() ? v.get<float>() : 0;
      changed = ImGui::DragFloat(label, &x, 0.01f, 0, 0, "%.3f");
      v = x;
      break;
    }
    case vs::Type::Vector3: {
      float x[3] = {0, 0, 0};
      if (v.is_array() && v.size() == 3)
        for (size_t i = 0; i < 3; ++i) x[i] = v[i].is_number() ? v[i].get<float>() : 0;
      changed = ImGui::DragFloat3(label, x, 0.01f);
      v = Json::array({x[0], x[1], x[2]});
      break;
    }
    case vs::Type::String:
    case vs::Type::Object:
    case vs::Type::Transform: {
      char buffer[512];
      std::snprintf(buffer, sizeof buffer, "%s", v.is_string() ? v.get<std::string>().c_str() : "");
      changed = ImGui::InputText(label, buffer, sizeof buffer);
      v = std::string(buffer);
      break;
    }
    default: {  // lists and any: the JSON itself
      char buffer[1024];
      // During an edit the state holds the raw typed text, which is shown as it is. Otherwise the
      // value is dumped as JSON, so a text appears with its quotes and dumping the typed text
      // again would quote it once more.
      std::snprintf(buffer, sizeof buffer, "%s",
                    v.is_string() && editing ? v.get<std::string>().c_str() : v.dump().c_str());
      changed = ImGui::InputText(label, buffer, sizeof buffer);
      v = std::string(buffer);
      if (ImGui::IsItemDeactivatedAfterEdit()) {
        g.editKey.clear();
        // Parsed without exceptions: text that is not JSON gives a discarded value, is reported,
        // and the document keeps its value.
        const Json parsed = Json::parse(buffer, nullptr, false);
        if (parsed.is_discarded()) return report(Error{"not JSON"}), false;
        return out = parsed, true;
      }
      if (ImGui::IsItemActive()) g.editKey = key, g.editValue = v;
      return false;
    }
  }
  (void)changed;
  if (ImGui::IsItemActive()) {
    g.editKey = key;
    g.editValue = v;
  }
  // True once, when the widget is left after a change. A long drag or a typed word thus becomes
  // one edit and one undo step instead of one for each frame.
  if (ImGui::IsItemDeactivatedAfterEdit()) {
    g.editKey.clear();
    out = v;
    return true;
  }
  // Left without a change: the kept value is let go, so the widget shows the document's again.
  if (editing && !ImGui::IsItemActive()) g.editKey.clear();
  return false;
}

void properties() {
  const vs::Graph& graph = g.doc->graph();
  // Looked up by id each frame, so a unit removed by undo or by a reopened document simply falls
  // back to the hint below.
  const int index = graph.unitIndex(g.selected);
  if (index < 0) {
    ImGui::TextDisabled("select a unit to edit its settings and inputs");
  } else {
    const auto& e = graph.units()[size_t(index)];
    ImGui::Text("%s  (%s, %s)", e.id.c_str(), e.type.c_str(), vs::kindName(e.layout.kind));
    for (const vs::SettingInfo& s : e.layout.settings) {
      Json current = toJson(s.defaultValue);
      // The default stands unless the document names the setting itself.
      for (const auto& [name, value] : e.settings)
        if (name == s.name) current = toJson(value);
      ImGui::PushID(s.name.c_str());
      if (s.isEnum()) {
        std::string shown = current.is_string() ? current.get<std::string>() : current.dump();
        // An enum value may be held as a number; it is turned into its name for display and for
        // marking the current choice, and the name is what gets written.
        if (current.is_number_integer()) shown = std::string(s.enumName(current.get<long long>()));
        if (ImGui::BeginCombo(s.name.c_str(), shown.c_str())) {
          for (const std::string& n : s.enumNames)
            if (ImGui::Selectable(n.c_str(), n == shown)) report(g.doc->setSetting(e.id, s.name, n));
          ImGui::EndCombo();
        }
      } else {
        Json out;
        // "#" for settings and "." for inputs keep the edit keys apart when a unit has a setting
        // and an input of the same name.
        if (valueEditor(s.name.c_str(), s.type, current, out, e.id + "#" + s.name))
          report(g.doc->setSetting(e.id, s.name, out));
      }
      ImGui::PopID();
    }
    for (size_t k = 0; k < e.layout.valueIns.size(); ++k) {
      const vs::PortInfo& p = e.layout.valueIns[k];
      bool connected = false;
      for (const auto& c : graph.valueConnections()) connected |= c.toUnit == index && c.toPort == int(k);
      ImGui::PushID(int(k));
      // A connected input takes its value from the connection, so no editor is offered for it.
      if (connected) {
        ImGui::TextDisabled("%s (%s): connected", p.name.c_str(), vs::typeName(p.type));
      } else {
        Json current = toJson(p.defaultValue);
        bool literal = false;
        for (const auto& l : e.literals)
          if (l.input == int(k)) current = Json::parse(l.text), literal = true;
        Json out;
        if (valueEditor(fmt::format("{} ({})", p.name, vs::typeName(p.type)).c_str(), p.type, current, out,
                        e.id + "." + p.name))
          report(g.doc->setLiteral(e.id, p.name, out));
        if (literal) {
          ImGui::SameLine();
          // Null takes the literal out, and the input shows its default again.
          if (ImGui::SmallButton("x")) report(g.doc->setLiteral(e.id, p.name, nullptr));
        }
      }
      ImGui::PopID();
    }
    if (ImGui::Button("Delete unit")) {
      report(g.doc->removeUnit(e.id));
      g.selected.clear();
    }
  }
  ImGui::Separator();
  ImGui::TextUnformatted("Variables");
  vs::GraphInstance* running = runningInstance();
  for (const auto& v : graph.variables()) {
    ImGui::PushID(v.name.c_str());
    Json out;
    if (valueEditor(fmt::format("{} ({})", v.name, vs::typeName(v.type)).c_str(), v.type, toJson(v.value), out,
                    "var#" + v.name))
      report(g.doc->setVariable(v.name, v.type, out));
    ImGui::SameLine();
    if (ImGui::SmallButton("x")) report(g.doc->removeVariable(v.name));
    if (running) {
      ImGui::SameLine();
      // The live value in the running graph, beside the one the document starts with. It is shown
      // only while an instance with the same units exists.
      ImGui::TextDisabled("now %s", running->variable(v.name).describe().c_str());
    }
    ImGui::PopID();
  }
  ImGui::SetNextItemWidth(120);
  ImGui::InputTextWithHint("##newvar", "new variable", g.newVariable, sizeof g.newVariable);
  ImGui::SameLine();
  static const vs::Type kTypes[] = {vs::Type::Bool,    vs::Type::Int,    vs::Type::Float, vs::Type::String,
                                    vs::Type::Vector3, vs::Type::Object, vs::Type::List};
  ImGui::SetNextItemWidth(100);
  if (ImGui::BeginCombo("##type", vs::typeName(vs::Type(g.newVariableType)))) {
    for (vs::Type t : kTypes)
      if (ImGui::Selectable(vs::typeName(t), int(t) == g.newVariableType)) g.newVariableType = int(t);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  // An empty name is ignored. The variable is added with null, so its type is set but no value is
  // written, and the field is cleared whether or not the loader agreed.
  if (ImGui::Button("Add") && g.newVariable[0]) {
    report(g.doc->setVariable(g.newVariable, vs::Type(g.newVariableType), nullptr));
    g.newVariable[0] = 0;
  }
}

void toolbar() {
  // The documents the game runs, to open one with a click.
  std::vector<std::string> paths;
  for (const Document& d : documents().all())
    if (d.kind == Document::Kind::Graph && std::find(paths.begin(), paths.end(), d.path) == paths.end())
      paths.push_back(d.path);
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("##running", g.doc ? g.doc->path().c_str() : "open a running graph")) {
    for (const std::string& p : paths)
      if (ImGui::Selectable(p.c_str())) report(openGraphInEditor(p), "opened " + p);
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(220);
  ImGui::InputTextWithHint("##path", "graph file", g.openPath, sizeof g.openPath);
  ImGui::SameLine();
  if (ImGui::Button("Open")) report(openGraphInEditor(g.openPath), std::string("opened ") + g.openPath);
  ImGui::SameLine();
  if (ImGui::Button("New")) {
    // The new document takes the path in the field as its file. That may be empty, in which case
    // saving goes through saveAs() with whatever the field holds then.
    g.doc = GraphDocument::empty(g.openPath);
    g.selected.clear();
  }
  if (!g.doc) return;
  ImGui::SameLine();
  // Compares texts, so undoing back to the saved state disables the button again.
  ImGui::BeginDisabled(!g.doc->modified());
  if (ImGui::Button("Save"))
    report(g.doc->path().empty() ? g.doc->saveAs(g.openPath) : g.doc->save(), "saved " + g.doc->path());
  ImGui::EndDisabled();
}

}  // namespace

GraphView& graphView() { return g_view; }

Result<> openGraphInEditor(const std::string& path) {
  auto doc = GraphDocument::open(path);
  // Leaves before anything is changed: when a file does not load, the document open until now
  // stays with its selection.
  if (!doc) return Error{doc.error()};
  g.doc = std::move(*doc);
  g.selected.clear();
  // What follows refers to units of the previous document by index and would point at unrelated
  // units in the new one.
  g.dragging = -1;
  g.wire = {};
  g.seen.clear();
  g.glow.clear();
  std::snprintf(g.openPath, sizeof g.openPath, "%s", path.c_str());
  return {};
}

namespace detail {

void drawGraphEditor() {
  // Right of the overlay and the inspector, as wide as the screen leaves.
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(1104, 8), ImGuiCond_FirstUseEver);
  // On a screen 1920 wide this gives 808, ending 8 pixels short of the right edge. Used on first
  // appearance only; later the user's own placement counts.
  ImGui::SetNextWindowSize(ImVec2(std::max(700.0f, screen.x - 1112), std::max(500.0f, screen.y * 0.62f)),
                           ImGuiCond_FirstUseEver);
  // ImGui wants End() even when Begin() returns false for a collapsed window, so each early return
  // here goes through it.
  if (!ImGui::Begin("Graph editor")) return ImGui::End();
  toolbar();
  if (!g.message.empty()) ImGui::TextWrapped("%s", g.message.c_str());
  // A document that failed to reload from its file shows why (the old one goes on).
  for (const Document& d : documents().all())
    if (!d.error.empty()) ImGui::TextColored(ImVec4(1, 0.42f, 0.42f, 1), "%s", d.error.c_str());
  if (!g.doc) {
    ImGui::TextDisabled("open a graph document");
    return ImGui::End();
  }
  // Undo or redo can shorten the unit list between frames, outside this panel. Stale indices are
  // dropped here, before the canvas uses them to read units.
  if (g.dragging >= int(g.doc->graph().units().size())) g.dragging = -1;
  if (g.wire.active && g.wire.unit >= int(g.doc->graph().units().size())) g.wire.active = false;
  ImGui::BeginChild("palette", ImVec2(200, 0), true);
  palette();
  ImGui::EndChild();
  ImGui::SameLine();
  // Leaves 320 pixels for the properties on the right. Scrolling is off, because the wheel zooms
  // the canvas.
  ImGui::BeginChild("canvas", ImVec2(ImGui::GetContentRegionAvail().x - 320, 0), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  canvas();
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("properties", ImVec2(0, 0), true);
  properties();
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace detail

}  // namespace engine::authoring
