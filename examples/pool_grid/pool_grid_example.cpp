// Pool and slot grid: boxes taken from a DictPool drop into the next free slot of a QueueStuff
// grid (rows, then columns, then layers upward). Clicking a box gives its slot back and returns
// it to the pool, switched off; the next box taken is that very copy, landing in the first free
// slot. The shelf on the left shows one grey marker per copy waiting in the pool.
#include <fmt/format.h>

#include <optional>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/pool/pool.h"
#include "toolkit/foundation/slot_grid/slot_grid.h"

using namespace engine;
using Pelmar::QueueStuffExtensions;

namespace {

constexpr int kRows = 4, kColumns = 3, kLayers = 3;
constexpr float kCell = 1.1f;
constexpr float kTakeEvery = 0.025f;   // seconds between boxes while filling
constexpr float kReturnEvery = 0.08f;  // seconds between automatic returns
constexpr size_t kReturnBurst = 8;     // automatic returns stop once this many copies wait
constexpr int kShelfMarkers = 36;

const Color kLayerColors[kLayers] = {Color::fromHex(0xE76F51), Color::fromHex(0xE9C46A), Color::fromHex(0x2A9D8F)};

// A pooled box: falls into its slot once taken, and counts how often it has been reused.
class PooledBox : public Component, public Pelmar::IEasyPool {
 public:
  Vec3 target{0};
  int uses = 0;

  void OnObjectUsing() override { ++uses; }
  void OnObjectRecycle() override {}

 protected:
  void onUpdate() override {
    Vec3 p = transform()->localPosition();
    p.y = std::max(target.y, p.y - 9.0f * Time::deltaTime());
    transform()->setLocalPosition({target.x, p.y, target.z});
  }
};

struct Scene {
  Pelmar::DictPool* pool = nullptr;
  GameObject* boxTemplate = nullptr;
  Transform* stack = nullptr;
  Pelmar::QueueStuff grid{kRows, kColumns, kLayers};
  std::vector<GameObject*> shelf;
  bool filling = true;
  bool autoReturn = false;  // automatic play: fill the grid, return boxes until a burst waits, again
  bool returning = false;
  float sinceTake = 0, sinceReturn = 0;
  int returned = 0;
  struct Caption {
    ui::Label* label;
    Vec3 at;  // world point under the caption's centre
  };
  std::vector<Caption> captions;
} scene;

Vec3 slotPosition(Vec3 slot) {
  return {(slot.x - (kRows - 1) * 0.5f) * kCell, 0.5f + slot.y * kCell, (slot.z - (kColumns - 1) * 0.5f) * kCell};
}

void takeBox() {
  if (scene.grid.IsFull()) return;
  const Vec3 slot = scene.grid.Push();
  GameObject* box = scene.pool->Create(scene.boxTemplate, scene.stack, true);
  QueueStuffExtensions::SetQueueStuffId(box, slot);
  auto* b = box->component<PooledBox>();
  b->target = slotPosition(slot);
  box->transform()->setLocalPosition(b->target + Vec3(0, 4, 0));  // drops in from above
  examples::setColor(box, kLayerColors[static_cast<int>(slot.y) % kLayers]);
}

void returnBox(GameObject* box) {
  scene.grid.Remove(box->transform());
  QueueStuffExtensions::ClearQueueStuffId(box);
  scene.pool->Destroy(box, true, true);
  ++scene.returned;
}

// The box under the pointer: the nearest one whose cube the camera ray passes through.
GameObject* boxUnderPointer(examples::Context& ctx) {
  const Ray ray = ctx.camera()->screenPointToRay(Input::pointerPosition());
  GameObject* best = nullptr;
  float bestDistance = 1e9f;
  for (const Ref<GameObject>& o : scene.pool->InUsing(scene.boxTemplate)) {
    const Vec3 c = o->transform()->position();
    float tMin = 0, tMax = 1e9f;
    bool hit = true;
    for (int a = 0; a < 3 && hit; ++a) {
      const float lo = c[a] - 0.5f, hi = c[a] + 0.5f;
      if (std::abs(ray.direction[a]) < 1e-6f) {
        hit = ray.origin[a] >= lo && ray.origin[a] <= hi;
        continue;
      }
      float t0 = (lo - ray.origin[a]) / ray.direction[a], t1 = (hi - ray.origin[a]) / ray.direction[a];
      if (t0 > t1) std::swap(t0, t1);
      tMin = std::max(tMin, t0);
      tMax = std::min(tMax, t1);
      hit = tMin <= tMax;
    }
    if (hit && tMin < bestDistance) bestDistance = tMin, best = o.get();
  }
  return best;
}

void addCaption(examples::Context& ctx, const char* text, Vec3 at) {
  GameObject* o = ui::createUiObject("Caption", ctx.canvas()->transform());
  auto* label = o->add<ui::Label>();
  label->fontSize = 18;
  label->horizontal = ui::HorizontalAlign::Center;
  label->outlineWidth = 2;
  label->setText(text);
  scene.captions.push_back({label, at});
}

// Keeps each caption over its world point, whatever the window's size.
void placeCaptions(examples::Context& ctx) {
  for (const Scene::Caption& c : scene.captions) {
    const Vec3 p = ctx.camera()->worldToScreenPoint(c.at);
    ui::rectOf(c.label->gameObject())->place({0, 0}, {p.x - 130, p.y - 14}, {260, 28});  // centred on the point
  }
}

void showShelf() {
  const size_t waiting = scene.pool->recycle.count("Box") ? scene.pool->recycle.at("Box").size() : 0;
  for (size_t i = 0; i < scene.shelf.size(); ++i) scene.shelf[i]->setActive(i < waiting);
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "pool_grid";
  ex.title = "Pool and slot grid";
  ex.about = "boxes from a DictPool stack into a QueueStuff grid and go back to the pool when clicked";
  ex.controls = {{"click", "return a box to the pool"},
                 {"Space", "pause or resume taking boxes"},
                 {"A", "automatic play: fill, return a burst, fill again (on when headless)"},
                 {"R", "return every box"}};
  ex.build = [](examples::Context& ctx) {
    scene.autoReturn = ctx.headless();
    ctx.camera()->transform()->setPosition({-1.5f, 7.5f, -9.5f});
    ctx.camera()->transform()->setEulerAngles({30, 10, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {-1.5f, -0.25f, 0.5f}, {12, 0.5f, 8});
    examples::spawn("Base", examples::cubeMesh(), Color::fromHex(0x293241), {0, 0.02f, 0},
                    {kRows * kCell + 0.3f, 0.05f, kColumns * kCell + 0.3f});

    scene.pool = GameObject::create("Pool")->add<Pelmar::DictPool>();
    scene.boxTemplate = examples::spawn("Box", examples::cubeMesh(), Color::fromHex(0xFFFFFF), {0, 0, 0});
    scene.boxTemplate->add<PooledBox>();
    scene.boxTemplate->setActive(false);
    scene.stack = GameObject::create("Stack")->transform();

    // Eight copies wait in the pool before the first box is taken.
    auto* cache = GameObject::create("Cache")->add<Pelmar::DictPoolCache>();
    cache->allModel = {{scene.boxTemplate, 8}};

    auto marker = examples::cubeMesh();
    for (int i = 0; i < kShelfMarkers; ++i)
      scene.shelf.push_back(examples::spawn(
          "Waiting", marker, Color::fromHex(0xB0B7C3),
          {-4.6f + (i % 4) * 0.45f, 0.2f + (i / 12) * 0.45f, -0.7f + (i / 4 % 3) * 0.45f}, Vec3(0.35f)));
    addCaption(ctx, "waiting in the pool", {-3.9f, -0.1f, -1.4f});
    addCaption(ctx, "slot grid", {0, 0, -(kColumns * kCell) * 0.5f - 0.6f});
    Random::setSeed(ctx.seed());
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown(' ')) scene.filling = !scene.filling;
    if (examples::keyDown('a')) scene.autoReturn = !scene.autoReturn;
    if (examples::keyDown('r')) {
      std::vector<Ref<GameObject>> out = scene.pool->InUsing(scene.boxTemplate);
      for (const Ref<GameObject>& o : out) returnBox(o.get());
    }
    if (examples::pointerDown())
      if (GameObject* box = boxUnderPointer(ctx)) returnBox(box);

    const float dt = Time::deltaTime();
    auto& out = scene.pool->InUsing(scene.boxTemplate);
    size_t waiting = scene.pool->recycle.count("Box") ? scene.pool->recycle.at("Box").size() : 0;
    if (scene.autoReturn) {
      if (!scene.returning && scene.grid.IsFull()) scene.returning = true;
      if (scene.returning && waiting >= kReturnBurst) scene.returning = false;
    } else {
      scene.returning = false;
    }
    if (scene.returning && (scene.sinceReturn += dt) >= kReturnEvery && !out.empty()) {
      scene.sinceReturn = 0;
      returnBox(out[static_cast<size_t>(Random::range(0, static_cast<int>(out.size())))].get());
    } else if (scene.filling && !scene.returning && (scene.sinceTake += dt) >= kTakeEvery) {
      scene.sinceTake = 0;
      takeBox();
    }
    showShelf();
    placeCaptions(ctx);

    waiting = scene.pool->recycle.count("Box") ? scene.pool->recycle.at("Box").size() : 0;
    const size_t taken = out.size();
    ctx.setStatus(fmt::format(
        "pool: <color=#B0B7C3>{} waiting</color>, <color=#E9C46A>{} out</color>, {} copies in all, {} returns"
        "   grid: {} of {} slots taken{}",
        waiting, taken, waiting + taken, scene.returned, taken, kRows * kColumns * kLayers,
        scene.grid.IsFull() ? " <color=#E76F51>(full)</color>" : ""));
  };
  return examples::run(argc, argv, ex);
}
