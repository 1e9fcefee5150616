#include "toolkit/behaviours/motion/motion.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/tween/tween.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60;

float yaw(GameObject* o) { return o->transform()->eulerAngles().y; }

TEST(RotateSelf, RampsUpToTheTopSpeedAndDownToAStop) {
  struct Case {
    const char* what;
    bool running;
    float startSpeed, addSpeed;
    int frames;
    float endSpeed;
  };
  const Case cases[] = {
      {"ramps by addSpeed a frame", true, 0, 0.1f, 10, 1.0f},
      {"holds at maxSpeed", true, 19.95f, 0.1f, 5, 20},
      {"slows by addSpeed a frame", false, 1, 0.1f, 5, 0.5f},
      {"overshoots below zero for one frame, then rests", false, 0.05f, 0.1f, 1, -0.05f},
      {"rests at zero after that", false, 0.05f, 0.1f, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime rt;
    auto* o = GameObject::create("prop");
    auto* r = o->add<Pelmar::RotateSelf>();
    r->running = c.running;
    r->addSpeed = c.addSpeed;
    r->SetSpeed(c.startSpeed);
    r->running = c.running;
    r->addSpeed = c.addSpeed;
    for (int i = 0; i < c.frames; ++i) rt.frame(kFrame);
    EXPECT_NEAR(r->Speed(), c.endSpeed, 1e-4f);
  }
}

TEST(RotateSelf, TimeUpdateStartsPastSlowTimeWithARampOfSlowTimePlusOneSeconds) {
  for (int time : {3, 4}) {
    Runtime rt;
    auto* r = GameObject::create("prop")->add<Pelmar::RotateSelf>();
    r->TimeUpdate(time);
    EXPECT_EQ(r->running, time > 3);
    EXPECT_FLOAT_EQ(r->addSpeed, 20.0f / 240);  // 20 degrees a second reached in 4 s of frames
  }
}

TEST(RotateSelf, TurnsAboutTheWorldOriginOrItselfWithTheSignOfClockwise) {
  Runtime rt;
  auto* o = GameObject::create("prop");
  o->transform()->setPosition({2, 0, 0});
  auto* r = o->add<Pelmar::RotateSelf>();
  r->running = true;
  r->addSpeed = 60;  // 60 degrees a second from the second frame on
  r->maxSpeed = 60;
  rt.frame(kFrame);  // speed 0 this frame, 60 after it
  rt.frame(kFrame);  // turns 1 degree about the origin
  EXPECT_NEAR(yaw(o), 1, 1e-3f);
  EXPECT_NEAR(o->transform()->position().z, -2 * std::sin(1 * kDeg2Rad), 1e-4f);
  r->aroundSelf = true;
  r->clockwise = false;
  const Vec3 before = o->transform()->position();
  rt.frame(kFrame);
  EXPECT_NEAR(yaw(o), 0, 1e-3f);
  EXPECT_NEAR(glm::length(o->transform()->position() - before), 0, 1e-5f);
}

TEST(FloatingStuff, BobsBetweenItsRestHeightAndTheTopAndSpins) {
  struct Case {
    float distance;
    float lowest, highest;  // bounds of y over the run
    bool bobs;
  };
  // At a distance of 0 the object starts at its top, and a leg up that is at its top waits
  // there: it stays put and only spins.
  const Case cases[] = {{0.5f, -0.1f, 0.6f, true}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Runtime rt;
    auto* o = GameObject::create("gold");
    auto* f = o->add<Pelmar::FloatingStuff>();
    f->Set(c.distance, 4, 90);
    float lo = 0, hi = 0;
    bool turnedDown = false, turnedUp = false;
    for (int i = 0; i < 600; ++i) {
      const bool wasUp = f->upDown;
      rt.frame(kFrame);
      const float y = o->transform()->localPosition().y;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
      turnedDown |= wasUp && !f->upDown;
      turnedUp |= !wasUp && f->upDown;
    }
    EXPECT_GE(lo, c.lowest - 1e-4f);
    EXPECT_LE(hi, c.highest + 1e-4f);
    EXPECT_EQ(turnedDown, c.bobs);
    EXPECT_EQ(turnedUp, c.bobs);
    // The frame that reaches the top turns back down at once, so the top itself is never shown.
    if (c.bobs) {
      EXPECT_GT(hi, c.distance - 0.05f);
    }
    EXPECT_EQ(f->oldY, 0);
    EXPECT_NEAR(yaw(o), 180, 0.05f);  // ten seconds at 90 degrees a second: two and a half turns
  }
}

TEST(RoataionYoYo, SwingsForEverAndDiesSilentlyWithItsObject) {
  Runtime rt;
  auto* o = GameObject::create("arm");
  o->add<RoataionYoYo>()->YoYo({0, 0, 40}, {0, 0, -40}, 0.25f);
  float lo = 0, hi = 0;
  for (int i = 0; i < 240; ++i) {  // four seconds: eight legs
    rt.frame(kFrame);
    const float z = std::fmod(o->transform()->localEulerAngles().z + 180, 360) - 180;
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
  EXPECT_NEAR(hi, 40, 1e-2f);
  EXPECT_NEAR(lo, -40, 1e-2f);
  EXPECT_EQ(tween::activeCount(), 1);
  destroy(o);
  rt.frame(kFrame);
  rt.frame(kFrame);
  EXPECT_EQ(tween::activeCount(), 0);
}

TEST(WheelAgentRotate, StandsStillWithoutAnAgent) {
  Runtime rt;
  auto* o = GameObject::create("wheel");
  o->add<WheelAgentRotate>();
  rt.frame(kFrame);
  EXPECT_EQ(o->transform()->localRotation(), Quat(1, 0, 0, 0));
}

TEST(RandomActiveChild, ActivatesOneChildAndLeavesTheOthers) {
  Random::setSeed(7);
  int picked[4] = {};
  for (int run = 0; run < 40; ++run) {
    Runtime rt;
    auto* o = GameObject::create("spawn");
    for (int i = 0; i < 4; ++i) GameObject::create("c", o->transform())->setActive(false);
    o->transform()->child(3)->gameObject()->setActive(true);  // already on: stays on
    o->add<RandomActiveChild>();
    rt.frame(kFrame);
    int active = 0;
    for (int i = 0; i < 3; ++i)
      if (o->transform()->child(size_t(i))->gameObject()->activeSelf()) {
        ++active;
        ++picked[i];
      }
    EXPECT_LE(active, 1);
    EXPECT_TRUE(o->transform()->child(3)->gameObject()->activeSelf());
  }
  for (int i = 0; i < 3; ++i) EXPECT_GT(picked[i], 0) << i;
}

}  // namespace
