// State machines and events: a walker paces the floor under a SingletonState keyed by its gait
// (Walk, Jump, Rest), each gait a state object found by class name ("Gait" + value name). Keys
// raise EventManager events; the walker listens to them and changes its gait, and every raise
// and every change is written to the event log on screen. Headless, a short script raises the
// events by itself.
#include <fmt/format.h>

#include <cmath>
#include <deque>
#include <string>

#include "engine/core/core.h"
#include "examples/harness/harness.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/foundation/state_machine/state_machine.h"

using namespace engine;
using Pelmar::EventManager;

enum class Gait { Walk, Jump, Rest };
CRANKSET_REGISTER_ENUM(Gait, Walk, Jump, Rest);

namespace {

// The event log: the newest line last, a few lines kept.
std::deque<std::string> eventLog;
void note(std::string line) {
  eventLog.push_back(std::move(line));
  while (eventLog.size() > 14) eventLog.pop_front();
}

}  // namespace

// The walker: hosts the machine and turns game events into gait changes.
class Walker : public SingletonState<Gait, StateBase> {
 public:
  Walker() { autoName = true; }  // states are "Gait" + value name
  void SetDefault() override {}

  GameObject* body = nullptr;  // the box that shows the walker
  float x = 0, direction = 1;
  bool paused = false;
  int gold = 0;

 protected:
  void onWake() override {
    SingletonState::onWake();
    EventManager::GameLevelUp.add(this, &Walker::onLevelUp);
    EventManager::GamePause.add(this, &Walker::onPause);
    EventManager::GoldChange.add(this, &Walker::onGold);
  }
  void onDestroy() override {
    EventManager::GameLevelUp.remove(this, &Walker::onLevelUp);
    EventManager::GamePause.remove(this, &Walker::onPause);
    EventManager::GoldChange.remove(this, &Walker::onGold);
  }

 public:
  /// Changes the gait, writing the change to the log.
  void change(Gait to) {
    if (to == CurrentState()) return;
    note(fmt::format("  <color=#9AD1FF>{}</color> -> <color=#7CFC9A>{}</color>", types::enumName(CurrentState()),
                     types::enumName(to)));
    CurrentState(to);
  }

 private:
  void onLevelUp() {
    note("GameLevelUp");
    if (!paused) change(Gait::Jump);
  }
  void onPause(bool on) {
    note(fmt::format("GamePause({})", on));
    paused = on;
    change(on ? Gait::Rest : Gait::Walk);
  }
  void onGold(bool add, int amount) {
    gold += add ? amount : -amount;
    note(fmt::format("GoldChange({}, {})  gold {}", add, amount, gold));
  }
};

// Every gait is a StateNormalBase of the walker: Self is the walker while the gait is current.
class GaitWalk : public StateNormalBase<Walker> {
 public:
  void StateEnter(StateOwner owner) override {
    StateNormalBase::StateEnter(owner);
    examples::setColor(Self->body, Color::fromHex(0x2A9D8F));
  }
  void StateUpdate(StateOwner) override {
    Walker* w = SelfPtr();
    w->x += w->direction * 2.2f * Time::deltaTime();
    if (std::abs(w->x) > 3.5f) w->direction = -w->direction, w->x = std::clamp(w->x, -3.5f, 3.5f);
    const float bob = std::abs(std::sin(w->x * 3.0f)) * 0.12f;
    w->body->transform()->setLocalPosition({w->x, 0.6f + bob, 0});
    w->body->transform()->setLocalScale({0.7f, 1.2f, 0.7f});
  }

 protected:
  void StateEventCall(const std::string& methodName, const std::any&) override {
    note(fmt::format("  Walk heard \"{}\": turns round", methodName));
    SelfPtr()->direction = -SelfPtr()->direction;
  }
};
CRANKSET_REGISTER_STATE(GaitWalk, "com.pelmar");

// A hop over 0.7 s, then back to walking.
class GaitJump : public StateNormalBase<Walker> {
 public:
  void StateEnter(StateOwner owner) override {
    StateNormalBase::StateEnter(owner);
    time = 0;
    examples::setColor(Self->body, Color::fromHex(0xE9C46A));
  }
  void StateUpdate(StateOwner) override {
    Walker* w = SelfPtr();
    time += Time::deltaTime();
    const float t = std::min(time / kSeconds, 1.0f);
    w->x += w->direction * 1.5f * Time::deltaTime();
    w->body->transform()->setLocalPosition({w->x, 0.6f + 2.2f * t * (1 - t) * 2, 0});
    w->body->transform()->setLocalScale({0.8f, 1.1f, 0.8f});
    if (t >= 1) w->change(Gait::Walk);  // landed
  }

 private:
  static constexpr float kSeconds = 0.7f;
  float time = 0;
};
CRANKSET_REGISTER_STATE(GaitJump, "com.pelmar");

// Squats where it stands until the game resumes.
class GaitRest : public StateNormalBase<Walker> {
 public:
  void StateEnter(StateOwner owner) override {
    StateNormalBase::StateEnter(owner);
    examples::setColor(Self->body, Color::fromHex(0xE76F51));
    Self->body->transform()->setLocalScale({0.9f, 0.6f, 0.9f});
    Self->body->transform()->setLocalPosition({Self->x, 0.3f, 0});
  }
};
CRANKSET_REGISTER_STATE(GaitRest, "com.pelmar");

namespace {

struct Scene {
  Walker* walker = nullptr;
  ui::Label* stateLabel = nullptr;
  ui::Label* logLabel = nullptr;
  int frame = 0;
} scene;

ui::Label* addLabel(examples::Context& ctx, const char* name, Vec2 position, Vec2 size, float fontSize) {
  GameObject* o = ui::createUiObject(name, ctx.canvas()->transform());
  ui::rectOf(o)->place({1, 1}, position, size);
  auto* label = o->add<ui::Label>();
  label->fontSize = fontSize;
  label->horizontal = ui::HorizontalAlign::Left;
  label->vertical = ui::VerticalAlign::Top;
  label->outlineWidth = 2;
  return label;
}

void wave() {
  if (auto* walk = dynamic_cast<GaitWalk*>(scene.walker->Current)) {
    note("StateEvent(\"Wave\")");
    walk->StateEvent.raise("Wave", {});
  }
}

}  // namespace

int main(int argc, char** argv) {
  examples::Example ex;
  ex.name = "state_machines";
  ex.title = "State machines and events";
  ex.about = "a walker walks, jumps and rests under a SingletonState; keys raise EventManager events";
  ex.controls = {{"J", "raise GameLevelUp: the walker jumps"},
                 {"P", "raise GamePause(on/off): it rests or walks on"},
                 {"G", "raise GoldChange(true, 10)"},
                 {"W", "send \"Wave\" to the current state (StateEvent): a walk turns round"}};
  ex.build = [](examples::Context& ctx) {
    ctx.camera()->transform()->setPosition({2.6f, 4.5f, -9});  // the scene on the left, the log on the right
    ctx.camera()->transform()->setEulerAngles({22, 0, 0});
    examples::spawn("Floor", examples::cubeMesh(), Color::fromHex(0x3D5A80), {0, -0.25f, 0}, {9, 0.5f, 3});
    for (float x : {-3.5f, 3.5f})
      examples::spawn("Post", examples::cubeMesh(), Color::fromHex(0x98A6B5), {x, 0.4f, 1.2f}, {0.15f, 0.8f, 0.15f});

    GameObject* actor = GameObject::create("Walker");
    // The host's stored fields set before it wakes, as a scene would load them.
    auto* walker = actor->add<Walker>();
    walker->showLog = true;
    walker->body = examples::spawn("Body", examples::cubeMesh(), Color::fromHex(0x2A9D8F), {0, 0.6f, 0},
                                   {0.7f, 1.2f, 0.7f}, actor->transform());
    scene.walker = walker;

    scene.stateLabel = addLabel(ctx, "State", {-16, -96}, {380, 40}, 28);
    scene.logLabel = addLabel(ctx, "Event log", {-16, -140}, {380, 320}, 17);
    note("the walker starts in Walk");
  };
  ex.update = [](examples::Context& ctx) {
    ++scene.frame;
    if (ctx.headless()) {
      // A short script instead of keys: the picture shows a few raises and their changes.
      switch (scene.frame) {
        case 8:
          EventManager::GoldChange.raise(true, 10);
          break;
        case 12:
          EventManager::GameLevelUp.raise();
          break;
        case 56:
          wave();
          break;
        case 62:
          EventManager::GamePause.raise(true);
          break;
        case 68:
          EventManager::GamePause.raise(false);
          break;
        case 74:
          EventManager::GameLevelUp.raise();
          break;
        default:
          break;
      }
    }
    if (examples::keyDown('j')) EventManager::GameLevelUp.raise();
    if (examples::keyDown('p')) EventManager::GamePause.raise(!scene.walker->paused);
    if (examples::keyDown('g')) EventManager::GoldChange.raise(true, 10);
    if (examples::keyDown('w')) wave();

    scene.stateLabel->setText(
        fmt::format("state: <color=#7CFC9A>{}</color>", types::enumName(scene.walker->CurrentState())));
    std::string log = "<color=#FFD24A>event log</color>\n";
    for (const std::string& line : eventLog) log += line + "\n";
    scene.logLabel->setText(log);
    ctx.setStatus(fmt::format("SingletonState<Gait, StateBase>: {} state objects made by class name; gold {}",
                              scene.walker->States().size(), scene.walker->gold));
  };
  return examples::run(argc, argv, ex);
}
