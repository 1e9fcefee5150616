/*
 * Checks how a racer turns effort into stamina, force, speed, place and bike motion, by stepping a
 * real runtime in frames of 1/60 s. A Field holds the runtime and builds racers in it, and the
 * tests write the racer's state directly. AddForce changes stamina and force at once, using the
 * length of the last frame, so a frame has to run before it. Speed, place, crank rate and shake
 * show up in the frame that follows.
 */
#include "game/models/racer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/core.h"
#include "game/content/models.h"
#include "game/models/bike_ctr.h"
#include "game/screens/race/race_main_ctr.h"

namespace {

constexpr double kDt = 1.0 / 60;

// A started racer with a bike, on its own or in a director's list.
struct Field {
  engine::Runtime rt;
  RaceMainCtr* director = nullptr;
  Racer* add(float x) {
    auto* o = engine::GameObject::create("Racer");
    o->transform()->setPosition({x, 0, 0});
    auto* r = o->add<Racer>();
    r->_bikeCtr = models::buildBike(0, o->transform());
    r->InitRacer();
    if (director) director->racerList.push_back(r);
    return r;
  }
  // Must come before add(): a racer made while director is null is left out of the list that
  // places are counted from.
  void withDirector() { director = engine::GameObject::create("Director")->add<RaceMainCtr>(); }
};

}  // namespace

TEST(Racer, StaminaFollowsTheEffortBands) {
  struct Case {
    float effort;
    float startStamina;
    float perSecond;  // expected stamina change per second
  };
  // The rate moves in steps, not in proportion: 0.999 costs as much as full effort, and 0.6
  // already recovers while 0.6001 still drains. The recovering rows start at 3 so that the ceiling
  // of 6 cannot cut the gain of 1.6 / 60, about 0.027.
  const Case cases[] = {{1.0f, 6, -1}, {0.999f, 6, -1}, {0.6001f, 6, -0.6f}, {0.6f, 3, 1.6f}, {0.0f, 3, 1.6f}};
  for (const Case& c : cases) {
    Field f;
    Racer* r = f.add(0);
    f.rt.frame(kDt);
    r->_stamina = c.startStamina;
    r->AddForce(c.effort);
    EXPECT_NEAR(r->_stamina - c.startStamina, c.perSecond * engine::Time::deltaTime(), 1e-6) << "effort " << c.effort;
  }
}

TEST(Racer, RecoveryNeverPassesTheCeiling) {
  Field f;
  Racer* r = f.add(0);
  f.rt.frame(kDt);
  // One call adds about 0.027, so the first of the 30 would already reach 6.017 without the
  // ceiling.
  r->_stamina = 5.99f;
  for (int i = 0; i < 30; ++i) r->AddForce(0.2f);
  EXPECT_FLOAT_EQ(r->_stamina, 6);
}

TEST(Racer, FullEffortEmptiesStaminaInSixSecondsThenGivesATenthOfTheForce) {
  Field f;
  Racer* r = f.add(0);
  int frames = 0;
  // The frame limit ends the loop if stamina ever stops falling; at 1 per second the 6 should last
  // about 360 frames.
  while (r->_stamina > 0 && frames < 1000) {
    f.rt.frame(kDt);
    r->AddForce(1);
    ++frames;
  }
  EXPECT_NEAR(frames * kDt, 6.0, 2 * kDt);
  // Full force is 1500 times the effort. The call that empties stamina already gives the tenth,
  // 150, so the drain is applied before the force is worked out; 0.7 then gives 105 instead of
  // 1050.
  EXPECT_FLOAT_EQ(r->racerF, 150);
  f.rt.frame(kDt);
  r->AddForce(0.7f);
  EXPECT_FLOAT_EQ(r->racerF, 105);
  r->AddForce(0.6f);  // easing off refills stamina, so the force is whole again
  EXPECT_FLOAT_EQ(r->racerF, 900);
}

TEST(Racer, SpeedRespectsStartSignalMinimumAndStop) {
  Field f;
  Racer* r = f.add(0);
  for (int i = 0; i < 30; ++i) f.rt.frame(kDt);
  EXPECT_EQ(r->_speed, 0) << "no force before the start: no motion";
  r->ifGameStar = true;
  f.rt.frame(kDt);
  EXPECT_FLOAT_EQ(r->_speed, Racer::kMinRaceSpeed);
  EXPECT_GT(r->transform()->position().x, 0);
  r->ifStop = true;
  const float x = r->transform()->position().x;
  f.rt.frame(kDt);
  EXPECT_EQ(r->_speed, 0);
  EXPECT_EQ(r->transform()->position().x, x);
}

TEST(Racer, FullEffortApproachesTheSteadySpeed) {
  Field f;
  Racer* r = f.add(0);
  r->speedMultiplier = 1.2f;
  for (int i = 0; i < 60 * 5; ++i) {
    f.rt.frame(kDt);
    r->_stamina = 6;  // hold stamina so only the drag balance shows
    r->AddForce(1);
  }
  // The speed settles where 0.125 times its square equals 25 - 0.83 = 24.17, at about 13.9. The
  // multiplier leaves _speed alone and scales just the velocity, to about 16.7.
  EXPECT_NEAR(r->_speed, std::sqrt((25 - 50.0f / 60) / 0.125f), 0.05f);
  EXPECT_NEAR(r->_v.x, r->_speed * 1.2f, 1e-4);
}

TEST(Racer, PlacesShareTiesAndFreezeAtTheFinish) {
  Field f;
  f.withDirector();
  Racer* a = f.add(10);
  Racer* b = f.add(10);
  Racer* c = f.add(12);
  f.rt.frame(kDt);
  EXPECT_EQ(c->place, 1);
  EXPECT_EQ(a->place, 2);
  EXPECT_EQ(b->place, 2);
  a->FinishStop(2);
  EXPECT_FLOAT_EQ(a->airDrag, 15);
  b->transform()->setPosition({20, 0, 0});
  f.rt.frame(kDt);
  // Both b and c are now ahead of a, so a fresh count would make it third.
  EXPECT_EQ(a->place, 2) << "a finished racer keeps its place";
  EXPECT_EQ(b->place, 1);
}

TEST(Racer, CrankAndShakeFollowEffort) {
  struct Case {
    float effort;
    float stamina;
    float crank;
    float shake;
  };
  // In the last row the effort is full but stamina is gone: the crank drops to its no-effort rate
  // of 0.36 while the shake goes slightly above the 18 of a fresh rider.
  const Case cases[] = {{0, 6, 0.36f, 0}, {1, 6, 1.5f, 18}, {1, 0, 0.36f, 19.52f}};
  for (const Case& c : cases) {
    Field f;
    Racer* r = f.add(0);
    r->ifGameStar = true;
    f.rt.frame(kDt);
    r->_stamina = c.stamina;
    r->AddForce(c.effort);
    f.rt.frame(kDt);
    EXPECT_NEAR(r->_bikeCtr->bikeSpeed, c.crank, 1e-4) << c.effort << "/" << c.stamina;
    EXPECT_NEAR(r->_bikeCtr->shakeBikeStr, c.shake, 0.01) << c.effort << "/" << c.stamina;
  }
}

TEST(Racer, RoomBikeIdlesThenEasesInItsBaseCrankRate) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("RoomRacer");
  auto* r = o->add<Racer_room>();
  r->_bikeCtr = models::buildBike(1, o->transform());
  r->InitRacer();
  for (int i = 0; i < 60; ++i) rt.frame(kDt);
  EXPECT_NEAR(r->_bikeCtr->bikeSpeed, 0, 0.02f);
  // After 130 frames, about 2.2 s, the easing has ended exactly on 1, hence the strict comparison.
  for (int i = 0; i < 70; ++i) rt.frame(kDt);
  EXPECT_FLOAT_EQ(r->_bikeCtr->bikeSpeed, 1);
  EXPECT_EQ(o->transform()->position().x, 0) << "the room's bike never moves";
}
