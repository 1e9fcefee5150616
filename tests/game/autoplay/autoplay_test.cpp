#include "game/autoplay/autoplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../shell/shell_fixture.h"
#include "engine/core/report.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/boot/boot_scene.h"
#include "game/screens/garage/bike_shop.h"

namespace {

using HeadlessRun = ShellTest;

// The whole loop as a good player would play it, headless at 60 frames per second: it wins its
// races with bursts and rests, races on to level 3, buys the second bike, paints and races it.
TEST_F(HeadlessRun, AutoplayWinsToLevelThreeThenBuysPaintsAndRacesTheSecondBike) {
  registerGameScenes();
  rt_->loadSceneImmediate(0);
  AutoPlayer* player = startAutoplay(false);
  engine::Ref<AutoPlayer> ref = player;
  int frames = 0;
  while (!rt_->quitRequested() && frames < 60 * 400) {
    frame();
    ++frames;
  }
  ASSERT_TRUE(rt_->quitRequested()) << "stuck at: " << (ref ? ref->step() : "gone");
  EXPECT_EQ(rt_->loadedScenes(), (std::vector<int>{0, 1, 2, 1, 2, 1, 3, 1, 2, 1}));
  nlohmann::json report = engine::report::build();
  for (const auto& race : report["races"]) EXPECT_EQ(race["place"], 1) << race.dump();
  EXPECT_GE(report["save"]["nowLv"].get<int>(), 3);
  EXPECT_EQ(report["paintings"], nlohmann::json({"userBike1.png"}));
  EXPECT_EQ(report["owned"], "1100000");
  EXPECT_EQ(report["save"]["playerBikeID"], 1);
  EXPECT_GT(report["save"]["money"].get<int>(), 0);
  EXPECT_EQ(report["save"]["ifShowRaceBtn"], 1);
  engine::log::Capture capture;
  auto painting = Pelmar::Texture2DSaver::Get("userBike1");
  ASSERT_TRUE(painting) << (capture.lines().empty() ? "no warning" : capture.lines()[0].text);
  int painted = 0;
  for (auto p : painting->pixels32()) painted += p.a > 0;
  EXPECT_GT(painted, 1000);
}

}  // namespace

namespace {

// The garage part of the loop with a hostile save or a disk that refuses the painting: the
// player gives the step up, says so, and goes back to the room.
TEST_F(HeadlessRun, TheAutoplayLeavesTheGarageAfterEachFailure) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& dir)> prepare;
    const char* gaveUp;  // the start of the first note (nullptr: none)
  };
  auto save = [](int nowLv, int bike) {
    for (const char* key : {"money", "lv_sta", "lv_speed", "lv_income"}) engine::Prefs::setInt(key, 100);
    engine::Prefs::setInt("playerBikeID", bike);
    engine::Prefs::setString("bikeInfo", "1000000");
    engine::Prefs::setInt("nowLv", nowLv);
  };
  const Case cases[] = {
      {"the painting cannot be saved",
       [&](const std::filesystem::path& dir) {
         save(1, 0);
         std::ofstream(dir / "Texture2dSaved") << "a file where the folder should be";
       },
       "save the painting"},
      {"the stored bike is not owned", [&](const std::filesystem::path&) { save(1, 3); },
       "paint bike 3: it is not owned"},
      {"a negative level", [&](const std::filesystem::path&) { save(-4, 0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    relaunch();
    engine::Prefs::deleteAll();
    std::filesystem::remove_all(dir_ / "Texture2dSaved");
    c.prepare(dir_);
    registerGameScenes();
    rt_->loadSceneImmediate(0);
    AutoPlayer* player = startAutoplay(false);
    engine::Ref<AutoPlayer> ref = player;
    frame();
    frame();
    GameCtr::_self->GoBikeScene();
    int frames = 0;
    while (ref && std::string(ref->step()) != "room, to the race" && frames < 60 * 120) {
      frame();
      ++frames;
    }
    ASSERT_TRUE(ref);
    EXPECT_STREQ(ref->step(), "room, to the race") << "stuck in the garage";
    if (c.gaveUp) {
      ASSERT_FALSE(ref->gaveUp().empty());
      EXPECT_TRUE(ref->gaveUp()[0].starts_with(c.gaveUp)) << ref->gaveUp()[0];
      EXPECT_EQ(engine::report::build()["autoplay_gave_up"], nlohmann::json(ref->gaveUp()));
    } else {
      EXPECT_TRUE(ref->gaveUp().empty()) << ref->gaveUp()[0];
    }
  }
}

}  // namespace
