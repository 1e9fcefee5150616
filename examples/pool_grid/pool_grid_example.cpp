// Pool and slot grid: boxes taken from a DictPool drop into the next free slot of a QueueStuff
// grid (rows, then columns, then layers upward). Clicking a box gives its slot back and returns
// it to the pool, switched off; the next box taken is that very copy, landing in the first free
// slot. The tray on the left holds one grey box per copy waiting in the pool: a reused copy flies
// from the tray to its slot, a returned one flies back, and a copy the pool makes anew drops in
// from above.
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
constexpr float kTakeEvery = 1 / 60.0f;  // seconds between boxes while filling
constexpr float kReturnEvery = 0.08f;    // seconds between automatic returns
constexpr size_t kReturnBurst = 8;       // automatic returns stop once this many copies wait
constexpr float kHoldSeconds = 0.8f;     // automatic play: how long the grid shows its holes
constexpr float kFlightSeconds = 0.35f;
constexpr int kShelfMarkers = kRows * kColumns * kLayers;
constexpr int kTrayColumns = 3, kTrayRows = 4;
constexpr float kTrayCell = 0.95f;
constexpr Vec3 kTrayAt{-5.4f, 0, 0.2f};  // the tray's centre on the floor
const Color kWaitingColor = Color::fromHex(0xB0B7C3);

const Color kLayerColors[kLayers] = {Color::fromHex(0xE76F51), Color::fromHex(0xE9C46A), Color::fromHex(0x2A9D8F)};

// Moves its object along an arc from `from` to `to` in kFlightSeconds; true once there.
struct Flight {
  Vec3 from{0}, to{0};
  float done = 1;  // 0..1 of the way

  bool step(Transform* t, float arc) {
    done = std::min(1.0f, done + Time::deltaTime() / kFlightSeconds);
    const float f = done * done * (3 - 2 * done);  // eased
    t->setLocalPosition(from + (to - from) * f + Vec3(0, 4 * done * (1 - done) * arc, 0));
    return done >= 1;
  }
};

// A pooled box: flies (or drops) into its slot once taken, and counts how often it is reused.
class PooledBox : public Component, public Pelmar::IEasyPool {
 public:
  Flight flight;
  int uses = 0;

  void OnObjectUsing() override { ++uses; }
  void OnObjectRecycle() override {}

 protected:
  void onUpdate() override { flight.step(transform(), 1.2f); }
};

// A returned box's look, flying from its slot back to the tray; gone when it lands.
class ReturnFlight : public Component {
 public:
  Flight flight;

 protected:
  void onUpdate() override {
    if (flight.step(transform(), 1.2f)) destroy(gameObject());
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
  float holding = 0;  // automatic play: seconds left showing the holes before filling again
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

// Where the i-th waiting copy sits in the tray: three across, four deep, then a layer up.
Vec3 trayPosition(size_t i) {
  const int n = static_cast<int>(i);
  const int column = n % kTrayColumns, row = n / kTrayColumns % kTrayRows, layer = n / (kTrayColumns * kTrayRows);
  return kTrayAt + Vec3((column - (kTrayColumns - 1) * 0.5f) * kTrayCell, 0.45f + layer * kTrayCell,
                        (row - (kTrayRows - 1) * 0.5f) * kTrayCell);
}

size_t waitingCount() { return scene.pool->recycle.count("Box") ? scene.pool->recycle.at("Box").size() : 0; }

size_t returnsInFlight() { return findAllOf<ReturnFlight>().size(); }

void takeBox() {
  if (scene.grid.IsFull()) return;
  const size_t waitingBefore = waitingCount();
  const Vec3 slot = scene.grid.Push();
  GameObject* box = scene.pool->Create(scene.boxTemplate, scene.stack, true);
  QueueStuffExtensions::SetQueueStuffId(box, slot);
  auto* b = box->component<PooledBox>();
  b->flight.to = slotPosition(slot);
  // A copy that waited flies out of the tray; a copy the pool had to make drops in from above.
  b->flight.from = waitingBefore > 0 ? trayPosition(waitingBefore - 1) : b->flight.to + Vec3(0, 4, 0);
  b->flight.done = 0;
  box->transform()->setLocalPosition(b->flight.from);
  examples::setColor(box, kLayerColors[static_cast<int>(slot.y) % kLayers]);
}

// A random box of the highest layer: its hole is seen from the camera.
GameObject* topBox(const std::vector<Ref<GameObject>>& out) {
  float top = -1;
  for (const Ref<GameObject>& o : out) top = std::max(top, o->component<PooledBox>()->flight.to.y);
  std::vector<GameObject*> onTop;
  for (const Ref<GameObject>& o : out)
    if (o->component<PooledBox>()->flight.to.y >= top) onTop.push_back(o.get());
  return onTop[static_cast<size_t>(Random::range(0, static_cast<int>(onTop.size())))];
}

void returnBox(GameObject* box) {
  const Vec3 from = box->transform()->position();
  scene.grid.Remove(box->transform());
  QueueStuffExtensions::ClearQueueStuffId(box);
  scene.pool->Destroy(box, true, true);
  ++scene.returned;
  // The copy itself is switched off in the pool; what flies to the tray is its look.
  GameObject* look = examples::spawn("Returning", examples::cubeMesh(), kWaitingColor, from, Vec3(0.85f));
  auto* f = look->add<ReturnFlight>();
  f->flight = {from, trayPosition(waitingCount() - 1), 0};
}

// The box under the pointer: the nearest one whose cube the camera ray passes through.
GameObject* boxUnderPointer(examples::Context& ctx) {
  const Ray ray = ctx.camera()->screenPointToRay(input::pointerPosition());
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
    ui::rectOf(c.label->gameObject())->place({0, 0}, {p.x - 200, p.y - 16}, {400, 32});  // centred on the point
  }
}

// One grey box in the tray per waiting copy, but not for those still flying there.
void showShelf() {
  const size_t waiting = waitingCount(), flying = returnsInFlight();
  for (size_t i = 0; i < scene.shelf.size(); ++i) scene.shelf[i]->setActive(i + flying < waiting);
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
    ctx.camera()->transform()->setPosition({-1.6f, 8.6f, -9.8f});
    ctx.camera()->transform()->setEulerAngles({36, 0, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {-1.6f, -0.25f, 0.5f}, {13, 0.5f, 7});
    examples::spawn("Base", examples::cubeMesh(), Color::fromHex(0x293241), {0, 0.02f, 0},
                    {kRows * kCell + 0.3f, 0.05f, kColumns * kCell + 0.3f});
    examples::spawn("Tray", examples::cubeMesh(), Color::fromHex(0x5C677D), kTrayAt + Vec3(0, 0.02f, 0),
                    {kTrayColumns * kTrayCell + 0.3f, 0.05f, kTrayRows * kTrayCell + 0.3f});

    scene.pool = GameObject::create("Pool")->add<Pelmar::DictPool>();
    scene.boxTemplate = examples::spawn("Box", examples::cubeMesh(), Color::fromHex(0xFFFFFF), {0, 0, 0});
    scene.boxTemplate->add<PooledBox>();
    scene.boxTemplate->setActive(false);
    scene.stack = GameObject::create("Stack")->transform();

    // Eight copies wait in the pool before the first box is taken.
    auto* cache = GameObject::create("Cache")->add<Pelmar::DictPoolCache>();
    cache->allModel = {{scene.boxTemplate, 8}};

    auto marker = examples::cubeMesh();
    for (size_t i = 0; i < size_t(kShelfMarkers); ++i)
      scene.shelf.push_back(examples::spawn("Waiting", marker, kWaitingColor, trayPosition(i), Vec3(0.85f)));
    addCaption(ctx, "pool: copies switched off", kTrayAt + Vec3(0, 0, -(kTrayRows * kTrayCell) * 0.5f - 0.55f));
    addCaption(ctx, "slot grid", {0, 0, -(kColumns * kCell) * 0.5f - 0.55f});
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
    size_t waiting = waitingCount();
    if (scene.autoReturn) {
      if (!scene.returning && scene.grid.IsFull()) scene.returning = true;
      if (scene.returning && waiting >= kReturnBurst) scene.returning = false, scene.holding = kHoldSeconds;
    } else {
      scene.returning = false;
      scene.holding = 0;
    }
    if (scene.holding > 0) {
      scene.holding -= dt;
    } else if (scene.returning && (scene.sinceReturn += dt) >= kReturnEvery && !out.empty()) {
      scene.sinceReturn = std::min(scene.sinceReturn - kReturnEvery, kReturnEvery);  // no bursts after a pause
      returnBox(topBox(out));
    } else if (scene.filling && !scene.returning && (scene.sinceTake += dt) >= kTakeEvery) {
      scene.sinceTake = std::min(scene.sinceTake - kTakeEvery, kTakeEvery);
      takeBox();
    }
    showShelf();
    placeCaptions(ctx);

    waiting = waitingCount();
    const size_t taken = out.size();
    ctx.setStatus(fmt::format(
        "pool: <color=#B0B7C3>{} waiting</color>, <color=#E9C46A>{} out</color>, {} copies in all, {} returns"
        "   grid: {} of {} slots taken{}",
        waiting, taken, waiting + taken, scene.returned, taken, kRows * kColumns * kLayers,
        scene.grid.IsFull() ? " <color=#E76F51>(full)</color>" : ""));
  };
  return examples::run(argc, argv, ex);
}
