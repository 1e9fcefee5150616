#include <gtest/gtest.h>

#include "../../button_press.h"
#include "engine/core/core.h"
#include "game/models/racer.h"
#include "game/screens/race/ai_racer_ctr.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_main_ctr.h"

namespace {
constexpr double kDt = 1.0 / 60;

struct AiRig {
  engine::Runtime rt;
  RaceMainCtr* director = engine::GameObject::create("Director")->add<RaceMainCtr>();
  Racer* racer = nullptr;
  AIRacerCtr* ai = nullptr;
  AiRig() {
    auto* o = engine::GameObject::create("Racer0");
    racer = o->add<Racer>();
    racer->InitRacer();
    ai = o->add<AIRacerCtr>();
    ai->racer = racer;
    director->racerList.push_back(racer);
  }
};
}  // namespace

TEST(AIRacer, StrategyBoundaries) {
  const std::pair<float, int> cases[] = {{0, 0}, {0.3299f, 0}, {0.33f, 1}, {0.6599f, 1}, {0.66f, 2}, {1, 2}};
  for (auto [u, strategy] : cases) EXPECT_EQ(AIRacerCtr::StrategyFor(u), strategy) << u;
  EXPECT_FLOAT_EQ(AIRacerCtr::MaxFFor(0, 1), 0.8f);
  EXPECT_FLOAT_EQ(AIRacerCtr::MaxFFor(2, 1), 1.6f);
  EXPECT_FLOAT_EQ(AIRacerCtr::MaxFFor(7, 1.25f), 1.25f);
}

TEST(AIRacer, IdleBeforeTheSignalThenWholeSecondTimers) {
  AiRig rig;
  rig.ai->_f = 1;
  for (int i = 0; i < 30; ++i) rig.rt.frame(kDt);
  EXPECT_EQ(rig.racer->fPercent, 0) << "no AddForce before the start signal";
  EXPECT_EQ(rig.ai->strategy(), -1);
  rig.ai->ifGameStart = true;
  for (int i = 0; i < 600; ++i) {
    rig.rt.frame(kDt);
    if (i == 0) {
      EXPECT_NE(rig.ai->strategy(), -1) << "first strategy on the first frame";
    }
    const float gap = rig.ai->strategyTimeGap;
    EXPECT_GE(gap, -1e-6f);
    EXPECT_LE(gap, 2.0f);
  }
}

TEST(AIRacer, PushTakesOverFromThePump) {
  AiRig rig;
  rig.ai->ifGameStart = true;
  rig.ai->strategyTimeGap = 100;  // keep the random changes out of the way
  rig.ai->ChangeStrategyWith(0.5f);
  float peak = 0, trough = 1;
  for (int i = 0; i < 60; ++i) {
    rig.rt.frame(kDt);
    if (i > 15) {
      peak = std::max(peak, rig.ai->_f);
      trough = std::min(trough, rig.ai->_f);
    }
  }
  EXPECT_GT(peak, 0.95f);
  EXPECT_LT(trough, 0.05f) << "the pump swings between 0 and 1";
  rig.ai->ChangeStrategyWith(0.9f);
  const float from = rig.ai->_f;
  for (int i = 0; i < 30; ++i) rig.rt.frame(kDt);
  EXPECT_FLOAT_EQ(rig.ai->_f, 1) << "push reaches 1 in 0.5 s from " << from;
  for (int i = 0; i < 30; ++i) rig.rt.frame(kDt);
  EXPECT_FLOAT_EQ(rig.ai->_f, 1) << "and stays there: the pump is gone";
}

TEST(AIRacer, CrossingTheLineGivesOneZeroForceAndStops) {
  AiRig rig;
  rig.ai->finishX = 5;
  rig.ai->ifGameStart = true;
  rig.racer->ifGameStar = true;
  rig.racer->transform()->setPosition({4.99f, 0, 0});
  for (int i = 0; i < 10; ++i) rig.rt.frame(kDt);
  EXPECT_TRUE(rig.ai->ifFinished);
  EXPECT_TRUE(rig.racer->ifFinished);
  EXPECT_EQ(rig.racer->fPercent, 0);
  EXPECT_GE(rig.racer->airDrag, 7.5f * 1.5f);
  EXPECT_LE(rig.racer->airDrag, 7.5f * 2.0f);
}

TEST(PlayerPedalling, RampHoldReleaseAndRepress) {
  // Times relative to a press at t = 10 (0 means "never" in the record).
  float release = 0;
  struct Case {
    float t, pressTime, releaseTime;
    bool pressing;
    float lastF, effort;
  };
  const Case cases[] = {
      {10.00f, 10, 0, true, 0, 0},                // ramp starts at 0
      {10.08f, 10, 0, true, 0, 0.5f},             // halfway up
      {10.20f, 10, 0, true, 1, 1},                // held: full
      {10.10f, 10, 10.05f, false, 0.6f, 0.625f},  // released early: still ramping
      {10.66f, 10, 10.16f, false, 1, 0.5f},       // fading from the end of the ramp
      {11.20f, 10, 10.16f, false, 0, 0},          // faded out
      {12.00f, 12, 11.7f, true, 0.7f, 0.7f},      // a new press never dips below the fade
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PlayerCtr::EffortAt(c.t, c.pressTime, c.releaseTime, c.pressing, c.lastF, release), c.effort, 1e-4)
        << "t " << c.t;
}

TEST(PlayerPedalling, HeldFromBeforeGoRampsFromTheSignal) {
  engine::Runtime rt;
  auto* director = engine::GameObject::create("Director")->add<RaceMainCtr>();
  auto* o = engine::GameObject::create("Player");
  auto* racer = o->add<Racer>();
  racer->InitRacer();
  auto* player = o->add<PlayerCtr>();
  player->_racer = racer;
  director->racerList.push_back(racer);
  rt.frame(kDt);
  player->Press();
  for (int i = 0; i < 20; ++i) rt.frame(kDt);
  EXPECT_EQ(player->_f, 0) << "no effort before the signal";
  EXPECT_EQ(racer->fPercent, 0);
  player->ifGameStart = true;
  rt.frame(kDt);
  EXPECT_LT(player->_f, 0.2f) << "the held press ramps from the signal";
  for (int i = 0; i < 12; ++i) rt.frame(kDt);
  EXPECT_FLOAT_EQ(player->_f, 1);
}

TEST(PlayerPedalling, EffortMovesTheRacerInTheFrameItIsRead) {
  // The race scene adds the racer before its controller; the declared step order, not that,
  // puts the controller first, so the effort read in a frame drives that frame's speed.
  for (bool racerFirst : {true, false}) {
    SCOPED_TRACE(racerFirst ? "racer added first" : "controller added first");
    engine::Runtime rt;
    auto* director = engine::GameObject::create("Director")->add<RaceMainCtr>();
    auto* o = engine::GameObject::create("Player");
    Racer* racer = racerFirst ? o->add<Racer>() : nullptr;
    auto* player = o->add<PlayerCtr>();
    if (!racer) racer = o->add<Racer>();
    racer->InitRacer();
    player->_racer = racer;
    director->racerList.push_back(racer);
    player->ifGameStart = true;
    rt.frame(kDt);
    player->Press();
    int effortFrame = -1, speedFrame = -1;
    for (int i = 0; i < 10 && speedFrame < 0; ++i) {
      rt.frame(kDt);
      if (effortFrame < 0 && player->_f > 0) effortFrame = i;
      if (racer->_speed > 0) speedFrame = i;
    }
    EXPECT_GE(effortFrame, 0);
    EXPECT_EQ(speedFrame, effortFrame);
  }
}

TEST(PlayerPedalling, FinishRecordsThePlaceOnce) {
  engine::Runtime rt;
  auto* director = engine::GameObject::create("Director")->add<RaceMainCtr>();
  auto* ahead = engine::GameObject::create("Ahead")->add<Racer>();
  ahead->transform()->setPosition({400, 0, 0});
  auto* o = engine::GameObject::create("Player");
  auto* racer = o->add<Racer>();
  racer->InitRacer();
  auto* player = o->add<PlayerCtr>();
  player->_racer = racer;
  director->racerList = {ahead, racer};
  director->_playerCtr = player;
  rt.frame(kDt);
  o->transform()->setPosition({350.5f, 0, 0});
  rt.frame(kDt);
  EXPECT_EQ(director->playerPlace, 2);
  EXPECT_TRUE(racer->ifFinished);
  EXPECT_FLOAT_EQ(racer->airDrag, 7.5f * 1.2f);
  ahead->transform()->setPosition({0, 0, 0});
  rt.frame(kDt);
  EXPECT_EQ(director->playerPlace, 2);
  EXPECT_FLOAT_EQ(racer->airDrag, 7.5f * 1.2f) << "the drag is raised once";
  engine::Time::setTimeScale(1);
}

TEST(PlayerPedalling, PoseByPlace) {
  const std::pair<int, const char*> cases[] = {{1, "Cheering"}, {2, "Thankful"}, {3, "HappyIdle"},
                                               {4, "Defeat"},   {5, "Defeat"},   {0, "Defeat"}};
  for (auto [place, pose] : cases) EXPECT_STREQ(PlayerCtr::PoseFor(place), pose);
}

// A touch that begins on a button is the button's: not its press, its hold, a slide onto the
// road nor its release (which would start the one-second fade) drives the racer.
TEST(PlayerPedalling, ATouchThatBeginsOnAButtonNeverPedals) {
  using Kind = engine::input::Event::Kind;
  using gametest::ButtonOnScreen;
  engine::Runtime rt;
  ButtonOnScreen screen;
  auto* director = engine::GameObject::create("Director")->add<RaceMainCtr>();
  auto* o = engine::GameObject::create("Player");
  auto* racer = o->add<Racer>();
  racer->InitRacer();
  auto* player = o->add<PlayerCtr>();
  player->_racer = racer;
  player->ifGameStart = true;
  director->racerList.push_back(racer);
  rt.frame(kDt);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      rt.frame(kDt);
      ASSERT_EQ(player->_f, 0) << "frame " << i;
      ASSERT_EQ(racer->fPercent, 0) << "frame " << i;
    }
  };
  ButtonOnScreen::queue(Kind::PointerDown, ButtonOnScreen::kOnButton);
  frames(20);
  ButtonOnScreen::queue(Kind::PointerMove, ButtonOnScreen::kFloor);
  frames(5);
  ButtonOnScreen::queue(Kind::PointerUp, ButtonOnScreen::kFloor);
  frames(90);
  // The same touch on the road pedals.
  ButtonOnScreen::queue(Kind::PointerDown, ButtonOnScreen::kFloor);
  for (int i = 0; i < 12; ++i) rt.frame(kDt);
  EXPECT_FLOAT_EQ(player->_f, 1);
  ButtonOnScreen::queue(Kind::PointerUp, ButtonOnScreen::kFloor);
  rt.frame(kDt);
  rt.frame(kDt);
  EXPECT_GT(player->_f, 0.5f) << "a release on the road starts the fade";
}
