// Wait triggers: a walker crosses three zones, one of each kind, back and forth. Each zone's ring
// fills while it waits, flashes when the zone fires and empties when the walker leaves:
//   WaitTrigger (amber) fires 1 s after the walker entered, so a hurried crossing never fires;
//   WaitTriggerOnStop (teal) fires after 0.5 s of standing still, again every 0.5 s, and its
//   clock stops while the walker moves;
//   WaitTriggerOnStopComponentSetting (violet, standing not required) fires every 0.8 s inside.
// Headless runs go four times faster, so the picture shows a whole pass.
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/line_renderer.h"
#include "engine/ui/ui.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/wait_trigger/wait_trigger.h"

using namespace engine;

namespace {

constexpr float kPad = 2.4f;  // zone width
constexpr float kRingRadius = 1.0f;
constexpr int kRingSegments = 64;
constexpr float kFlash = 0.35f;  // seconds a ring shows white after firing

Color darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, 1}; }

struct ZoneSettings {};  // the settings asset of the third kind (nothing to set here)
using SettingZone = Pelmar::WaitTriggerOnStopComponentSetting<ZoneSettings>;

// The walker: walks a list of legs, each to an x at a speed, then stands for a while.
class Walker : public Component, public Pelmar::IWaitTriggerPerson {
 public:
  struct Leg {
    float x, speed, stand;
  };
  std::vector<Leg> legs;
  bool paused = false;
  float speed = 0;  // what the zones read
  float GetSpeed() override { return speed; }
  bool standing() const { return speed <= 0; }

 protected:
  void onUpdate() override {
    speed = 0;
    if (paused || legs.empty()) return;
    const Leg& leg = legs[index_];
    Vec3 p = transform()->position();
    const float dx = leg.x - p.x;
    if (std::abs(dx) > 1e-4f) {
      const float step = std::min(std::abs(dx), leg.speed * Time::deltaTime());
      p.x += std::copysign(step, dx);
      transform()->setPosition(p);
      speed = leg.speed;
      return;
    }
    if ((stood_ += Time::deltaTime()) >= leg.stand) stood_ = 0, index_ = (index_ + 1) % legs.size();
  }

 private:
  size_t index_ = 0;
  float stood_ = 0;
};

// The zone's target and progress display in one: draws a ring that fills with the wait.
class Ring : public Component, public Pelmar::IWaitTrigger, public Pelmar::IWaitTriggerUI {
 public:
  Color color;
  std::function<float()> progress;  // 0..1 while a wait runs (the ring's own clock when unset)
  int fired = 0, waits = 0, left = 0;
  LineRenderer* back = nullptr;
  LineRenderer* front = nullptr;

  void TriggerBefore(float) override { ++waits; }
  void TriggerEnter(physics::Collider*) override {
    ++fired;
    flash_ = kFlash;
  }
  void TriggerExit(physics::Collider*, float) override { ++left; }
  void UITriggerEnter(float time) override {
    shown_ = true;
    time_ = time;
    elapsed_ = 0;
  }
  void UITriggerOver() override { flash_ = kFlash; }
  void UITriggerExit() override { shown_ = false; }

 protected:
  void onLateUpdate() override {
    elapsed_ += Time::deltaTime();
    flash_ = std::max(0.0f, flash_ - Time::deltaTime());
    float p = 0;
    if (shown_) p = progress ? progress() : (time_ > 0 ? elapsed_ / time_ : 1);
    if (flash_ > 0) p = 1;
    draw(std::clamp(p, 0.0f, 1.0f));
  }

 private:
  void draw(float p) {
    const Vec3 c = transform()->position() + Vec3(0, 0.06f, 0);
    const int n = std::max(1, int(std::round(p * kRingSegments)));
    std::vector<Vec3> arc;
    for (int i = 0; i <= n; ++i) {
      const float a = float(i) / kRingSegments * 6.2831853f;
      arc.push_back(c + Vec3(std::sin(a), 0, std::cos(a)) * kRingRadius);
    }
    front->setPositions(p > 0 ? arc : std::vector<Vec3>{});
    front->setColor(flash_ > 0 ? Color::white() : color);
  }
  bool shown_ = false;
  float time_ = 0, elapsed_ = 0, flash_ = 0;
};

struct Scene {
  Walker* walker = nullptr;
  std::vector<Ring*> rings;
  struct Caption {
    ui::Label* label;
    Vec3 at;
  };
  std::vector<Caption> captions;
} scene;

LineRenderer* ringLine(const char* name, Transform* parent, Color color, float width) {
  auto* line = GameObject::create(name, parent)->add<LineRenderer>();
  line->setWidth(width);
  line->setColor(color);
  return line;
}

template <class Zone>
Zone* addZone(const char* name, float x, Color color, std::function<void(Zone&, Ring&)> tune) {
  GameObject* pad =
      examples::spawn(name, examples::cubeMesh(), darker(color, 0.55f), {x, 0.01f, 0}, {kPad, 0.02f, kPad});
  auto* box = pad->add<physics::BoxCollider>();
  box->setIsTrigger(true);
  box->setSize({1, 100, 1});  // 2 units tall in the pad's flat scale
  auto* ring = pad->add<Ring>();
  ring->color = lerp(color, Color::white(), 0.35f);
  ring->back = ringLine("RingBack", pad->transform(), darker(color, 0.35f), 0.08f);
  ring->front = ringLine("Ring", pad->transform(), color, 0.2f);
  std::vector<Vec3> full;
  for (int i = 0; i <= kRingSegments; ++i) {
    const float a = float(i) / kRingSegments * 6.2831853f;
    full.push_back(Vec3(x, 0.05f, 0) + Vec3(std::sin(a), 0, std::cos(a)) * kRingRadius);
  }
  ring->back->setPositions(full);
  auto* zone = pad->add<Zone>();
  zone->UI = pad->transform();
  tune(*zone, *ring);
  scene.rings.push_back(ring);
  return zone;
}

// The stand-still zones' clock, as the ring shows it: 1 - time left / preTime.
template <class Zone>
float clockOf(const Zone& zone) {
  for (const auto& [person, left] : zone.triggerPersonsTime)
    if (person) return 1 - std::max(0.0f, left) / zone.preTime;
  return 0;
}

void addCaption(examples::Context& ctx, std::string text, Vec3 at) {
  GameObject* o = ui::createUiObject("Caption", ctx.canvas()->transform());
  auto* label = o->add<ui::Label>();
  label->fontSize = 17;
  label->horizontal = ui::HorizontalAlign::Center;
  label->outlineWidth = 2;
  label->setText(std::move(text));
  scene.captions.push_back({label, at});
}

void placeCaptions(examples::Context& ctx) {
  for (const Scene::Caption& c : scene.captions) {
    const Vec3 p = ctx.camera()->worldToScreenPoint(c.at);
    ui::rectOf(c.label->gameObject())->place({0, 0}, {p.x - 150, p.y - 30}, {300, 60});
  }
}

const Color kAmber = Color::fromHex(0xF4A261), kTeal = Color::fromHex(0x2A9D8F), kViolet = Color::fromHex(0x9D7BD8);

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "wait_triggers";
  ex.title = "Wait triggers";
  ex.about = "a walker crosses a wait zone, a stand-still zone and a settings zone; each ring fills, fires and resets";
  ex.controls = {{"Space", "stop or start the walker"}, {"F", "four times faster or back to normal"}};
  ex.build = [](examples::Context& ctx) {
    Time::setFixedDeltaTime(0.02f);
    if (ctx.headless()) Time::setTimeScale(4);
    ctx.camera()->transform()->setPosition({0, 5.2f, -7.2f});
    ctx.camera()->transform()->setEulerAngles({38, 0, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x264653), {0, -0.25f, 0}, {18, 0.5f, 6});

    addZone<Pelmar::WaitTrigger>("Wait zone", -4, kAmber, [](Pelmar::WaitTrigger& z, Ring&) { z.waitTime = 1; });
    addZone<Pelmar::WaitTriggerOnStop>("Stand-still zone", 0, kTeal, [](Pelmar::WaitTriggerOnStop& z, Ring& r) {
      z.preTime = 0.5f;
      r.progress = [&z] { return clockOf(z); };
    });
    addZone<SettingZone>("Settings zone", 4, kViolet, [](SettingZone& z, Ring& r) {
      z.preTime = 0.8f;
      z.mustStop = false;
      r.progress = [&z] { return clockOf(z); };
    });

    GameObject* body =
        examples::spawn("Walker", examples::sphereMesh(), Color::fromHex(0xE9ECEF), {-7.5f, 0.35f, 0}, Vec3(0.6f));
    body->add<physics::SphereCollider>();
    body->add<physics::Rigidbody>()->setIsKinematic(true);
    scene.walker = body->add<Walker>();
    // Over: stand in the wait zone, stand in the stand-still zone, walk on through the settings
    // zone; back: hurry through everything without stopping.
    scene.walker->legs = {{-4, 3, 1.2f}, {0, 3, 1.1f}, {7.5f, 3, 0.3f}, {-7.5f, 5, 0.3f}};

    addCaption(ctx, "WaitTrigger\n1 s after entering", {-4, 0, -1.9f});
    addCaption(ctx, "WaitTriggerOnStop\n0.5 s of standing still", {0, 0, -1.9f});
    addCaption(ctx, "...OnStopComponentSetting\nevery 0.8 s, moving too", {4, 0, -1.9f});
  };
  ex.update = [](examples::Context& ctx) {
    if (examples::keyDown(' ')) scene.walker->paused = !scene.walker->paused;
    if (examples::keyDown('f')) Time::setTimeScale(Time::timeScale() > 1 ? 1 : 4);
    placeCaptions(ctx);
    std::string status = scene.walker->standing() ? "walker standing" : "walker walking";
    const char* names[] = {"wait", "stand-still", "settings"};
    const Color colors[] = {kAmber, kTeal, kViolet};
    for (size_t i = 0; i < scene.rings.size(); ++i)
      status +=
          fmt::format("   <color=#{}>{}: fired {}</color>", colors[i].toHexRGB(), names[i], scene.rings[i]->fired);
    status += fmt::format("   (wait zone left early {} times)", scene.rings[0]->left);
    ctx.setStatus(status);
  };
  return examples::run(argc, argv, ex);
}
