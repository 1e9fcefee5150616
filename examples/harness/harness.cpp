/*
 * Runs one gallery example from command line to exit code. The arguments are parsed into a
 * settings record first, so a bad command line ends the run before anything is created; then come
 * the seed, the runtime, the input script and a window or offscreen surface. Loading scene 0
 * builds the common stage, calls the example's build and adds a component that forwards each frame
 * to its update. The stage builder fills in the shared context's pointers, so it has to run before
 * any example code. After the frame loop come finish, the text check of headless runs, the
 * screenshot and, last, closing the platform.
 */
#include "examples/harness/harness.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/authoring/panels.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/sdk/sdk.h"
#include "engine/serialize/serialize.h"

using namespace engine;

namespace examples {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 640;
// At 1/60 s a frame this is one second of scene time. An input script that lasts longer raises it,
// see run.
constexpr int64_t kDefaultHeadlessFrames = 60;
constexpr double kHeadlessDt = 1.0 / 60;

struct Settings {
  bool help = false;
  bool headless = false;
  // Negative means --frames was not given: a window then runs until it is closed or quit, and run
  // picks a count for headless. 0 is a real limit and runs no frame at all.
  int64_t frames = -1;
  uint64_t seed = 1;
  std::string screenshot;
  int width = kWidth, height = kHeight;
  int quality = -1;  // -1: the default level
  // Empty leaves the insets Screen already has; parsed insets are applied before the scene is
  // built.
  std::optional<Screen::SafeInsets> safeArea;
  std::string inputScript;
  bool roundTrip = false;
  bool watch = false;
  bool overlay = false;
  std::string select, openGraph;
};

// Accepts digits only, from the first character to the last: "60" passes, while "", "-1", "60x"
// and a number too large for 64 bits fail. `out` may change even on failure, since "60x" stores 60
// before the leftover "x" is noticed.
bool parseWhole(const std::string& s, uint64_t& out) {
  if (s.empty() || s[0] == '-') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::string usage(const Example& ex) {
  std::string text = "usage: example_" + ex.name + " [options]\n" + ex.title + ": " + ex.about + "\n" +
                     "  --help               show this text\n"
                     "  --headless           run without a window (fixed 1/60 s frames, 60 unless --frames)\n"
                     "  --frames N           stop after N frames\n"
                     "  --screenshot FILE    save the last frame as a PNG (headless: drawn offscreen)\n"
                     "  --seed N             seed of the random generator (default 1)\n"
                     "  --screen WxH         window or picture size in pixels (default 1024x640)\n"
                     "  --safe-area L,T,R,B  simulate a phone's safe area: pixels kept clear at each edge\n"
                     "  --quality N          graphics quality level, 0 (lowest) to 5 (default 3)\n"
                     "  --input FILE         play an input script (the format is in the README)\n"
                     "  --watch              reload graph and hierarchy documents when their files change\n"
                     "  --overlay            show the F3 overlay (inspector, graph editor) from the start\n"
                     "  --select NAME        the object the inspector shows (a name or a path \"Overlay/Title\")\n"
                     "  --open-graph FILE    open a graph document in the overlay's graph editor\n"
                     "  --round-trip         store the built scene as hierarchy documents, load them back and\n"
                     "                       check that they store the same again (exit 1 when not)\n";
  for (const Option& o : ex.options) {
    // Pads to the column where the help texts of the built-in options start: "  --workers N" has
    // 13 characters and gets 10 spaces. A head of 23 or more gets none and touches its help text.
    std::string head = "  " + o.name + (o.value.empty() ? "" : " " + o.value);
    if (head.size() < 23) head.resize(23, ' ');
    text += head + o.help + "\n";
  }
  text += "controls:\n";
  for (const Control& c : ex.controls) text += "  " + c.input + ": " + c.action + "\n";
  text += "  Esc: quit\n";
  return text;
}

// Returns an error text, empty when the command line is good.
std::string parse(int argc, char** argv, const Example& ex, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the value, whatever it looks like, and moves `i` past it so that
    // the loop does not read it as an option. Returns false at the end of the command line and
    // leaves `out` alone.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Parsing goes on after --help, so a bad option later on the line still gives an error
      // instead of the help text.
      s.help = true;
    } else if (a == "--headless") {
      s.headless = true;
    } else if (a == "--frames") {
      uint64_t n = 0;
      if (!value(v) || !parseWhole(v, n)) return "--frames takes a whole number >= 0, not '" + v + "'";
      s.frames = int64_t(n);
    } else if (a == "--seed") {
      if (!value(v) || !parseWhole(v, s.seed)) return "--seed takes a whole number >= 0";
    } else if (a == "--screenshot") {
      if (!value(s.screenshot) || s.screenshot.empty()) return "--screenshot needs a file name";
    } else if (a == "--screen") {
      uint64_t w = 0, h = 0;
      // For "1024x640" the x is at 4, giving "1024" and "640". A missing value counts as a missing
      // x, and that test comes first below, so substr does not run on npos. "1x2x3" fails because
      // "2x3" is not a whole number.
      const size_t x = value(v) ? v.find('x') : std::string::npos;
      if (x == std::string::npos || !parseWhole(v.substr(0, x), w) || !parseWhole(v.substr(x + 1), h) || w < 100 ||
          h < 100 || w > 8192 || h > 8192)
        return "--screen takes WIDTHxHEIGHT in pixels, 100 to 8192 each";
      s.width = int(w);
      s.height = int(h);
    } else if (a == "--safe-area") {
      if (!value(v)) return "--safe-area needs L,T,R,B";
      auto insets = Screen::parseSafeInsets(v);
      if (!insets) return "--safe-area: " + insets.error();
      s.safeArea = *insets;
    } else if (a == "--quality") {
      if (!value(v)) return "--quality needs a level";
      const auto level = QualitySettings::parseLevel(v);
      if (!level) return "--quality: " + level.error();
      s.quality = *level;
    } else if (a == "--watch") {
      s.watch = true;
    } else if (a == "--overlay") {
      s.overlay = true;
    } else if (a == "--select") {
      if (!value(s.select) || s.select.empty()) return "--select needs an object's name or path";
    } else if (a == "--open-graph") {
      if (!value(s.openGraph) || s.openGraph.empty()) return "--open-graph needs a graph file";
    } else if (a == "--round-trip") {
      s.roundTrip = true;
    } else if (a == "--input") {
      if (!value(s.inputScript) || s.inputScript.empty()) return "--input needs a file name";
    } else {
      // Reached only when no built-in name matched, so an example cannot replace a built-in
      // option. If two of its options share a name, the later one wins.
      const Option* found = nullptr;
      for (const Option& o : ex.options)
        if (o.name == a) found = &o;
      if (!found) return "unknown option '" + a + "' (see --help)";
      if (!found->value.empty() && !value(v)) return a + " needs a value";
      // `apply` is optional and runs during parsing, before the Runtime exists, so there is no
      // scene for it to change yet. A flag passes the still empty `v`. Options ahead of a bad one
      // have already been applied when the error returns.
      if (std::string why = found->apply ? found->apply(v) : std::string(); !why.empty()) return a + ": " + why;
    }
  }
  return {};
}

// Calls the example's per-frame step and quits on Esc.
class Driver : public Component {
 public:
  // Neither pointer is owned. The scene builder in run sets both right after adding the component,
  // and onUpdate uses them without a null check.
  const Example* example = nullptr;
  Context* context = nullptr;

 protected:
  void onUpdate() override {
    // Only a request: the example's update still runs in this frame, and the loop in run stops
    // when it next tests quitRequested.
    if (input::keyDown(input::keys::kEscape)) Runtime::current().requestQuit();
    if (example->update) example->update(*context);
  }
};

// The object is created under `parent` and keeps the label; callers get a plain pointer for
// setting the text. The text stays empty until then.
ui::Label* addLabel(Transform* parent, const char* name, Vec2 anchor, Vec2 position, Vec2 size, float fontSize,
                    ui::VerticalAlign vertical) {
  auto* object = ui::createUiObject(name, parent);
  ui::rectOf(object)->place(anchor, position, size);
  auto* label = object->add<ui::Label>();
  label->fontSize = fontSize;
  label->horizontal = ui::HorizontalAlign::Left;
  label->vertical = vertical;
  label->outlineWidth = 2;
  return label;
}

// The last three parameters are references to the Context's private pointers. run is the friend
// that can reach them and passes them in, so they are set by the time the example's build asks for
// ctx.camera().
void buildStage(const Example& ex, Context& ctx, engine::Camera*& camera, ui::Canvas*& canvas, ui::Label*& status) {
  auto* camObject = GameObject::create("Main Camera");
  camObject->setTag(engine::Camera::kMainTag);
  // From 9 up and 11 back, a 40 degree downward pitch meets the ground after 9 / tan 40 = 10.7
  // units, close to the origin, so a scene built around the origin is in the middle of the view.
  camObject->transform()->setPosition({0, 9, -11});
  camObject->transform()->setEulerAngles({40, 0, 0});
  camera = camObject->add<engine::Camera>();
  camera->backgroundColor = Color::fromHex(0x1E2A3A);

  auto* sun = GameObject::create("Sun");
  sun->transform()->setEulerAngles({50, -30, 0});
  sun->add<Light>()->intensity = 1.0f;
  renderSettings().ambientSky = Color::fromHex(0xB8D4F0);
  renderSettings().ambientGround = Color::fromHex(0x5B5B6B);
  renderSettings().ambientIntensity = 0.55f;

  auto* canvasObject = GameObject::create("Overlay");
  canvas = canvasObject->add<ui::Canvas>();
  canvas->setSortOrder(100);
  auto* scaler = canvasObject->add<ui::CanvasScaler>();
  // One canvas unit is one screen pixel, so the offsets, sizes and font sizes below are pixels and
  // do not scale with the window.
  scaler->mode = ui::CanvasScaler::Mode::ConstantPixelSize;
  auto* title = addLabel(canvasObject->transform(), "Title", {0, 1}, {16, -12}, {900, 36}, 28, ui::VerticalAlign::Top);
  title->bold = true;
  title->setText(ex.title);
  // Has no text until the example calls Context::setStatus.
  status = addLabel(canvasObject->transform(), "Status", {0, 1}, {16, -50}, {990, 60}, 18, ui::VerticalAlign::Top);
  std::string keys;
  for (const Control& c : ex.controls) keys += "<color=#FFD24A>" + c.input + "</color>  " + c.action + "\n";
  keys += "<color=#FFD24A>Esc</color>  quit";
  // The height allows 24 pixels for each control and one more row for Esc: five controls give 144.
  // A change to the number of fixed rows in `keys` needs the same change here.
  auto* list = addLabel(canvasObject->transform(), "Controls", {0, 0}, {16, 12},
                        {600, 24.0f * float(ex.controls.size() + 1)}, 17, ui::VerticalAlign::Bottom);
  list->setText(keys);
  (void)ctx;
}

// Whether two documents hold the same, numbers within a part in a million (a pose read back is
// normalised again, which may move its last bits).
bool sameDocument(const serialize::Json& a, const serialize::Json& b) {
  // Numbers are compared before the types, because JSON keeps integers and floating-point values
  // as different types and 1 has to equal 1.0.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    // The tolerance is absolute up to a size of 1 and relative above it: 0.000001 for 0.5, but
    // 0.002 for 2000.
    return std::abs(x - y) <= 1e-6 * std::max(1.0, std::max(std::abs(x), std::abs(y)));
  }
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!sameDocument(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // Walking the keys of `a` is enough: the sizes are already equal, so if `b` has each of them
    // it has no others. `contains` has to come first, since indexing a const object with a missing
    // key is undefined.
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !sameDocument(it.value(), b[it.key()])) return false;
    return true;
  }
  // Strings, booleans and null have to match exactly.
  return a == b;
}

// Stores every root of the scene, loads each document back under an inactive holder (so nothing
// of the copy runs) and stores the copy: the two texts must be the same. Prints what is not
// stored (components without stored fields). Returns whether every root came back the same.
bool roundTrip(const std::string& name) {
  auto* holder = GameObject::create("Round trip");
  // Has to happen before the first load, or the copies would arrive under an active parent.
  holder->setActive(false);
  bool same = true;
  size_t roots = 0, skipped = 0;
  for (GameObject* root : Runtime::current().roots()) {
    // The holder was created without a parent, so it is a root itself and would otherwise be
    // stored along with the copies already under it.
    if (!root || root == holder) continue;
    ++roots;
    std::vector<serialize::Issue> issues;
    const serialize::Json first = serialize::save(root, &issues);
    // Issues are printed and counted but do not make the result false; only a failed load or a
    // differing document does.
    for (const serialize::Issue& i : issues) std::fprintf(stderr, "example_%s: %s\n", name.c_str(), i.text().c_str());
    skipped += issues.size();
    serialize::LoadResult loaded = serialize::load(first, holder->transform());
    if (!loaded) {
      std::fprintf(stderr, "example_%s: '%s' does not load back: %s\n", name.c_str(), root->name().c_str(),
                   loaded.error().c_str());
      same = false;
      continue;
    }
    // Saved without an issue list, so that the same gaps are not reported twice.
    const serialize::Json second = serialize::save(loaded->root);
    if (!sameDocument(first, second)) {
      std::fprintf(stderr, "example_%s: '%s' stores differently after loading it back\n", name.c_str(),
                   root->name().c_str());
      same = false;
      // The variable only has to exist, its value is not read. Both documents then go to stderr
      // for comparison.
      if (std::getenv("CRANKSET_ROUND_TRIP_DUMP"))
        std::fprintf(stderr, "%s\n----\n%s\n", first.dump(2).c_str(), second.dump(2).c_str());
    }
  }
  // Takes all the copies with it at once, so none are left in the scene when the frames start.
  destroyImmediate(holder);
  std::printf("example_%s: %zu roots stored and loaded back%s; %zu things not stored\n", name.c_str(), roots,
              same ? " the same" : " DIFFERENTLY", skipped);
  return same;
}

// The texts of the labels that run off the screen's edge: some glyphs on the screen, some off
// it (a headless run checks that every example's text fits its picture). A label wholly off the
// screen, such as a page slid out, shows nothing cut.
std::vector<std::string> textsOffScreen() {
  std::vector<std::string> out;
  const float w = float(Screen::width()), h = float(Screen::height());
  for (ui::Label* label : findAllOf<ui::Label>()) {
    if (!label->isActiveAndEnabled() || label->text().empty()) continue;
    ui::RectTransform* rect = ui::rectOf(label->gameObject());
    const Rect local = rect->rect();
    // Also guards the divisions by width and height below.
    if (local.width <= 0 || local.height <= 0) continue;
    // Glyph quads are in the rectangle's own space; the corners map that space to the screen.
    const std::array<Vec2, 4> c = rect->worldCorners();
    // Pixels per local unit, from the bottom edge (corner 0 to 3) and the left edge (corner 0 to
    // 1). A rectangle 200 units wide that covers 400 pixels gives 2, so a glyph 50 units in starts
    // 100 pixels from corner 0. This assumes the rectangle is not rotated on the screen.
    const float sx = (c[3].x - c[0].x) / local.width, sy = (c[1].y - c[0].y) / local.height;
    const float slack = 1;  // a glyph's anti-aliased edge may touch the border
    bool on = false, off = false;
    for (const ui::PlacedGlyph& g : label->layout().glyphs) {
      if (g.page < 0) continue;
      const float x0 = c[0].x + (g.quad.x - local.x) * sx, x1 = c[0].x + (g.quad.xMax() - local.x) * sx;
      const float y0 = c[0].y + (g.quad.y - local.y) * sy, y1 = c[0].y + (g.quad.yMax() - local.y) * sy;
      // min and max keep the test right when a negative scale swaps the ends. A glyph that crosses
      // the border counts as off: on a 1024 pixel wide screen one ending at 1025 still passes, one
      // ending at 1026 does not.
      const bool inside = std::min(x0, x1) >= -slack && std::max(x0, x1) <= w + slack && std::min(y0, y1) >= -slack &&
                          std::max(y0, y1) <= h + slack;
      (inside ? on : off) = true;
    }
    if (on && off) out.push_back(label->text());
  }
  return out;
}

}  // namespace

// Asks Screen at each call instead of keeping a copy, so the answer follows the current size and
// not the one given to --screen.
int Context::width() const { return Screen::width(); }
int Context::height() const { return Screen::height(); }

void Context::setStatus(std::string richText) {
  // Examples may call this every frame: an unchanged text does not reach setText. Before the stage
  // is built there is no label and the call does nothing.
  if (status_ && status_->text() != richText) status_->setText(std::move(richText));
}

std::optional<Vec3> Context::pointerOnPlane(float y) const {
  if (!camera_) return std::nullopt;
  const Ray ray = camera_->screenPointToRay(input::pointerPosition());
  float enter = 0;
  // `enter` holds the distance along the ray only when raycast succeeds, so a miss has to return
  // before it is used.
  if (!Plane::fromNormalPoint(vec3::up, {0, y, 0}).raycast(ray, enter)) return std::nullopt;
  return ray.at(enter);
}

bool keyDown(int key) { return input::keyDown(key); }
bool pointerDown() { return input::pointerDown(); }

int run(int argc, char** argv, const Example& ex) {
  Settings s;
  if (std::string why = parse(argc, argv, ex, s); !why.empty()) {
    std::fprintf(stderr, "example_%s: %s\n", ex.name.c_str(), why.c_str());
    return 2;
  }
  if (s.help) {
    std::fputs(usage(ex).c_str(), stdout);
    return 0;
  }
  // Seeded before the scene is built, so that random choices made in an example's build repeat for
  // the same --seed.
  Random::setSeed(s.seed);
  Runtime runtime;
  input::setMousePresent(input::mousePresent());
  render::Renderer::get();
  if (s.quality >= 0) QualitySettings::setLevel(s.quality);
  if (s.safeArea) Screen::setSafeInsets(*s.safeArea);
  if (!s.inputScript.empty()) {
    // Loaded before any window opens, so a bad script ends the run with 2 and nothing appears.
    auto script = input::Script::load(s.inputScript);
    if (!script) {
      std::fprintf(stderr, "example_%s: bad input script: %s\n", ex.name.c_str(), script.error().c_str());
      return 2;
    }
    input::play(std::move(*script));
  }

  if (!s.headless) {
    platform::WindowOptions window;
    window.title = ex.title;
    window.width = s.width;
    window.height = s.height;
    if (auto opened = platform::openWindow(window); !opened) {
      std::fprintf(stderr, "example_%s: cannot open a window (%s); running headless instead\n", ex.name.c_str(),
                   opened.error().c_str());
      // From here on the run counts as headless, with its frame limit, fixed step and text check.
      // That is why the tests below read s.headless again instead of being an else branch.
      s.headless = true;
    }
  }
  // Only a picture needs a drawing surface; other headless runs go on without one.
  if (s.headless && !s.screenshot.empty()) {
    if (auto opened = platform::openOffscreen(s.width, s.height); !opened) {
      std::fprintf(stderr, "example_%s: no offscreen GL context for the screenshot: %s\n", ex.name.c_str(),
                   opened.error().c_str());
      return 1;
    }
  }
  render::setGatherWithoutBackend(!s.headless || !s.screenshot.empty());
  // With no surface open, the requested size is handed to Screen directly, so that layout and the
  // off-screen text check work with it.
  if (s.headless && !platform::isOpen()) Screen::setSize(s.width, s.height);
  // A person at a window sees the store review stand-in's dialog and answers it.
  sdk::review::setDialogShown(!s.headless);
  // A script whose last frame is 200 gives 200 frames, one ending at 20 still gives 60. An
  // explicit --frames wins, even if it cuts the script short.
  if (s.headless && s.frames < 0)
    s.frames = std::max<int64_t>(kDefaultHeadlessFrames, int64_t(input::scriptLastFrame()));

  // The inspector and graph editor live in the F3 overlay; documents reload only in a window.
  authoring::enableInOverlay(s.watch && !s.headless);
  Context ctx;
  ctx.headless_ = s.headless;
  ctx.seed_ = s.seed;
  // The builder captures by reference, so `ex` and `ctx` have to live as long as the scene can be
  // loaded. Its order matters: the stage fills in `ctx`, build uses it, and the driver is added
  // last.
  runtime.registerScene(0, {ex.name, [&] {
                              buildStage(ex, ctx, ctx.camera_, ctx.canvas_, ctx.status_);
                              if (ex.build) ex.build(ctx);
                              auto* driver = GameObject::create("Example")->add<Driver>();
                              driver->example = &ex;
                              driver->context = &ctx;
                            }});
  // The steps below look up, select or store objects of the built scene, so they have to follow
  // this call.
  runtime.loadSceneImmediate(0);
  if (s.overlay) platform::setOverlayVisible(true);
  if (!s.select.empty()) {
    GameObject* picked = GameObject::find(s.select);
    // A wrong name only prints a message: the empty selection is passed on and the run continues,
    // as it does when the graph file cannot be opened.
    if (!picked) std::fprintf(stderr, "example_%s: --select: no object '%s'\n", ex.name.c_str(), s.select.c_str());
    platform::setOverlaySelection(picked);
  }
  if (!s.openGraph.empty())
    if (auto opened = authoring::openGraphInEditor(s.openGraph); !opened)
      std::fprintf(stderr, "example_%s: --open-graph: %s\n", ex.name.c_str(), opened.error().c_str());
  // Checks the scene as built, before a frame has changed it. A mismatch ends the run here; a
  // match goes on to the normal frames.
  if (s.roundTrip && !roundTrip(ex.name)) return 1;

  int64_t frames = 0;
  // Tested before each frame: with a limit of 3 it lets counts 0, 1 and 2 run and stops at 3. A
  // negative limit leaves only the quit request.
  auto done = [&] { return runtime.quitRequested() || (s.frames >= 0 && frames >= s.frames); };
  if (s.headless) {
    while (!done()) {
      // The step is fixed and the loop does not wait for the clock, so scene time depends on the
      // frame count and not on the machine's speed.
      runtime.frame(kHeadlessDt);
      if (platform::isOpen()) platform::swap();
      ++frames;
    }
  } else {
    // This first result is dropped; the loop passes the results of later waits to the runtime as
    // the time step.
    platform::waitFrame();
    while (platform::pumpEvents() && !done()) {
      runtime.frame(platform::waitFrame());
      platform::swap();
      ++frames;
    }
  }

  // Runs while the scene and any window still exist, and before the screenshot is saved.
  if (ex.finish) ex.finish(ctx);
  int code = 0;
  if (s.headless) {
    for (const std::string& text : textsOffScreen()) {
      std::fprintf(stderr, "example_%s: text runs off the %dx%d screen: \"%s\"\n", ex.name.c_str(), Screen::width(),
                   Screen::height(), text.c_str());
      // Sets the exit code but carries on, so the screenshot that shows the cut text is still
      // written.
      code = 1;
    }
  }
  if (!s.screenshot.empty()) {
    // A headless run that failed to get its offscreen surface has already returned, so this is for
    // a window that is no longer open when the loop ends.
    if (!platform::isOpen()) {
      std::fprintf(stderr, "example_%s: screenshot not saved: no window\n", ex.name.c_str());
      code = 1;
    } else if (auto saved = platform::saveScreenshot(s.screenshot); !saved) {
      std::fprintf(stderr, "example_%s: screenshot not saved: %s\n", ex.name.c_str(), saved.error().c_str());
      code = 1;
    }
  }
  // Has to come after saveScreenshot, which needs the platform still open.
  platform::close();
  return code;
}

}  // namespace examples
