#include <gtest/gtest.h>

#include <chrono>

#include "recorder.h"

using namespace engine;

namespace {

// 1/60 has no exact binary form, so sums of frames land slightly beside round delays.
constexpr double kFrame = 1.0 / 60;

class Counter : public Component {
 public:
  int calls = 0;
  int physicsSteps = 0;

 protected:
  void onPhysicsStep() override {
    ++physicsSteps;
    // Inside a physics step deltaTime() has to read the fixed step, not the length of the frame
    // that triggered it.
    EXPECT_FLOAT_EQ(Time::deltaTime(), Time::fixedDeltaTime());
  }
};

TEST(DelayedCalls, RunOnScaledTimeAndSurviveDeactivationButNotDestroy) {
  Runtime rt;
  auto* o = GameObject::create("a");
  auto* c = o->add<Counter>();
  c->invoke("Ping", 0.5f, [c] { ++c->calls; });
  EXPECT_TRUE(c->isInvoking("Ping"));
  o->setActive(false);  // delayed calls keep running while inactive
  // 29 frames are 0.483 s, just short of the 0.5 s delay.
  for (int i = 0; i < 29; ++i) rt.frame(kFrame);
  EXPECT_EQ(c->calls, 0);
  // The 30th frame reaches 0.5 s; the 31st would expose a call that ran twice.
  rt.frame(kFrame);
  rt.frame(kFrame);
  EXPECT_EQ(c->calls, 1);
  EXPECT_FALSE(c->isInvoking("Ping"));

  // Cancelled before a frame passes, so the count staying at 1 also shows that a zero delay does
  // not call at once.
  c->invokeRepeating("Tick", 0, 0.1f, [c] { ++c->calls; });
  c->cancelInvoke("Tick");
  rt.frame(kFrame);
  EXPECT_EQ(c->calls, 1);

  // Dies silently with its component: the call would touch freed memory otherwise.
  c->invoke("Late", 0.1f, [c] { ++c->calls; });
  destroyImmediate(o);
  // 20 frames are 0.33 s, well past the 0.1 s delay. The component is gone, so its count can't be
  // read here.
  for (int i = 0; i < 20; ++i) rt.frame(kFrame);
}

TEST(DelayedCalls, SlowMotionSlowsThem) {
  Runtime rt;
  auto* c = GameObject::create("a")->add<Counter>();
  Time::setTimeScale(0.2f);
  c->invoke("Ping", 0.2f, [c] { ++c->calls; });
  for (int i = 0; i < 55; ++i) rt.frame(kFrame);  // 0.92 s real = 0.18 s scaled
  EXPECT_EQ(c->calls, 0);
  // 65 frames in all are 1.08 s real and 0.217 s scaled, past the 0.2 s delay.
  for (int i = 0; i < 10; ++i) rt.frame(kFrame);
  EXPECT_EQ(c->calls, 1);
}

// Scaled delays and the 1/60 s frames each takes, among them ones where the float delay and the
// sum of frame times round the other way.
struct DueCase {
  float delay, scale;
  int frames;
};
constexpr DueCase kDueCases[] = {{0.5f, 1, 30}, {2, 1, 120}, {0.6f, 0.2f, 180}, {0.1f, 1, 6}, {0.25f, 1, 15}};

// Runs `start(counter, frames, ran)` on a clock that is not a round number at `scale`, then frames
// until the started work sets `ran`; gives `ran` (-1 if nothing ran within 1,000 frames).
template <class Start>
int frameThatRan(float scale, Start start) {
  Runtime rt;
  auto* c = GameObject::create("a")->add<Counter>();
  for (int i = 0; i < 7; ++i) rt.frame(kFrame);
  Time::setTimeScale(scale);
  int ran = -1, frames = 0;
  start(c, frames, ran);
  while (ran < 0 && frames < 1000) rt.frame(kFrame), ++frames;
  return ran;
}

// A call runs in the first frame whose scaled time reaches it; a call scheduled from a call
// counts on from there.
TEST(DelayedCalls, RunInTheFirstFrameThatReachesThem) {
  for (const DueCase& k : kDueCases) {
    const int ran = frameThatRan(k.scale, [&](Counter* c, const int& frames, int& ranIn) {
      c->invoke("First", k.delay, [&, c] { c->invoke("Second", k.delay, [&] { ranIn = frames + 1; }); });
    });
    EXPECT_EQ(ran, 2 * k.frames) << "delay " << k.delay << " at scale " << k.scale;
  }
}

// Has no end of its own: it runs until its owner stops it. It counts before it waits, so starting
// it already adds one.
Routine countFrames(int* out) {
  for (;;) {
    ++*out;
    co_await nextFrame();
  }
}

Routine inner(std::vector<int>* trace) {
  trace->push_back(2);
  co_await waitSeconds(0.1f);
  trace->push_back(3);
}

Routine outer(std::vector<int>* trace) {
  trace->push_back(1);
  // inner() starts at once and runs to its own wait, so the trace holds 1 and 2 before a frame has
  // passed; 4 has to follow 3.
  co_await inner(trace);
  trace->push_back(4);
}

Routine twoWaits(float seconds, const int* frames, int* ran) {
  co_await waitSeconds(seconds);
  co_await waitSeconds(seconds);
  *ran = *frames + 1;
}

// As delayed calls: a wait due at the end of a frame (six 1/60 s frames make 0.1 s only up to
// rounding) is over in that frame, not the next.
TEST(Routines, AWaitIsOverInTheFirstFrameThatReachesIt) {
  for (const DueCase& k : kDueCases) {
    const int ran = frameThatRan(k.scale, [&](Counter* c, const int& frames, int& ranIn) {
      c->startRoutine(twoWaits(k.delay, &frames, &ranIn));
    });
    EXPECT_EQ(ran, 2 * k.frames) << "wait " << k.delay << " at scale " << k.scale;
  }
}

TEST(Routines, StopWhenTheObjectIsDeactivatedOrDestroyed) {
  Runtime rt;
  auto* o = GameObject::create("a");
  auto* c = o->add<Counter>();
  int frames = 0;
  c->startRoutine("count", countFrames(&frames));
  EXPECT_EQ(frames, 1);  // runs at once until its first wait
  rt.frame(kFrame);
  EXPECT_EQ(frames, 2);
  o->setActive(false);
  rt.frame(kFrame);
  o->setActive(true);
  rt.frame(kFrame);
  EXPECT_EQ(frames, 2);  // deactivation stopped it for good

  // Starting adds one at once, giving 3; stopping it by name before the next frame keeps it there.
  c->startRoutine("count", countFrames(&frames));
  c->stopRoutine("count");
  rt.frame(kFrame);
  EXPECT_EQ(frames, 3);

  int other = 0;
  // The overload without a name is tied to the component as well: after the destroy, the count
  // stays at its first 1.
  c->startRoutine(countFrames(&other));
  destroyImmediate(o);
  rt.frame(kFrame);
  EXPECT_EQ(other, 1);
}

TEST(Routines, NestedRoutineResumesItsCallerWhenDone) {
  Runtime rt;
  auto* c = GameObject::create("a")->add<Counter>();
  std::vector<int> trace;
  c->startRoutine(outer(&trace));
  EXPECT_EQ(trace, (std::vector<int>{1, 2}));
  // 7 frames are 0.117 s, enough for the 0.1 s wait in inner().
  for (int i = 0; i < 7; ++i) rt.frame(kFrame);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3, 4}));
}

Routine spinner(int* resumes) {
  for (;;) {
    co_await waitSeconds(0.0001f);
    ++*resumes;
  }
}

TEST(Routines, AWaitShorterThanAFrameResumesOncePerFrame) {
  Runtime rt;
  auto* c = GameObject::create("a")->add<Counter>();
  int resumes = 0;
  c->startRoutine(spinner(&resumes));
  for (int i = 0; i < 5; ++i) rt.frame(kFrame);
  // The wait is far shorter than a frame, yet a wait begun during a frame is not resumed until the
  // next one; otherwise the endless loop could run many times per frame.
  EXPECT_EQ(resumes, 5);
}

// The coroutine keeps its own copy of op, so the operation lives as long as the routine. The other
// arguments are plain pointers to the test's locals, which must stay alive while it runs.
Routine waitOn(std::shared_ptr<AsyncOperation> op, bool* reached, bool* predicateReached, const bool* flag) {
  co_await waitFor(op);
  *reached = true;
  co_await waitUntil([flag] { return *flag; });
  *predicateReached = true;
}

TEST(Routines, WaitForAsyncCompletionAndPredicate) {
  Runtime rt;
  auto* c = GameObject::create("a")->add<Counter>();
  auto op = std::make_shared<AsyncOperation>();
  bool reached = false, predicateReached = false, flag = false;
  c->startRoutine(waitOn(op, &reached, &predicateReached, &flag));
  rt.frame(kFrame);
  EXPECT_FALSE(reached);
  op->complete();
  rt.frame(kFrame);
  EXPECT_TRUE(reached);
  // The routine is now at the predicate; a frame with the flag still false must not let it
  // through.
  rt.frame(kFrame);
  EXPECT_FALSE(predicateReached);
  flag = true;
  rt.frame(kFrame);
  EXPECT_TRUE(predicateReached);
}

TEST(PhysicsSteps, FollowScaledTime) {
  struct Case {
    float timeScale;
    float fixedStep;
    int expectedStepsPerRealSecond;
  };
  // Expected steps are timeScale / fixedStep: 0.2 / 0.004 = 50, 0.2 / 0.02 = 10, and a stopped
  // clock gives none.
  const Case cases[] = {{1.0f, 0.02f, 50}, {0.2f, 0.004f, 50}, {0.2f, 0.02f, 10}, {0.0f, 0.02f, 0}};
  for (const Case& c : cases) {
    Runtime rt;
    auto* counter = GameObject::create("a")->add<Counter>();
    Time::setTimeScale(c.timeScale);
    Time::setFixedDeltaTime(c.fixedStep);
    for (int i = 0; i < 60; ++i) rt.frame(kFrame);
    // The match is exact, so one step lost or gained through rounding over the 60 frames fails.
    EXPECT_EQ(counter->physicsSteps, c.expectedStepsPerRealSecond) << c.timeScale << " / " << c.fixedStep;
  }
}

TEST(Time, ScaledAndUnscaledClocks) {
  Runtime rt;
  Time::setTimeScale(0.5f);
  for (int i = 0; i < 60; ++i) rt.frame(kFrame);
  EXPECT_NEAR(Time::time(), 0.5, 1e-6);
  EXPECT_NEAR(Time::unscaledTime(), 1.0, 1e-6);
  EXPECT_NEAR(Time::deltaTime(), kFrame / 2, 1e-6);
  EXPECT_EQ(Time::frameCount(), 60u);
}

// The overlay's phase times: nothing is measured unless asked for, and each phase is
// measured where it runs (a slow update shows in "update", not elsewhere).
class Sleeper : public Component {
 protected:
  // Spins on the steady clock, so the update phase lasts at least 3 ms.
  void onUpdate() override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < until) {
    }
  }
};

TEST(PhaseTiming, OffByDefaultAndEachPhaseTimedWhereItRuns) {
  Runtime rt;
  GameObject::create("slow")->add<Sleeper>();
  rt.frame(kFrame);
  for (double s : rt.lastFrameTiming().seconds) EXPECT_EQ(s, 0);
  rt.setPhaseTiming(true);
  rt.frame(kFrame);
  const FrameTiming& t = rt.lastFrameTiming();
  // Index 2 is pinned to "update" by the name check below; reordering the phases breaks both.
  EXPECT_GE(t.seconds[2], 0.003);
  EXPECT_STREQ(FrameTiming::kNames[2], "update");
  for (int i = 0; i < FrameTiming::kPhases; ++i) {
    if (i == 2) continue;
    EXPECT_LT(t.seconds[i], t.seconds[2]) << FrameTiming::kNames[i];
  }
  // Switching off clears the last figures at once, without another frame.
  rt.setPhaseTiming(false);
  for (double s : rt.lastFrameTiming().seconds) EXPECT_EQ(s, 0);
}

}  // namespace
