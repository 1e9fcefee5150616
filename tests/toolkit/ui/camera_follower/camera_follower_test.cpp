/*
 * Drives the camera components with frames of chosen length and checks the pivot, the virtual
 * camera, the toggles and the stored preference. The fixture holds one engine run and a preference
 * file in its own folder; restart() replaces the run but keeps the file, which is how saved
 * choices are tested. Components get their fields after add() and before the first frame, because
 * they read their references when they start on that frame.
 */
#include "toolkit/ui/camera_follower/camera_follower.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/render/virtual_camera.h"
#include "engine/ui/ui.h"

using namespace engine;
using Pelmar::CameraFollowerCenter;
using Pelmar::CloseShotCamera;

namespace {

class FollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = files::dataDir() / ("follower-test-" + newGuid());
    std::filesystem::create_directories(dir);
    restart();
  }
  // A fresh run on the same preference store, with the centre and the player.
  void restart() {
    // Objects belong to the run, so pointers from before a restart are dead. That is why centre
    // and player are created again here, and why tests must ask for a new follower.
    rt.reset();
    rt.emplace();
    ASSERT_TRUE(Prefs::open(dir / "prefs.sqlite"));
    center = GameObject::create("center")->transform();
    player = GameObject::create("player")->transform();
    player->setPosition({8, 3, 4});
  }
  void TearDown() override {
    // The run ends before its folder is deleted. The error_code overload keeps a failed deletion
    // from throwing out of the teardown.
    rt.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  CameraFollowerCenter* follower(bool sceneOnlyPlayer = false) {
    auto* f = GameObject::create("pivot")->add<CameraFollowerCenter>();
    // Plays the part of a player-only choice made in the scene, so it has to come before the first
    // frame, when the saved choice is applied.
    if (sceneOnlyPlayer) f->CacheOnlyPlayer();
    f->center = center;
    f->player = player;
    return f;
  }
  std::optional<Runtime> rt;
  std::filesystem::path dir;
  Transform* center = nullptr;
  Transform* player = nullptr;
};

TEST_F(FollowerTest, ThePivotClosesInBySmoothTimesTheFrameTimeOnTheGround) {
  auto* f = follower();
  auto* rig = GameObject::create("rig")->add<VirtualCamera>();
  f->myCamera = rig;
  rt->frame(1.0 / 60);  // start: the rig follows and looks at the pivot
  EXPECT_EQ(rig->follow.get(), f->transform());
  EXPECT_EQ(rig->lookAt.get(), f->transform());

  // Midpoint of centre (0, 0, 0) and player (8, 3, 4) is (4, 2); k = 30 / 60 = 0.5 from where
  // the first frame left it.
  f->transform()->setPosition({0, 0, 0});
  rt->frame(1.0 / 60);
  EXPECT_NEAR(f->transform()->position().x, 2, 1e-4f);
  EXPECT_NEAR(f->transform()->position().z, 1, 1e-4f);
  EXPECT_EQ(f->transform()->position().y, 0);
  // From x = 2 an unclamped 1.5 would overshoot to 2 + 2 * 1.5 = 5.
  rt->frame(1.0 / 20);  // k = 1.5, clamped: on the target
  EXPECT_NEAR(f->transform()->position().x, 4, 1e-4f);

  struct Case {
    const char* what;
    std::function<void()> set;
    Vec3 goal;
  };
  auto* temp = GameObject::create("temp")->transform();
  temp->setPosition({-5, 9, -5});
  // The cases build on one another: player-only stays on throughout, so the second shows that
  // temporary outranks it, and the third falls back to the centre although it is still on. The
  // goals have y = 0 even where the target stands at 3 or 9, as the pivot keeps its height.
  const Case cases[] = {
      {"only player", [&] { f->OnlyPlayer(true); }, {8, 0, 4}},
      {"temporary wins", [&] { f->temporary = temp; }, {-5, 0, -5}},
      {"no player: centre", [&] { f->temporary = nullptr, f->player = nullptr; }, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    c.set();
    // At 1/20 s the factor is clamped to 1, so a single frame reaches the goal.
    rt->frame(1.0 / 20);
    EXPECT_NEAR(glm::distance(f->transform()->position(), c.goal), 0, 1e-4f) << c.what;
  }
  // The pivot is at the origin after the last case, so staying there shows that the moved centre
  // is ignored.
  f->ChangeMove(false);  // following off: the pivot stays
  center->setPosition({50, 0, 50});
  rt->frame(1.0 / 20);
  EXPECT_NEAR(glm::distance(f->transform()->position(), Vec3(0)), 0, 1e-4f);
}

TEST_F(FollowerTest, TheSavedChoiceTurnsPlayerOnlyOnButNeverOff) {
  struct Case {
    bool scene;
    int saved;  // -1: absent
    bool expected;
  };
  // The outcome is scene or saved: a stored 1 turns it on, a stored 0 cannot undo the scene's
  // choice, and an absent key counts as 0.
  for (const Case& c : {Case{false, 1, true}, Case{true, 0, true}, Case{false, 0, false}, Case{false, -1, false}}) {
    restart();
    // The store outlives the restart, so the previous case's value has to be overwritten or
    // deleted.
    if (c.saved < 0)
      Prefs::deleteKey(CameraFollowerCenter::kOnlyPlayerKey);
    else
      Prefs::setInt(CameraFollowerCenter::kOnlyPlayerKey, c.saved);
    auto* f = follower(c.scene);
    rt->frame(1.0 / 60);
    EXPECT_EQ(f->OnlyPlayer(), c.expected) << c.scene << " " << c.saved;
  }

  // The toggle shows the choice, and a click saves it.
  restart();
  auto* f = follower();
  auto* canvas = GameObject::create("canvas");
  canvas->add<ui::Canvas>();
  f->toggle = ui::createUiObject("only", canvas->transform())->add<ui::Toggle>();
  rt->frame(1.0 / 60);
  EXPECT_FALSE(f->toggle->isOn());
  // Setting the toggle from code raises its change event just as a click would, which carries the
  // value to the follower and the store. The setter further down goes the opposite way and must
  // update the toggle too.
  f->toggle->setIsOn(true);
  EXPECT_TRUE(f->OnlyPlayer());
  EXPECT_EQ(Prefs::getInt(CameraFollowerCenter::kOnlyPlayerKey), 1);
  f->OnlyPlayer(false);
  EXPECT_FALSE(f->toggle->isOn());
  EXPECT_EQ(Prefs::getInt(CameraFollowerCenter::kOnlyPlayerKey), 0);
}

TEST_F(FollowerTest, FastSmoothSnapsForItsTimeAndASecondCallKeepsTheFirstSavedValue) {
  auto* f = follower();
  f->smooth = 12;
  f->FastSmooth(2);
  EXPECT_EQ(f->smooth, 60);
  for (int i = 0; i < 30; ++i) rt->frame(1.0 / 30);  // 1 s
  // At this moment smooth is 60. If this call saved the current value, its end would restore 60
  // instead of 12.
  f->FastSmooth(2);                                  // again while the first is pending
  EXPECT_EQ(f->smooth, 60);
  // 33 frames are 1.1 s, so 2.1 s have passed since the first call; the next 33 bring it to 3.2 s,
  // beyond the second call's end at 3 s.
  for (int i = 0; i < 33; ++i) rt->frame(1.0 / 30);  // the first call's two seconds are over
  EXPECT_EQ(f->smooth, 12);
  for (int i = 0; i < 33; ++i) rt->frame(1.0 / 30);  // and the second's
  EXPECT_EQ(f->smooth, 12);                          // not the fast 60 for good
}

TEST_F(FollowerTest, TheCloseShotToggleSwitchesTheLensBetweenTheStartSizeAndTheCloseUp) {
  auto* rig = GameObject::create("rig")->add<VirtualCamera>();
  rig->lens.orthographicSize = 9;
  auto* canvas = GameObject::create("canvas");
  canvas->add<ui::Canvas>();
  auto* shot = GameObject::create("shot")->add<CloseShotCamera>();
  shot->vCamera = rig;
  shot->close = 4;
  shot->toggle = ui::createUiObject("closer", canvas->transform())->add<ui::Toggle>();
  // The first frame records the lens size 9 as the one to return to, so the size must be set
  // before it. On means the start size, off the close-up.
  rt->frame(1.0 / 60);
  shot->toggle->setIsOn(false);
  EXPECT_EQ(rig->lens.orthographicSize, 4);
  shot->toggle->setIsOn(true);
  EXPECT_EQ(rig->lens.orthographicSize, 9);
}

}  // namespace
