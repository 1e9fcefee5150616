/*
 * Drives the FingerZoomManager with scripted touches and queued wheel events, then checks the
 * camera and the gestures announced. Each event takes effect when Runtime::frame runs, so a test
 * queues or plays input, steps frames and only then reads the results. The gesture handlers, the
 * input player, the mouse flag and the screen size are shared beyond one test, so the fixture sets
 * them up and puts them back.
 */
#include "toolkit/input/finger_zoom/finger_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"

using namespace engine;
using Pelmar::FingerZoomManager;

namespace {

// A portrait 9:16 screen, an orthographic camera looking along +z at the x-y plane, the manager,
// and a log of the gestures it announces.
class FingerZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::setSize(900, 1600);
    auto* o = GameObject::create("Main Camera");
    o->setTag(Camera::kMainTag);
    o->transform()->setPosition({0, 0, -10});
    cam = o->add<Camera>();
    cam->orthographic = true;
    // The orthographic size is half the view height, so 16 units cover 1600 pixels and 100 pixels
    // make one world unit.
    cam->orthographicSize = 8;
    zoom = GameObject::create("zoom")->add<FingerZoomManager>();
    // The ids are kept in the order start, tap, end, and TearDown removes them by that index.
    ids = {FingerZoomManager::AddOnStartTouch([this](Vec2) { log.push_back("start"); }),
           FingerZoomManager::AddOnTap([this](Vec2) { log.push_back("tap"); }),
           FingerZoomManager::AddOnEndTouch([this](Vec2) { log.push_back("end"); })};
  }
  // The handlers capture this fixture and are registered on the class, not on the manager object,
  // so they have to be removed before the fixture and its log are gone.
  void TearDown() override {
    FingerZoomManager::RemoveOnStartTouch(ids[0]);
    FingerZoomManager::RemoveOnTap(ids[1]);
    FingerZoomManager::RemoveOnEndTouch(ids[2]);
    input::stopPlaying();
    input::setMousePresent(false);
    Screen::setSize(720, 1280);
  }
  // Plays an input script whose frame 1 is the next frame, then runs `frames` frames of `dt` s.
  void play(const std::string& script, int frames, double dt = 0.1) {
    auto s = input::Script::parse(script);
    ASSERT_TRUE(s) << s.error();
    input::Script shifted;
    for (const auto& f : s->frames())
      for (const auto& e : f.events) shifted.add(f.frame + Time::frameCount(), e);
    input::play(std::move(shifted));
    for (int i = 0; i < frames; ++i) rt.frame(dt);
  }
  Vec3 worldAt(Vec2 screen) const { return cam->screenToWorldPoint({screen, 0}); }

  Runtime rt;
  Camera* cam = nullptr;
  FingerZoomManager* zoom = nullptr;
  std::vector<int> ids;
  std::vector<std::string> log;
};

// The cases bracket both limits: 0.3 s with 30 pixels still counts as a tap, while 0.5 s without
// movement or 41 pixels within 0.2 s does not. A tap is announced before the end of its touch.
TEST_F(FingerZoomTest, ATouchIsATapOnlyWithinBothTheTimeAndTheDistance) {
  struct Case {
    const char* script;  // frames are 0.1 s apart
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"1 touchdown 0 400 800\n3 touchmove 0 430 800\n4 touchup 0 430 800\n", {"start", "tap", "end"}},  // 0.3 s, 30 px
      {"1 touchdown 0 400 800\n5 touchmove 0 400 800\n6 touchup 0 400 800\n", {"start", "end"}},         // 0.5 s
      {"1 touchdown 0 400 800\n2 touchmove 0 441 800\n3 touchup 0 441 800\n", {"start", "end"}},         // 41 px
  };
  for (const Case& c : cases) {
    log.clear();
    play(c.script, 8);
    EXPECT_EQ(log, c.expected) << c.script;
    EXPECT_FALSE(zoom->isTouching());
  }
}

TEST_F(FingerZoomTest, WheelStepsHalveAndDoubleTheSizeWithinEighteenAndTheFloor) {
  input::setMousePresent(true);
  rt.frame(0.1);  // the start step sees the mouse
  struct Case {
    float wheel;
    float before, after;
  };
  // One step halves or doubles the size, and the result is then clamped: 12 would become 24 and
  // stops at 18, 0.015 would become 0.0075 and stops at 0.01.
  for (const Case& c : {Case{1, 8, 4}, Case{-1, 4, 8}, Case{-1, 12, 18}, Case{1, 0.015f, 0.01f}}) {
    cam->orthographicSize = c.before;
    input::queue({input::Event::Kind::Wheel, 0, {450, 800}, c.wheel});
    rt.frame(0.1);
    EXPECT_FLOAT_EQ(cam->orthographicSize, c.after) << c.wheel << " from " << c.before;
  }
  // Zooming in again and again stops at the floor and the view stays usable (no NaN).
  for (int i = 0; i < 200; ++i) {
    // The pointer is away from the screen centre, so zooming towards it also moves the camera,
    // whose position is checked below.
    input::queue({input::Event::Kind::Wheel, 0, {300, 500}, 1});
    rt.frame(0.1);
  }
  EXPECT_FLOAT_EQ(cam->orthographicSize, FingerZoomManager::kMinOrthographicSize);
  const Vec3 p = cam->transform()->position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << " " << p.y;
  EXPECT_TRUE(std::isfinite(worldAt({10, 10}).x));
}

// Headless (no mouse present) the wheel still zooms, by one factor per step.
TEST_F(FingerZoomTest, TheWheelZoomsByItsStepsWithOrWithoutAMouse) {
  rt.frame(0.1);
  // The new size is 8 * 2^-steps: two steps give 2, minus one gives 16, and half a step gives 8 /
  // 1.41421 = 5.65685.
  for (auto [steps, after] : {std::pair{2.0f, 2.0f}, {-1.0f, 16.0f}, {0.5f, 5.6568542f}}) {
    cam->orthographicSize = 8;
    input::queue({input::Event::Kind::Wheel, 0, {450, 800}, steps});
    rt.frame(0.1);
    EXPECT_NEAR(cam->orthographicSize, after, 1e-4f) << steps << " steps";
  }
}

TEST_F(FingerZoomTest, PinchingApartToTwiceTheDistanceHalvesTheSizeAroundTheMidpoint) {
  rt.frame(0.1);
  const Vec3 under = worldAt({500, 900});  // the fingers' midpoint throughout
  // The fingers go from 200 to 400 pixels apart, so the size becomes 8 * 200 / 400 = 4. They move
  // evenly, which keeps the midpoint at (500, 900).
  play("2 touchdown 0 400 900\n2 touchdown 1 600 900\n3 touchmove 0 300 900\n3 touchmove 1 700 900\n", 3);
  EXPECT_NEAR(cam->orthographicSize, 4, 1e-4f);
  EXPECT_EQ(log, (std::vector<std::string>{"start"})) << "the pinch is a touch: its end below has a start";
  const Vec3 now = worldAt({500, 900});
  EXPECT_NEAR(now.x, under.x, 1e-3f);
  EXPECT_NEAR(now.y, under.y, 1e-3f);

  // Lifting one finger goes on as a one-finger touch: its movement pans.
  log.clear();
  const Vec3 before = cam->transform()->position();
  // Finger 0 is still down from the script before. Lifting finger 1 raises neither an end nor a
  // new start; the single end comes when the last finger leaves.
  play("1 touchup 1 700 900\n2 touchmove 0 280 900\n3 touchup 0 280 900\n", 4);
  EXPECT_NE(cam->transform()->position().x, before.x);
  EXPECT_EQ(log, (std::vector<std::string>{"end"}));
}

TEST_F(FingerZoomTest, ADragPansSoTheSceneFollowsTheFingerAndCancelLastsUntilTheTouchEnds) {
  rt.frame(0.1);
  const Vec3 grabbed = worldAt({400, 800});
  play("1 touchdown 0 400 800\n2 touchmove 0 500 700\n", 2);
  const Vec3 underFinger = worldAt({500, 700});
  EXPECT_NEAR(underFinger.x, grabbed.x, 1e-3f);
  EXPECT_NEAR(underFinger.y, grabbed.y, 1e-3f);

  zoom->CancelCamera();
  const Vec3 held = cam->transform()->position();
  // Continues the touch of the first script, which never lifted the finger, so the cancel is still
  // in force.
  play("1 touchmove 0 600 700\n", 2);
  EXPECT_EQ(cam->transform()->position(), held);
  play("1 touchup 0 600 700\n2 touchdown 0 600 700\n3 touchmove 0 650 700\n", 4);
  EXPECT_NE(cam->transform()->position(), held);  // the next touch moves it again
}

TEST_F(FingerZoomTest, BoundsHoldTheSizeAndKeepTheViewInside) {
  zoom->useBounds = true;
  zoom->cam = cam;
  cam->orthographicSize = 200;
  cam->transform()->setPosition({1000, -1000, -10});
  rt.frame(0.1);
  // The smaller of the two limits decides. Half the width is then 149.999 * 900 / 1600 = 84.374,
  // so the camera is pulled back from x = 1000 to about 65.626.
  EXPECT_NEAR(cam->orthographicSize, 149.999f, 1e-3f);  // the y limit; the x limit is 266.666
  const float halfWidth = cam->orthographicSize * 900.0f / 1600.0f;
  EXPECT_NEAR(cam->transform()->position().x, 150 - halfWidth, 1e-2f);
  EXPECT_NEAR(cam->transform()->position().y, -150 + cam->orthographicSize, 1e-2f);

  // Bounds narrower than the floor leave the floor, never a size of 0 or less.
  zoom->boundMinX = zoom->boundMaxX = zoom->boundMinY = zoom->boundMaxY = 0;
  rt.frame(0.1);
  EXPECT_FLOAT_EQ(cam->orthographicSize, FingerZoomManager::kMinOrthographicSize);
}

TEST_F(FingerZoomTest, ATouchThatBeginsOnTheUiRaisesNothingUnlessUiIsIgnored) {
  auto* canvas = GameObject::create("canvas");
  canvas->add<ui::Canvas>();
  auto* panel = ui::createUiObject("panel", canvas->transform());
  // The stretched image covers the whole canvas, so the touch at (400, 800) lands on it.
  ui::rectOf(panel)->stretch();
  panel->add<ui::Image>();
  const char* tap = "1 touchdown 0 400 800\n2 touchup 0 400 800\n";
  play(tap, 3);
  EXPECT_TRUE(log.empty());
  zoom->ignoreUI = true;
  play(tap, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "tap", "end"}));
}

TEST_F(FingerZoomTest, PauseFreezesTheInputSteps) {
  // Set before the touch begins, so even the start must stay silent.
  zoom->Pause.Value(true);
  play("1 touchdown 0 400 800\n2 touchup 0 400 800\n", 3);
  EXPECT_TRUE(log.empty());
}

}  // namespace
