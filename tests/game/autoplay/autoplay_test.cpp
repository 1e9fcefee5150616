#include <gtest/gtest.h>

#include "engine/core/report.h"
#include "game/autoplay/autoplay.h"
#include "game/content/scenes.h"
#include "game/models/texture2d_saver.h"
#include "game/scenes/bike_shop.h"
#include "../shell/shell_fixture.h"

namespace {

using HeadlessRun = ShellTest;

// The whole loop as a player would play it, headless at 60 frames per second.
TEST_F(HeadlessRun, AutoplayGoesRoomRaceRoomGarageRoomRaceAndQuits) {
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
  EXPECT_EQ(rt_->loadedScenes(), (std::vector<int>{0, 1, 2, 1, 3, 1, 2, 1}));
  nlohmann::json report = engine::report::build();
  EXPECT_EQ(report["paintings"], nlohmann::json({"userBike0.png"}));
  EXPECT_EQ(report["owned"], "1000000");
  EXPECT_GT(report["save"]["money"].get<int>(), 0);
  EXPECT_EQ(report["save"]["ifShowRaceBtn"], 1);
  engine::log::Capture capture;
  auto painting = Pelmar::Texture2DSaver::Get("userBike0");
  ASSERT_TRUE(painting) << (capture.lines().empty() ? "no warning" : capture.lines()[0].text);
  int painted = 0;
  for (auto p : painting->pixels32()) painted += p.a > 0;
  EXPECT_GT(painted, 1000);
}

}  // namespace
