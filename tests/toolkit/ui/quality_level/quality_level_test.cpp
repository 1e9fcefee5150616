#include "toolkit/ui/quality_level/quality_level.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/render/quality.h"

using namespace engine;
using Pelmar::QualityLevelManager;

namespace {

struct Outcome {
  int finalLevel;
  double endedAt;  // seconds until no manager measures any more
  int stepsDown;
};

// Runs frames of `dt` seconds from `level` until the manager on the object stops measuring.
Outcome measure(int level, double dt, std::function<void(QualityLevelManager&)> setup = {}) {
  Runtime rt;
  QualitySettings::setLevel(level);
  auto* o = GameObject::create("quality");
  auto* first = o->add<QualityLevelManager>();
  if (setup) setup(*first);
  log::Capture capture;
  double t = 0;
  for (; t < 60; t += dt) {
    rt.frame(dt);
    auto* m = o->component<QualityLevelManager>();
    if (!m || !m->enabled()) break;
  }
  int steps = 0;
  for (const auto& l : capture.lines()) steps += l.text == "Start try count quality again!";
  return {QualitySettings::level(), t, steps};
}

TEST(QualityLevelManager, SlowFramesStepDownToTheLowestAndFastOnesEndSatisfied) {
  struct Case {
    const char* what;
    int level;
    double dt;
    Outcome expected;
  };
  const Case cases[] = {
      // 10 fps: 8 evaluations (every 0.3 s at this frame time) cost the 8 credits: 2.4 s, and
      // 2.2 s for each replacement (its first evaluation comes on its first frame), 3 levels
      // down and 8 more evaluations at level 0.
      {"slow steps down to 0 and ends there", 3, 0.1, {0, 2.4 + 3 * 2.2, 3}},
      // Exactly 15 fps counts as too slow.
      {"15 fps is too slow", 1, 1.0 / 15, {0, 0, 1}},
      // 60 fps: +0.2 per evaluation from 8 reaches 12 after 20 evaluations.
      {"fast ends satisfied", 3, 1.0 / 60, {3, 0, 0}},
  };
  for (const Case& c : cases) {
    const Outcome r = measure(c.level, c.dt);
    EXPECT_EQ(r.finalLevel, c.expected.finalLevel) << c.what;
    EXPECT_EQ(r.stepsDown, c.expected.stepsDown) << c.what;
    if (c.expected.endedAt > 0) {
      EXPECT_NEAR(r.endedAt, c.expected.endedAt, 0.35) << c.what;
    }
  }
  // 20 or 21 evaluations (the 0.2 steps add up in float) of 16 frames each.
  const Outcome fast = measure(3, 1.0 / 60);
  EXPECT_NEAR(fast.endedAt, 20.5 * 16 / 60, 0.3);
}

TEST(QualityLevelManager, TenSecondsOfMeasuredTimeEndItAndTheReplacementStartsFromTheInitialValues) {
  // No evaluation ever (a long polling rate): the measured time alone ends it.
  const Outcome timed = measure(3, 0.1, [](QualityLevelManager& m) { m.PollingRate = 1000; });
  EXPECT_NEAR(timed.endedAt, 10, 0.15);
  EXPECT_EQ(timed.finalLevel, 3);

  // A first manager that finds 60 fps too slow steps down once; its replacement has the
  // initial 15 and is satisfied.
  const Outcome picky = measure(3, 1.0 / 60, [](QualityLevelManager& m) { m.lowerFps = 100; });
  EXPECT_EQ(picky.stepsDown, 1);
  EXPECT_EQ(picky.finalLevel, 2);
}

TEST(QualityLevelManager, OneVerySlowFirstFrameWeighsOnTheWholeAverage) {
  Runtime rt;
  QualitySettings::setLevel(3);
  auto* m = GameObject::create("quality")->add<QualityLevelManager>();
  rt.frame(0.3);  // one frame of 0.3 s (under the engine's longest frame), then 60 fps
  for (int i = 0; i < 15; ++i) rt.frame(1.0 / 60);
  // (0.3 + 15/60) / 16 s a frame is 29 fps on average, though the last 15 ran at 60.
  EXPECT_NEAR(16 / m->framesDeltaSum(), 29.1, 0.1);
}

}  // namespace
