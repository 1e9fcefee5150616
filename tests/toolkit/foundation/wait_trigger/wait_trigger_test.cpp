#include "toolkit/foundation/wait_trigger/wait_trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/serialize/serialize.h"

using namespace engine;
using namespace engine::physics;

namespace {

// Physics steps of 0.02 s, one per frame, so step n ends at n * 0.02 s.
constexpr float kStep = 0.02f;

struct Walker : Component, Pelmar::IWaitTriggerPerson {
  float speed = 0;
  float GetSpeed() override { return speed; }
};

// Target and display in one: writes "<step> <call>" lines.
struct Journal : Component, Pelmar::IWaitTrigger, Pelmar::IWaitTriggerUI {
  std::vector<std::string> lines;
  int step() const { return int(Time::frameCount()); }
  void note(const std::string& s) { lines.push_back(std::to_string(step()) + " " + s); }
  void TriggerBefore(float time) override { note("before " + std::to_string(int(time * 100))); }
  void TriggerEnter(Collider* other) override { note("enter " + other->gameObject()->name()); }
  void TriggerExit(Collider*, float resetTime) override { note("exit " + std::to_string(resetTime <= 0 ? 0 : 1)); }
  void UITriggerEnter(float) override { note("ui"); }
  void UITriggerOver() override { note("over"); }
  void UITriggerExit() override { note("hide"); }
};

struct Scene {
  Runtime rt;
  GameObject* zone = GameObject::create("zone");
  Journal* journal = zone->add<Journal>();
  GameObject* person = GameObject::create("walker");
  Walker* walker = person->add<Walker>();
  Scene() {
    Time::setFixedDeltaTime(kStep);
    zone->add<BoxCollider>()->setIsTrigger(true);
    person->transform()->setPosition({-5, 0, 0});
    person->add<SphereCollider>()->setRadius(0.25f);
    person->add<Rigidbody>()->setIsKinematic(true);
  }
  template <class Zone>
  Zone* make() {
    auto* z = zone->add<Zone>();
    z->UI = zone->transform();
    return z;
  }
  // Runs `steps` frames with the walker at x (inside the zone when |x| < 0.5).
  void at(float x, int steps, float speed = 0) {
    walker->speed = speed;
    person->transform()->setPosition({x, 0, 0});
    for (int i = 0; i < steps; ++i) rt.frame(kStep);
  }
  std::vector<std::string> take() { return std::exchange(journal->lines, {}); }
};

TEST(WaitTrigger, FiresWaitTimeAfterEnteringUnlessLeftBefore) {
  Scene s;
  auto* zone = s.make<Pelmar::WaitTrigger>();
  zone->waitTime = 0.5f;
  s.at(-5, 2);
  s.at(0, 60);  // enters in step 3, waits 0.5 s
  const auto fired = s.take();
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[0], "3 ui");
  EXPECT_EQ(fired[1], "3 before 50");
  const int firedAt = std::stoi(fired[2]);
  EXPECT_GE(firedAt, 3 + 25);  // never early
  EXPECT_LE(firedAt, 3 + 26);
  EXPECT_EQ(fired[2].substr(fired[2].find(' ')), " hide");
  EXPECT_EQ(fired[3].substr(fired[3].find(' ')), " enter walker");
  s.at(-5, 2);  // leaving after it fired tells nobody (nobody is waited for)
  EXPECT_TRUE(s.take().empty());

  s.at(0, 10);  // in for 0.2 s, then out: before, then exit with 0 and no enter
  s.at(-5, 5);
  const auto left = s.take();
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[1].substr(left[1].find(' ')), " before 50");
  EXPECT_EQ(left[2].substr(left[2].find(' ')), " hide");
  EXPECT_EQ(left[3].substr(left[3].find(' ')), " exit 0");
  // Back in before the first wait would have ended: the new wait runs its whole time.
  const int back = int(Time::frameCount()) + 1;
  s.at(0, 40);
  const auto again = s.take();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_GE(std::stoi(again[3]), back + 25);
  EXPECT_EQ(again[3].substr(again[3].find(' ')), " enter walker");
}

TEST(WaitTriggerOnStop, StandingStillFiresEveryPreTimeAndMovingFreezesTheClock) {
  Scene s;
  auto* zone = s.make<Pelmar::WaitTriggerOnStop>();
  zone->preTime = 0.1f;
  s.at(0, 20, 1.0f);  // moving inside: nothing at all
  EXPECT_TRUE(s.take().empty());
  // Standing: first contact, the clock runs 0.1 s (5 steps) down, fires on the step after it
  // reached 0 and starts again.
  s.at(0, 13);
  auto lines = s.take();
  ASSERT_EQ(lines.size(), 6u);
  const int first = std::stoi(lines[0]);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " ui");
  EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " before 10");
  EXPECT_EQ(lines[2], std::to_string(first + 5) + " enter walker");
  EXPECT_EQ(lines[3], std::to_string(first + 5) + " over");
  EXPECT_EQ(lines[4], std::to_string(first + 11) + " enter walker");
  // Move for a while: the clock stands still; stopping again continues it (no new before).
  s.at(0, 30, 2.0f);
  EXPECT_TRUE(s.take().empty());
  const int resumed = int(Time::frameCount()) + 1;
  s.at(0, 6);
  lines = s.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LT(std::stoi(lines[0]), resumed + 5);  // 2 steps of clock were left before moving
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " enter walker");
}

TEST(WaitTriggerOnStop, TriggerOnceFiresOncePerStay) {
  Scene s;
  auto* zone = s.make<Pelmar::WaitTriggerOnStop>();
  zone->preTime = 0.1f;
  zone->triggerOnce = true;
  s.at(0, 40);
  auto lines = s.take();
  ASSERT_EQ(lines.size(), 4u);  // ui, before, enter, over: once
  EXPECT_EQ(lines[2].substr(lines[2].find(' ')), " enter walker");
  s.at(-5, 2);
  lines = s.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " exit 0");  // its clock had run out
  EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " hide");
  s.at(0, 40);  // coming back fires again
  EXPECT_EQ(s.take().size(), 4u);
}

struct Tuning {};
using SettingZone = Pelmar::WaitTriggerOnStopComponentSetting<Tuning>;

TEST(WaitTriggerOnStopComponentSetting, CountsMoversWhenToldAndAnnouncesOnlyTheDisplay) {
  Scene s;
  auto* zone = s.make<SettingZone>();
  zone->preTime = 0.1f;
  zone->mustStop = false;
  s.at(0, 13, 3.0f);  // moving, and counted
  auto lines = s.take();
  ASSERT_EQ(lines.size(), 3u);  // ui (no before), then enter every 6 steps, never "over"
  const int first = std::stoi(lines[0]);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " ui");
  EXPECT_EQ(lines[1], std::to_string(first + 5) + " enter walker");
  EXPECT_EQ(lines[2], std::to_string(first + 11) + " enter walker");
  s.at(-5, 2);
  lines = s.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(lines[0].find(' ')), " exit 1");  // time was left on the clock
  EXPECT_EQ(lines[1].substr(lines[1].find(' ')), " hide");
  zone->mustStop = true;
  s.at(0, 20, 3.0f);
  EXPECT_TRUE(s.take().empty());
}

TEST(WaitTriggers, CollidersOutsideTheLayerMaskAreIgnoredByAllThree) {
  struct Case {
    const char* name;
    void (*make)(Scene&);
  };
  const Case cases[] = {
      {"WaitTrigger", [](Scene& s) { s.make<Pelmar::WaitTrigger>()->layer = 1u << 3; }},
      {"WaitTriggerOnStop", [](Scene& s) { s.make<Pelmar::WaitTriggerOnStop>()->layer = 1u << 3; }},
      {"ComponentSetting", [](Scene& s) { s.make<SettingZone>()->layer = 1u << 3; }},
  };
  for (const Case& c : cases) {
    Scene s;
    c.make(s);
    s.person->setLayer(4);
    s.at(0, 100);
    s.at(-5, 2);
    EXPECT_TRUE(s.take().empty()) << c.name;
    s.person->setLayer(3);
    s.at(0, 100);
    EXPECT_FALSE(s.take().empty()) << c.name;
  }
}

TEST(WaitTriggerOnStop, APersonDestroyedInsideIsForgotten) {
  Scene s;
  auto* zone = s.make<Pelmar::WaitTriggerOnStop>();
  zone->preTime = 0.1f;
  zone->triggerOnce = true;
  s.at(0, 20);
  EXPECT_EQ(zone->triggerPersonsTime.size(), 1u);
  destroyImmediate(s.person);
  auto* other = GameObject::create("second");
  other->add<Walker>();
  other->add<SphereCollider>()->setRadius(0.25f);
  other->add<Rigidbody>()->setIsKinematic(true);
  s.take();
  for (int i = 0; i < 20; ++i) s.rt.frame(kStep);
  const auto lines = s.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(lines.back().find(' ')), " over");  // the second person fires
  EXPECT_EQ(zone->triggerPersonsTime.size(), 1u);
}

TEST(WaitTrigger, StoresItsSettingsWithTheScene) {
  Runtime rt;
  auto* root = GameObject::create("zones");
  auto* target = GameObject::create("target", root->transform());
  auto* zone = root->add<Pelmar::WaitTrigger>();
  zone->waitTime = 2.5f;
  zone->layer = 1u << 6;
  zone->triggerTarget = target->transform();
  auto* still = root->add<Pelmar::WaitTriggerOnStop>();
  still->triggerOnce = true;
  still->preTime = 0.75f;
  auto loaded = engine::serialize::load(engine::serialize::saveText(root));
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty());
  auto* copy = loaded->root->component<Pelmar::WaitTrigger>();
  EXPECT_EQ(copy->waitTime, 2.5f);
  EXPECT_EQ(copy->layer, 1u << 6);
  EXPECT_EQ(copy->triggerTarget.get(), loaded->root->transform()->find("target"));
  EXPECT_TRUE(loaded->root->component<Pelmar::WaitTriggerOnStop>()->triggerOnce);
  EXPECT_EQ(loaded->root->component<Pelmar::WaitTriggerOnStop>()->preTime, 0.75f);
}

}  // namespace
