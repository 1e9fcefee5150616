#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/animation/animator.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/racer.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_scene.h"
#include "game/screens/race/race_ui.h"
#include "game/screens/race/race_watch.h"
#include "game/screens/race/racer_creator.h"
#include "game/shell/game_ctr.h"

namespace {
constexpr double kDt = 1.0 / 60;

// A run with the game controller: boot (controller), an empty room, and the race.
struct GameRun {
  engine::Runtime rt;
  GameCtr* game = nullptr;
  explicit GameRun(int bikeID = 0) {
    engine::log::setStderrEnabled(false);
    const auto dir = std::filesystem::temp_directory_path() / ("crankset-race-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    engine::files::setDataDir(dir);
    rt.registerScene(0, {"boot", [this] {
                           engine::Runtime::ActivationBatch batch;
                           auto* o = engine::GameObject::create("GameCtr");
                           auto* info = o->add<BikeInfo>();
                           game = o->add<GameCtr>();
                           game->bikeInfo = info;
                         }});
    rt.registerScene(1, {"room", [] {}});
    rt.registerScene(2, {"race", buildRaceScene});
    rt.loadSceneImmediate(0);
    for (int i = 0; i < 3; ++i) rt.frame(kDt);
    game->playerBikeID = bikeID;
    rt.loadSceneImmediate(2);
  }
  RaceMainCtr& director() { return *RaceMainCtr::_self.get(); }
};
}  // namespace

TEST(TrackAndField, SegmentsUpToTheFinish) {
  const std::pair<float, size_t> cases[] = {{350, 35}, {0, 0}, {5, 1}, {10, 1}, {10.5f, 2}};
  for (auto [length, segments] : cases) {
    engine::Runtime rt;
    auto* o = engine::GameObject::create("Map");
    auto* map = o->add<MapCtr>();
    map->mapMid = engine::GameObject::create("mapMid", o->transform());
    map->mapEnd = engine::GameObject::create("mapEnd", o->transform());
    map->CreateMap(length);
    map->CreateMap(length);  // a second build replaces the first
    EXPECT_EQ(map->tempMap.size(), segments) << length;
    EXPECT_EQ(o->transform()->childCount(), segments + 2) << length;
    if (!map->tempMap.empty()) {
      EXPECT_FLOAT_EQ(map->tempMap.back()->transform()->localPosition().x, 10.0f * float(segments - 1));
    }
    EXPECT_FLOAT_EQ(map->mapEnd->transform()->localPosition().x, length);
    EXPECT_FALSE(map->mapMid->activeSelf());
  }
}

TEST(TrackAndField, RandomPicksCycleWithoutRepeats) {
  engine::Runtime rt;
  engine::Random::setSeed(9);
  std::vector<int> record;
  std::set<int> firstCycle;
  for (int i = 0; i < 3; ++i) firstCycle.insert(RacerCreator::GetRandomIndexWithoutRepeat(record, 3));
  EXPECT_EQ(firstCycle.size(), 3u);
  const int next = RacerCreator::GetRandomIndexWithoutRepeat(record, 3);
  EXPECT_EQ(record.size(), 1u) << "a full record starts a new cycle";
  EXPECT_EQ(record[0], next);
}

TEST(TrackAndField, DifficultiesGiveTheirSpeedMultipliers) {
  engine::Runtime rt;
  for (int i = 0; i < 50; ++i) {
    const float slow = RacerCreator::SpeedMultiplierFor(0), fast = RacerCreator::SpeedMultiplierFor(2);
    EXPECT_GE(slow, 0.92f);
    EXPECT_LE(slow, 0.96f);
    EXPECT_GE(fast, 1.16f);
    EXPECT_LE(fast, 1.2f);
  }
  EXPECT_EQ(RacerCreator::SpeedMultiplierFor(1), 1);
  EXPECT_EQ(RacerCreator::SpeedMultiplierFor(5), 1);
  for (const auto& row : RacerCreator::kDifficulty)
    for (int v : row) EXPECT_TRUE(v >= 0 && v <= 2);
}

TEST(TrackAndField, StoredBikeOutsideTheCatalogueRacesBikeZero) {
  for (int stored : {7, -1, 3}) {
    GameRun run(stored);
    run.rt.frame(kDt);
    Racer& player = *run.director().racerList.at(2).get();
    const int expected = stored == 3 ? 3 : 0;
    EXPECT_EQ(player._bikeCtr->gameObject()->name(), "Bike" + std::to_string(expected) + "(Clone)") << stored;
    EXPECT_EQ(run.game->playerBikeID, stored) << "the stored value is left alone";
    EXPECT_EQ(player._characterCtr->gameObject()->transform()->localPosition(), engine::Vec3(0));
  }
}

TEST(RacePrize, AWinLevelsUpAndThePrizeIsPaidOnceOnTheButton) {
  GameRun run;
  RaceMainCtr& d = run.director();
  while (!d.started()) run.rt.frame(kDt);
  run.game->winMoney = 100;
  run.game->lv_income = 110;
  const int32_t level = run.game->nowLv, money = run.game->money;
  Racer& player = *d.racerList[2].get();
  player.transform()->setPosition({351, 0, 0.5f});
  while (!d.resultsShown()) run.rt.frame(kDt);
  EXPECT_EQ(d.playerPlace, 1);
  EXPECT_EQ(run.game->nowLv, level + 1);
  EXPECT_EQ(engine::Prefs::getString("recentPlaces"), "1") << "the place joins the record of recent races";
  UI_GameEndCtr& end = *d.gameEndUI.get();
  EXPECT_EQ(end.reward, 550);
  EXPECT_EQ(end.moneyText(), "550");
  EXPECT_EQ(end.topText(), "<size=-30>Great!</size>\n1st");
  EXPECT_EQ(d._playerCtr->posedState(), "Cheering");
  auto* animator = player._characterCtr->gameObject()->component<engine::Animator>();
  ASSERT_TRUE(animator);
  EXPECT_TRUE(animator->enabled());
  run.rt.frame(kDt);
  EXPECT_TRUE(animator->currentStateInfo(0).isName("Cheering"));
  for (auto* body : player.gameObject()->componentsInChildren<engine::physics::Rigidbody>(true))
    EXPECT_TRUE(body->isKinematic());
  EXPECT_TRUE(player.ifStop);
  EXPECT_EQ(run.game->money, money) << "nothing is paid before the tap";
  end.OnEndBtn();
  end.OnEndBtn();
  EXPECT_EQ(run.game->money, money + 550);
  for (int i = 0; i < 70; ++i) run.rt.frame(kDt);
  EXPECT_EQ(run.rt.activeSceneIndex(), 1) << "back to the room";
  EXPECT_TRUE(RaceMainCtr::_self.empty());
}

TEST(RacePrize, ALaterPlaceKeepsTheLevel) {
  GameRun run;
  RaceMainCtr& d = run.director();
  while (!d.started()) run.rt.frame(kDt);
  run.game->winMoney = 100;
  const int32_t level = run.game->nowLv;
  for (int lane : {0, 1, 3}) d.racerList[size_t(lane)]->transform()->setPosition({340, 0, -1.5f + float(lane)});
  d.racerList[2]->transform()->setPosition({339, 0, 0.5f});
  while (!d.resultsShown()) run.rt.frame(kDt);
  EXPECT_EQ(d.playerPlace, 4);
  EXPECT_EQ(run.game->nowLv, level);
  EXPECT_EQ(engine::Prefs::getString("recentPlaces"), "4");
  EXPECT_EQ(d.gameEndUI->reward, 100);
  EXPECT_EQ(d._playerCtr->posedState(), "Defeat");
}

// A player left behind sees the leader in the corner picture, and a rival's finish as a cut-away.
TEST(RaceWatchTest, ThePictureShowsTheLeaderOfAPlayerLeftBehindAndCutsToAFinish) {
  GameRun run;
  RaceMainCtr& d = run.director();
  while (!d.started()) run.rt.frame(kDt);
  RaceWatch& watch = *d.watch.get();
  auto place = [&](int lane, float x) {
    d.racerList[size_t(lane)]->transform()->setPosition({x, 0, float(lane) - 1.5f});
  };
  place(2, 50);
  for (int lane : {0, 1, 3}) place(lane, 55);
  run.rt.frame(kDt);
  EXPECT_FALSE(watch.showing()) << "the rivals are in the frame";
  EXPECT_FALSE(watch.camera->enabled());

  place(1, 120);
  run.rt.frame(kDt);
  ASSERT_TRUE(watch.showing());
  EXPECT_EQ(watch.watchedLane(), 1);
  EXPECT_TRUE(watch.camera->enabled());
  EXPECT_TRUE(watch.frame->activeSelf());
  EXPECT_NEAR(watch.camera->transform()->position().x, 120 + watch.cameraOffset.x, 1);
  EXPECT_EQ(watch.caption->text(), RaceWatch::GapText(70)) << watch.caption->text();

  place(0, 200);  // a new leader takes the picture
  run.rt.frame(kDt);
  EXPECT_EQ(watch.watchedLane(), 0);
  place(1, 349.9f);  // lane 1 crosses the line: the picture cuts to it at the finish
  for (int i = 0; i < 10; ++i) run.rt.frame(kDt);
  EXPECT_EQ(watch.watchedLane(), 1);
  EXPECT_EQ(watch.caption->text(), RaceWatch::kFinishedText);
  for (int i = 0; i < int(watch.finishCutSeconds * 60) + 5; ++i) run.rt.frame(kDt);
  EXPECT_EQ(watch.watchedLane(), 0) << "back to the leader still riding";

  place(2, d.racerList[0]->transform()->position().x);  // the player catches up: the picture goes
  run.rt.frame(kDt);
  EXPECT_FALSE(watch.showing());
  EXPECT_FALSE(watch.camera->enabled());
}

// SKIP comes once every rival has finished and runs the same race faster: the place, the prize and
// the level are those of the race ridden out at normal speed.
TEST(RaceWatchTest, SkipFastForwardsToTheSameFinishPlaceAndPrize) {
  struct Outcome {
    int place, prize, level, frames;
    float playerX;
  };
  auto ride = [](bool skip) {
    GameRun run;
    RaceMainCtr& d = run.director();
    while (!d.started()) run.rt.frame(kDt);
    run.game->winMoney = 100;
    run.game->lv_income = 120;
    RaceWatch& watch = *d.watch.get();
    for (int lane : {0, 1, 3}) d.racerList[size_t(lane)]->transform()->setPosition({349, 0, float(lane) - 1.5f});
    d.racerList[2]->transform()->setPosition({280, 0, 0.5f});
    run.rt.frame(kDt);
    EXPECT_FALSE(watch.skipButton->activeSelf()) << "rivals still riding";
    watch.Skip();
    EXPECT_FALSE(d.fastForwarding()) << "no skip before every rival has finished";
    int frames = 0;
    while (!watch.canSkip()) run.rt.frame(kDt);
    run.rt.frame(kDt);
    EXPECT_TRUE(watch.skipButton->activeSelf());
    if (skip) {
      watch.skipButton->component<engine::ui::Button>()->onClick.invoke();
      EXPECT_TRUE(d.fastForwarding());
      EXPECT_EQ(engine::Time::timeScale(), RaceMainCtr::kSkipScale);
      run.rt.frame(kDt);
      EXPECT_FALSE(watch.skipButton->activeSelf()) << "one skip";
    }
    while (!d.resultsShown()) {
      run.rt.frame(kDt);
      ++frames;
    }
    EXPECT_EQ(engine::Time::timeScale(), 1) << "normal speed on the results";
    return Outcome{d.playerPlace, d.gameEndUI->reward, run.game->nowLv, frames,
                   d.racerList[2]->transform()->position().x};
  };
  const Outcome normal = ride(false), skipped = ride(true);
  EXPECT_EQ(normal.place, 4);
  EXPECT_EQ(skipped.place, normal.place);
  EXPECT_EQ(skipped.prize, normal.prize);
  EXPECT_EQ(normal.prize, 120);  // 100 x 1 for the last place x 120 / 100
  EXPECT_EQ(skipped.level, normal.level);
  EXPECT_LT(skipped.frames * 2, normal.frames) << "the ride to the line went by faster";
}
