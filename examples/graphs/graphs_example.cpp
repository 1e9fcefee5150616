// Graphs: a phone UI of three pages driven only by the graph file pages.json beside this
// example. Keys and buttons trigger hooks on the bus; the graph slides, scales and fades the pages
// and raises EventManager events, listed in the log panel. The running graph is drawn on the left,
// each unit lighting up as a flow passes it; broken.json, a graph with a deliberate fault, shows
// its load error under it.
#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>

#include "engine/authoring/authoring.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/event_units/event_units.h"
#include "toolkit/foundation/graph_nodes/graph_nodes.h"

using namespace engine;
namespace vs = engine::vscript;

namespace {

// The build supplies the default; --graphs replaces it while the command line is parsed, before
// build reads it.
std::string graphsDir = CRANKSET_GRAPHS_DIR;

// Where the drawing of the graph goes: the panel's top-left corner on the overlay (pixels, y up).
constexpr Vec2 kPanel{20, 520};
constexpr Vec2 kBox{100, 48};
// Port rows start 7 pixels below the top of a box, so row 4 lies at 7 + 4 * 8 = 39, just inside
// the 40 pixel height; a sixth row would fall below the box.
constexpr float kPortStep = 8;

// The position counts from the parent's bottom-left corner, with y up.
ui::Label* label(Transform* parent, const std::string& name, Vec2 position, Vec2 size, float fontSize,
                 Color color = Color::white()) {
  GameObject* o = ui::createUiObject(name, parent);
  ui::rectOf(o)->place({0, 0}, position, size);
  auto* l = o->add<ui::Label>();
  l->fontSize = fontSize;
  l->color = color;
  l->horizontal = ui::HorizontalAlign::Left;
  l->vertical = ui::VerticalAlign::Top;
  l->wrap = true;
  return l;
}

ui::Image* rect(Transform* parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size, Color color) {
  GameObject* o = ui::createUiObject(name, parent);
  ui::rectOf(o)->place(anchor, position, size);
  auto* img = o->add<ui::Image>();
  img->color = color;
  // Wires, dots and boxes must not catch clicks; the buttons made through this helper switch it
  // back on.
  img->raycastTarget = false;
  return img;
}

// A straight wire between two points of the overlay.
void wire(Transform* parent, Vec2 from, Vec2 to, float width, Color color) {
  // The wire is a thin rectangle as long as the distance, turned to the direction of d. From (0,
  // 0) to (30, 40) it is 50 long and turned by about 53 degrees.
  const Vec2 d = to - from;
  ui::Image* img = rect(parent, "Wire", {0, 0}, from, {glm::length(d), width}, color);
  // The turn goes about the pivot, so the pivot has to be the middle of the left edge and lie on
  // the start point; about any other point the wire would miss both ends.
  ui::rectOf(img->gameObject())->setPivot({0, 0.5f});
  ui::rectOf(img->gameObject())->setAnchoredPosition(from);
  img->transform()->setLocalEulerAngles({0, 0, glm::degrees(std::atan2(d.y, d.x))});
}

Color alpha(Color c, float a) {
  c.a = a;
  return c;
}

// The status line set in build names these colours in words, so a change here needs one there. The
// return after the switch covers values outside the listed kinds.
Color kindColor(vs::UnitKind kind) {
  switch (kind) {
    case vs::UnitKind::Event:
      return Color::fromHex(0x8E3B46);
    case vs::UnitKind::Action:
      return Color::fromHex(0x2E4E7E);
    case vs::UnitKind::Plain:
      return Color::fromHex(0x2F6B4F);
    case vs::UnitKind::Waiting:
      return Color::fromHex(0x5E3F8C);
  }
  return Color::fromHex(0x444444);
}

// Types that share a colour, such as Float and Int, can't be told apart in the drawing; types
// without a case come out grey.
Color typeColor(vs::Type t) {
  switch (t) {
    case vs::Type::Bool:
      return Color::fromHex(0xFF8A5B);
    case vs::Type::Float:
    case vs::Type::Int:
      return Color::fromHex(0x6FD6FF);
    case vs::Type::String:
      return Color::fromHex(0xC3F584);
    case vs::Type::Object:
    case vs::Type::Transform:
      return Color::fromHex(0xF7D06B);
    default:
      return Color::fromHex(0xCCCCCC);
  }
}

// A unit's title as its box shows it: the EventManager units without the class name, which the
// log panel's heading already says, and joined words split ("DoPageMove": "Do Page Move") so
// that the title wraps between words.
std::string shortTitle(std::string title) {
  for (const char* prefix : {"EventManager ", "Event Manager "})
    if (title.starts_with(prefix)) title = title.substr(std::string_view(prefix).size());
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    const bool joined = i > 0 && std::isupper(static_cast<unsigned char>(title[i])) &&
                        std::islower(static_cast<unsigned char>(title[i - 1]));
    if (joined) out += ' ';
    out += title[i];
  }
  return out;
}

// The drawing of one running graph.
struct Drawing {
  // seen holds the entry count at the last update and glow runs from 1, just passed, down to 0,
  // showing the base colour.
  struct Box {
    ui::Image* image = nullptr;
    Color base;
    uint32_t seen = 0;
    float glow = 0;
  };
  // Borrowed from the graph component, which must outlive the drawing. It stays null when
  // pages.json fails to load, and the frame step then skips the drawing.
  vs::GraphInstance* graph = nullptr;
  std::vector<Box> boxes;

  // Overlay point of a unit's port: inputs on the left edge, outputs on the right, control
  // ports first.
  static Vec2 port(const vs::Graph::UnitEntry& e, bool output, bool control, int index) {
    // A unit without a position in the file is drawn at the panel's corner.
    const Vec2 p = e.position.value_or(Vec2(0));
    const size_t controls = output ? e.layout.controlOuts.size() : e.layout.controlIns.size();
    const float row = float(control ? index : int(controls) + index);
    // Unit positions count downwards while the overlay's y goes up, hence the subtraction. For a
    // unit at (150, 60) with one control output, its first value output is row 1: x = 20 + 150 +
    // 100 = 270, y = 520 - 60 - 7 - 8 = 445.
    return {kPanel.x + p.x + (output ? kBox.x : 0), kPanel.y - p.y - 7 - row * kPortStep};
  }

  void build(Transform* parent, vs::GraphInstance* instance) {
    graph = instance;
    const vs::Graph& g = instance->graph();
    for (const auto& c : g.valueConnections()) {
      const auto& a = g.units()[size_t(c.fromUnit)];
      wire(parent, port(a, true, false, c.fromPort), port(g.units()[size_t(c.toUnit)], false, false, c.toPort), 1.5f,
           alpha(typeColor(a.layout.valueOuts[size_t(c.fromPort)].type), 0.75f));
    }
    for (const auto& c : g.controlConnections())
      wire(parent, port(g.units()[size_t(c.fromUnit)], true, true, c.fromPort),
           port(g.units()[size_t(c.toUnit)], false, true, c.toPort), 2.5f, Color(1, 1, 1, 0.9f));
    for (size_t i = 0; i < g.units().size(); ++i) {
      const auto& e = g.units()[i];
      const Vec2 p = e.position.value_or(Vec2(0));
      const Vec2 corner{kPanel.x + p.x, kPanel.y - p.y - kBox.y};
      Box box;
      box.base = kindColor(e.layout.kind);
      box.image = rect(parent, e.id, {0, 0}, corner, kBox, box.base);
      // The unit's kind in one size that reads in a small picture (the file's ids are left out).
      ui::Label* name = label(box.image->transform(), "Title", {6, 2}, {kBox.x - 8, kBox.y - 4}, 14);
      name->vertical = ui::VerticalAlign::Middle;
      name->bold = true;
      name->setText(shortTitle(e.layout.title));
      auto dots = [&](const std::vector<vs::PortInfo>& ports, bool output, bool control) {
        for (size_t k = 0; k < ports.size(); ++k) {
          const Vec2 at = port(e, output, control, int(k));
          rect(parent, ports[k].name, {0, 0}, at - Vec2(3), Vec2(6),
               control ? Color::white() : typeColor(ports[k].type));
        }
      };
      dots(e.layout.controlIns, false, true);
      dots(e.layout.valueIns, false, false);
      dots(e.layout.controlOuts, true, true);
      dots(e.layout.valueOuts, true, false);
      boxes.push_back(box);
    }
  }

  // Units a flow passed since the last frame light up, then fade back over half a second.
  void update(float dt) {
    const Color lit = Color::fromHex(0xFFD24A);
    for (size_t i = 0; i < boxes.size(); ++i) {
      Box& b = boxes[i];
      // The counter is compared with the last one seen, so several passes within one frame light
      // the box once, and a pass between two updates isn't lost.
      const uint32_t n = graph->unit(i).entries();
      if (n != b.seen) b.seen = n, b.glow = 1;
      // Fading starts in the same frame as the lighting: at 1/60 s the first glow drawn is 1 -
      // 0.033 = 0.967, and 30 such frames bring it to 0.
      b.glow = std::max(0.0f, b.glow - dt / 0.5f);
      // The mix stops at 85 percent, so some of the kind's colour remains even when fully lit.
      b.image->color = lerp(b.base, lit, b.glow * 0.85f);
    }
  }
};

struct State {
  Drawing drawing;
  Ref<vs::GraphComponent> runner;
  Ref<GameObject> drawingRoot;  // holds the drawing, made again when the graph reloads
  Transform* overlay = nullptr;
  ui::Label* log = nullptr;
  std::deque<std::string> lines;
  int frame = 0;
};
// Lets the event listeners and note, which get no context, reach the current state; ownedState
// owns the object.
State* state = nullptr;
std::unique_ptr<State> ownedState;  // freed at exit

// Draws the graph the runner runs now (again after a reload, which makes a new instance).
void redraw() {
  if (GameObject* old = state->drawingRoot.get()) destroyImmediate(old);
  state->drawing = {};
  vs::GraphInstance* instance = state->runner ? state->runner->instance() : nullptr;
  if (!instance) return;
  GameObject* root = ui::createUiObject("Graph drawing", state->overlay);
  ui::rectOf(root)->stretch();
  state->drawingRoot = root;
  state->drawing.build(root->transform(), instance);
}

// Needs state->log, so build creates the log label before its first call and before it adds the
// listeners. The seventh line pushes out the oldest.
void note(std::string line) {
  state->lines.push_back(std::move(line));
  while (state->lines.size() > 6) state->lines.pop_front();
  std::string text = "<color=#FFD24A>EventManager</color>\n";
  for (const std::string& l : state->lines) text += l + "\n";
  state->log->setText(text);
}

// Keys, buttons and the headless script all come through here, so they trigger exactly the same
// hooks. The names must match those the graph file listens for.
void press(int page) { vs::bus::trigger(fmt::format("Page{}", page)); }

void build(examples::Context& ctx) {
  ownedState = std::make_unique<State>();
  state = ownedState.get();
  Transform* overlay = ctx.canvas()->transform();
  ctx.camera()->backgroundColor = Color::fromHex(0x161C26);
  GameObject::create("EventManagerTrigger")->add<Pelmar::EventManagerTrigger>();

  // The phone: three pages; the page nodes read the phone's reference size for their offsets.
  GameObject* phone = ui::createUiObject("Phone", overlay);
  ui::RectTransform* pr = ui::rectOf(phone);
  pr->setAnchors({1, 0}, {1, 0});
  pr->setPivot({0.5f, 0.5f});
  pr->setSizeDelta({328, 300});
  pr->setAnchoredPosition({-16 - 164, 214 + 150});
  phone->add<ui::CanvasScaler>()->referenceResolution = {328, 300};
  phone->add<ui::Image>()->setRounded(14, Color::fromHex(0x0B0F16));
  label(phone->transform(), "Out", {60, 190}, {250, 40}, 16, Color::fromHex(0x6A7A90))
      ->setText("(the home page is out)");

  auto page = [&](const char* name, Vec2 size, Color color, const char* text) {
    ui::Image* img = rect(phone->transform(), name, {0.5f, 0.5f}, {0, 0}, size, color);
    img->setRounded(10, color);
    label(img->transform(), "Text", {14, 0}, size - Vec2(20, 12), 20)->setText(text);
    return img->gameObject();
  };
  page("Home", {310, 282}, Color::fromHex(0x2F6690), "<b>Home</b>\n<size=-4>slides out and back (1)</size>");
  GameObject* shop = page("Shop", {230, 150}, Color::fromHex(0xC05746), "<b>Shop</b>\n<size=-4>scales (2)</size>");
  shop->transform()->setLocalPosition({0, 12, 0});
  GameObject* settings =
      page("Settings", {190, 76}, Color::fromHex(0x3A7D44), "<b>Settings</b>\n<size=-4>fades (3)</size>");
  settings->transform()->setLocalPosition({0, -96, 0});
  settings->add<ui::CanvasGroup>();
  GameObject* status = ui::createUiObject("Status", phone->transform());
  ui::rectOf(status)->place({0, 1}, {14, -10}, {300, 24});
  label(status->transform(), "Caption", {0, 0}, {200, 24}, 16, Color::fromHex(0xE0E0E0))->setText("bus GamePause:");
  label(status->transform(), "Value", {140, 0}, {90, 24}, 16, Color::fromHex(0xFFD24A))->setText("-");

  // Buttons that trigger the same hooks as the keys.
  const char* names[] = {"1 Home", "2 Shop", "3 Settings"};
  for (int i = 0; i < 3; ++i) {
    ui::Image* b = rect(overlay, names[i], {1, 0}, {-16 - 328 + 110.0f * float(i) + 104, 174}, {104, 30},
                        Color::fromHex(0x33415A));
    ui::rectOf(b->gameObject())->setPivot({1, 0});
    b->raycastTarget = true;
    b->gameObject()->add<ui::Button>()->onClick.addListener([i] { press(i + 1); });
    label(b->transform(), "Text", {8, 0}, {96, 28}, 16)->setText(names[i]);
  }
  GameObject* logPanel = ui::createUiObject("Log", overlay);
  ui::rectOf(logPanel)->place({1, 0}, {-16, 14}, {328, 150});
  logPanel->add<ui::Image>()->setRounded(8, Color::fromHex(0x0B0F16));
  state->log = label(logPanel->transform(), "Lines", {10, 4}, {312, 142}, 15);
  note("(press 1, 2, 3)");

  // EventManager's events that the graph raises, listed as they come.
  Pelmar::EventManager::SceneChange.add(
      [](const std::string& s, bool b) { note(fmt::format("SceneChange(\"{}\", {})", s, b)); });
  Pelmar::EventManager::GamePause.add([](bool b) { note(fmt::format("GamePause({})", b)); });
  Pelmar::EventManager::GameType.add([](bool b) { note(fmt::format("GameType({})", b)); });

  // The graph and its drawing. The graph is a document of the authoring tools: the overlay's
  // graph editor opens it, and with --watch a change of the file reloads it.
  auto* runner = GameObject::create("Pages graph")->add<vs::GraphComponent>();
  const Result<> loaded = authoring::documents().loadGraph(*runner, graphsDir + "/pages.json");
  state->runner = runner;
  state->overlay = overlay;
  redraw();
  // The faulty graph: its load error is shown, nothing of it runs.
  vs::Graph::LoadResult broken = vs::Graph::loadFile(graphsDir + "/broken.json");
  label(overlay, "Load error", {20, 100}, {640, 60}, 16, Color::fromHex(0xFF6B6B))
      ->setText(loaded ? (broken ? std::string("broken.json loaded?") : "load error: " + broken.error())
                       : "load error: " + loaded.error());
  ctx.setStatus(
      "graph <color=#FFD24A>pages.json</color>: units light up as flows pass   units: <color=#E0707D>event</color>  "
      "<color=#6F9BE0>action</color>  <color=#5FC08F>plain</color>  <color=#A884E0>waiting</color>");
}

void update(examples::Context& ctx) {
  ++state->frame;
  for (int k = 1; k <= 3; ++k)
    if (examples::keyDown('0' + k)) press(k);
  // Headless runs press the keys themselves, so the picture (frame 90) shows the home page slid
  // out, the shop scaled back in and the settings fading; before frame 24 nothing has moved.
  if (ctx.headless()) {
    static const std::unordered_map<int, int> script = {{24, 1}, {30, 2}, {62, 2}, {70, 3}};
    if (auto it = script.find(state->frame); it != script.end()) press(it->second);
  }
  if (state->runner && state->runner->instance() != state->drawing.graph) redraw();
  if (state->drawing.graph) state->drawing.update(Time::deltaTime());
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "graphs";
  ex.title = "Visual-scripting graphs";
  ex.about = "three UI pages moved, scaled and faded by a graph file; the running graph drawn, a broken one's error";
  ex.controls = {{"1 / 2 / 3 or the buttons", "trigger the hooks Page1, Page2, Page3"}};
  // The returned text is an error message, so an empty string accepts the value; a wrong directory
  // shows up only when the graphs are loaded.
  ex.options = {{"--graphs", "DIR", "where pages.json and broken.json are", [](const std::string& v) {
                   graphsDir = v;
                   return std::string();
                 }}};
  ex.build = build;
  ex.update = update;
  return examples::run(argc, argv, ex);
}
