// Singleton bases: one turntable that every caller reaches through Turntable::Instance().
// Three callers look it up every frame and a line joins each to what it got: all three lines
// end on the one cube. A copy placed on the right refuses to live (its object is destroyed at
// its activation step); a red ghost sinks where it stood and leaves a cross. After the instance
// is gone the next lookup makes a fresh one, and the lines find it.
#include <fmt/format.h>

#include <vector>

#include "engine/render/line_renderer.h"
#include "engine/ui/ui.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/singleton/singleton.h"

using namespace engine;

namespace {

class Turntable : public Pelmar::Singleton<Turntable> {
 public:
  float speed = 90;  // degrees per second

 protected:
  void onUpdate() override { transform()->rotate({0, speed * Time::deltaTime(), 0}); }
};

constexpr Vec3 kInstanceAt{-2.2f, 1.4f, 1.0f};
constexpr int kCopySpots = 4;
constexpr float kGhostSeconds = 0.8f;                           // a refused copy's ghost sinks for this long
constexpr float kAutoCopyTimes[] = {0.2f, 0.55f, 0.9f, 1.25f};  // headless: copies placed at these seconds
const Color kCopyRed = Color::fromHex(0xFF5A5F);
const Color kCallerColors[] = {Color::fromHex(0x4CC9F0), Color::fromHex(0x80ED99), Color::fromHex(0xC77DFF)};

// The red cube that shows where a refused copy stood, sinking into the floor.
struct Ghost {
  GameObject* cube;
  float age = 0;
};

struct Scene {
  std::vector<GameObject*> callers;
  std::vector<Ghost> ghosts;
  int refused = 0;
  int created = 0;
  float clock = 0;
  size_t autoCopies = 0;
  struct Caption {
    ui::Label* label;
    Vec3 at;  // world point under the caption's centre
  };
  std::vector<Caption> captions;
} scene;

// Puts the cube look on whatever object holds the instance (a created one starts bare).
void dress(Turntable* t) {
  if (t->component<MeshRenderer>()) return;
  ++scene.created;
  t->transform()->setLocalScale(Vec3(2.2f));
  t->transform()->setPosition(kInstanceAt);
  t->gameObject()->add<MeshFilter>()->setSharedMesh(examples::cubeMesh());
  t->gameObject()->add<MeshRenderer>()->setSharedMaterial(examples::litMaterial(Color::fromHex(0xFFB400)));
}

constexpr float kCopyGap = 1.65f;
Vec3 copySpot(int i) { return {1.9f + kCopyGap * float(i % kCopySpots), 0.6f, -0.4f}; }

void addCopy() {
  const Vec3 at = copySpot(scene.refused);
  // A second Turntable destroys its own object at its activation step: the add below is its end.
  GameObject* copy = examples::spawn("Copy", examples::cubeMesh(), kCopyRed, at, Vec3(1.2f));
  copy->add<Turntable>();
  ++scene.refused;
  // What is left to see: a ghost that sinks, then a cross on the floor where the copy stood.
  scene.ghosts.push_back({examples::spawn("Ghost", examples::cubeMesh(), kCopyRed, at, Vec3(1.2f))});
  for (float turn : {45.0f, -45.0f}) {
    GameObject* bar =
        examples::spawn("Cross", examples::cubeMesh(), kCopyRed, {at.x, 0.03f, at.z}, {1.7f, 0.04f, 0.26f});
    bar->transform()->setEulerAngles({0, turn, 0});
  }
}

void sinkGhosts(float dt) {
  for (Ghost& g : scene.ghosts) {
    if (!g.cube) continue;
    g.age += dt;
    const float left = 1 - g.age / kGhostSeconds;
    if (left <= 0) {
      destroy(g.cube);
      g.cube = nullptr;
      continue;
    }
    g.cube->transform()->setLocalScale(Vec3(1.2f * left));
    g.cube->transform()->setPosition({g.cube->transform()->position().x, 0.6f * left, copySpot(0).z});
  }
}

// Every caller asks for the instance and draws a line, in its own colour, to what it got; the
// lines are drawn over the cube, so all three are seen to meet at its centre.
void drawLookups(Turntable* t) {
  const Vec3 to = t->transform()->position();
  for (size_t i = 0; i < scene.callers.size(); ++i) {
    const Vec3 from = scene.callers[i]->transform()->position();
    for (float ox : {-0.03f, 0.0f, 0.03f})  // debug lines are one pixel wide: a bundle reads better
      for (float oy : {-0.03f, 0.0f, 0.03f})
        Debug::drawLine(from + Vec3(ox, oy, 0), to + Vec3(ox, oy, 0), kCallerColors[i], 0, false);
  }
}

void addCaption(examples::Context& ctx, const char* text, Vec3 at) {
  GameObject* o = ui::createUiObject("Caption", ctx.canvas()->transform());
  auto* label = o->add<ui::Label>();
  label->fontSize = 21;
  label->horizontal = ui::HorizontalAlign::Center;
  label->outlineWidth = 2;
  label->setText(text);
  scene.captions.push_back({label, at});
}

// Keeps each caption over its world point, whatever the window's size.
void placeCaptions(examples::Context& ctx) {
  for (const Scene::Caption& c : scene.captions) {
    const Vec3 p = ctx.camera()->worldToScreenPoint(c.at);
    ui::rectOf(c.label->gameObject())->place({0, 0}, {p.x - 200, p.y - 28}, {400, 56});  // centred on the point
  }
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "singleton";
  ex.title = "Singleton bases";
  ex.about =
      "three callers reach one turntable through Instance(); copies destroy themselves, a lost instance is remade";
  ex.controls = {{"click / C", "place a copy (it refuses to live)"},
                 {"K", "destroy the instance; the next lookup makes a new one"}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({0.2f, 8.5f, -9.5f});
    ctx.camera()->transform()->setEulerAngles({38, 0, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0.2f, -0.25f, 0}, {14, 0.5f, 7});
    const Vec3 callerSpots[] = {{-5.4f, 0.45f, -2.0f}, {-2.2f, 0.45f, -2.6f}, {1.0f, 0.45f, -2.0f}};
    for (int i = 0; i < 3; ++i)
      scene.callers.push_back(
          examples::spawn("Caller", examples::sphereMesh(), kCallerColors[i], callerSpots[i], Vec3(0.9f)));
    dress(Turntable::Instance());
    scene.created = 0;
    addCaption(ctx, "the one instance", kInstanceAt + Vec3(0, 1.9f, 0));
    addCaption(ctx, "three callers: Turntable::Instance()", {-2.2f, 0, -3.6f});
    addCaption(ctx, "copies: each destroyed itself", {copySpot(0).x + kCopyGap * 1.5f, 1.7f, copySpot(0).z + 0.6f});
  };
  ex.update = [](examples::Context& ctx) {
    const float dt = Time::deltaTime();
    scene.clock += dt;
    if (examples::pointerDown() || examples::keyDown('c')) addCopy();
    // Headless: a few copies at set times, so the picture shows them refused.
    if (ctx.headless() && scene.autoCopies < std::size(kAutoCopyTimes) &&
        scene.clock >= kAutoCopyTimes[scene.autoCopies]) {
      ++scene.autoCopies;
      addCopy();
    }
    if (examples::keyDown('k')) destroy(Turntable::Instance()->gameObject());
    Turntable* t = Turntable::Instance();
    if (!t->isDestroyRequested()) {
      dress(t);
      drawLookups(t);
    }
    sinkGhosts(dt);
    placeCaptions(ctx);
    ctx.setStatus(fmt::format(
        "instance <color=#FFD24A>{}</color>, the same for every caller   copies refused: <color=#FF5A5F>{}</color>"
        "   instances remade: {}",
        t->instanceId(), scene.refused, scene.created));
  };
  return examples::run(argc, argv, ex);
}
