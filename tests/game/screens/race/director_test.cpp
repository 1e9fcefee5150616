#include <gtest/gtest.h>

#include <vector>

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "game/models/racer.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_cam_ctr.h"
#include "game/screens/race/race_hash.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_results.h"
#include "game/screens/race/race_scene.h"

namespace {
constexpr double kDt = 1.0 / 60;

struct RaceRun {
  engine::Runtime rt;
  explicit RaceRun(uint64_t seed) {
    engine::log::setStderrEnabled(false);
    engine::Random::setSeed(seed);
    rt.registerScene(2, {"race", buildRaceScene});
    rt.loadSceneImmediate(2);
  }
  RaceMainCtr& director() { return *RaceMainCtr::_self.get(); }
  Racer& player() { return *director().racerList.at(2).get(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(kDt);
  }
};

// Taps every `period` frames from GO, resting while stamina refills, until the results show;
// returns the per-frame hashes.
std::vector<uint32_t> playRace(uint64_t seed, int period, int maxFrames = 60 * 120) {
  RaceRun run(seed);
  std::vector<uint32_t> hashes;
  PlayerCtr& player = *run.director()._playerCtr.get();
  bool resting = false;
  for (int frame = 0; frame < maxFrames && !run.director().resultsShown(); ++frame) {
    const float stamina = run.director().started() ? run.player()._stamina : 6;
    resting = resting ? stamina < 4 : stamina < 1;
    if (run.director().started() && !resting && frame % period == 0) player.Press();
    if (run.director().started() && frame % period == 3) player.Release();
    run.rt.frame(kDt);
    hashes.push_back(raceStateHash(&run.director()));
  }
  if (maxFrames == 60 * 120) {
    EXPECT_TRUE(run.director().resultsShown()) << "player at x " << run.player().transform()->position().x << " speed "
                                               << run.player()._speed << " effort " << player._f;
  }
  return hashes;
}
}  // namespace

TEST(RaceDirector, FieldIsBuiltByLaneBeforeTheFirstFrame) {
  RaceRun run(7);
  run.frames(1);
  RaceMainCtr& d = run.director();
  ASSERT_EQ(d.racerList.size(), 4u);
  for (int lane = 0; lane < 4; ++lane)
    EXPECT_FLOAT_EQ(d.racerList[size_t(lane)]->transform()->position().z, -1.5f + float(lane));
  EXPECT_EQ(d.racerList[2].get(), d._playerCtr->_racer.get());
  EXPECT_FLOAT_EQ(d.trackLength, 350);
  EXPECT_EQ(d.tracks, 4);
}

TEST(RaceDirector, GoArrivesAfterTheCountdownAndNobodyMovesBefore) {
  RaceRun run(3);
  UI_CountDownCtr& countdown = *run.director().countDownUI.get();
  std::vector<std::pair<double, std::string>> texts;
  double goAt = -1;
  for (int i = 0; i < 60 * 7; ++i) {
    run.rt.frame(kDt);
    if (texts.empty() || texts.back().second != countdown.text())
      texts.push_back({engine::Time::time(), countdown.text()});
    if (goAt < 0 && run.director().started()) goAt = engine::Time::time();
    if (goAt < 0) {
      for (auto& r : run.director().racerList) ASSERT_EQ(r->transform()->position().x, 0);
    }
  }
  ASSERT_GE(texts.size(), 5u);
  const std::pair<double, const char*> expected[] = {{2, "3"}, {3, "2"}, {4, "1"}, {5, "GO"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i + 1].second, expected[i].second);
    EXPECT_NEAR(texts[i + 1].first, expected[i].first, 2 * kDt);
  }
  EXPECT_NEAR(goAt, 5.25, 4 * kDt);
}

// At 1/60 s every timed step lands in the first frame whose time reaches it: GO after 2 s of
// wait, three 1 s counts and the 0.25 s zoom (315 frames from the scene's first frame), the
// results 3 s of slow motion and 1 s of curtain (240 frames) after the crossing frame.
TEST(RaceDirector, TimedStepsLandOnTheirFrames) {
  RaceRun run(5);
  run.frames(1);  // the scene's first frame: the countdown starts
  int frame = 0;
  while (!run.director().started() && frame < 400) run.frames(1), ++frame;
  EXPECT_EQ(frame, 315);
  Racer& player = run.player();
  player.transform()->setPosition({351, 0, player.transform()->position().z});
  run.frames(1);
  ASSERT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
  int after = 0;
  while (!run.director().resultsShown() && after < 400) run.frames(1), ++after;
  EXPECT_EQ(after, 240);
}

// "racers": every lane at the player's finish (the player finished, with the place it keeps)
// and at exit, as the report prints them.
TEST(RaceDirector, ReportShowsTheFieldAtTheFinishAndAtExit) {
  race_results::clear();
  RaceRun run(5);
  run.frames(60 * 7);
  Racer& player = run.player();
  player.transform()->setPosition({351, 0, player.transform()->position().z});
  run.frames(2);
  run.frames(60);
  const nlohmann::json racers = engine::report::build().at("racers");
  ASSERT_EQ(racers.at("finish").size(), 4u);
  ASSERT_EQ(racers.at("exit").size(), 4u);
  for (int lane = 0; lane < 4; ++lane) {
    const nlohmann::json& f = racers["finish"][size_t(lane)];
    EXPECT_EQ(f.at("lane"), lane);
    EXPECT_EQ(f.at("finished"), lane == 2);
    for (const char* key : {"x", "speed", "stamina", "place"}) EXPECT_TRUE(f.contains(key)) << key;
  }
  EXPECT_EQ(racers["finish"][2]["place"], run.director().playerPlace);
  EXPECT_LT(racers["finish"][2]["x"].get<float>(), racers["exit"][2]["x"].get<float>()) << "the player rolls on";
  EXPECT_EQ(racers["exit"][2]["x"].get<float>(), player.transform()->position().x);
}

TEST(RaceDirector, FinishRunsThreeRealSecondsOfSlowMotion) {
  RaceRun run(5);
  run.frames(60 * 6);
  Racer& player = run.player();
  player.transform()->setPosition({351, 0, player.transform()->position().z});
  run.frames(1);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.2f);
  EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.004f);
  for (auto& r : run.director().racerList) EXPECT_FALSE(r->ifGameStar);
  const double realStart = engine::Time::unscaledTime();
  while (engine::Time::timeScale() != 1 && engine::Time::unscaledTime() - realStart < 10) run.frames(1);
  EXPECT_NEAR(engine::Time::unscaledTime() - realStart, 3.0, 2 * kDt);
  EXPECT_FLOAT_EQ(engine::Time::fixedDeltaTime(), 0.02f);
  run.frames(61);
  EXPECT_TRUE(run.director().resultsShown());
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(run.director().racerList[i]->gameObject()->activeSelf(), i == 2) << "only the player stays";
  EXPECT_TRUE(player.ifStop);
}

TEST(RaceDirector, SameSeedAndTapsGiveTheSameRace) {
  race_results::clear();
  const std::vector<uint32_t> a = playRace(42, 9);
  const std::vector<uint32_t> b = playRace(42, 9);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  const std::vector<uint32_t> other = playRace(43, 9, 60 * 8);
  EXPECT_NE(std::vector<uint32_t>(a.begin(), a.begin() + long(other.size())), other)
      << "another seed gives another field";
  ASSERT_EQ(race_results::all().size(), 2u);
  const auto& r = race_results::all()[0];
  EXPECT_GE(r.place, 1);
  EXPECT_LE(r.place, 4);
  EXPECT_GT(r.raceSeconds, 20);
  nlohmann::json report = engine::report::build();
  ASSERT_TRUE(report.contains("races"));
  EXPECT_EQ(report["races"].size(), 2u);
  EXPECT_EQ(report["races"][0]["place"], r.place);
}

TEST(RaceDirector, CameraKickReturnsToWhereItWas) {
  engine::Runtime rt;
  auto* camera = engine::GameObject::create("Main Camera");
  camera->transform()->setLocalPosition({1, 2, 3});
  auto* cam = engine::GameObject::create("Cam")->add<RaceCamCtr>();
  cam->mainCam = camera->transform();
  cam->Kick({0, 0, -0.5f}, 0.12f, 0.36f);
  rt.frame(0.06);
  EXPECT_FLOAT_EQ(camera->transform()->localPosition().z, 3) << "nothing before the delay";
  rt.frame(0.07);
  EXPECT_NEAR(camera->transform()->localPosition().z, 2.5f, 1e-4);
  for (int i = 0; i < 30; ++i) rt.frame(kDt);
  EXPECT_FLOAT_EQ(camera->transform()->localPosition().z, 3);
}
