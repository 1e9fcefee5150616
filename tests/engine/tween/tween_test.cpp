#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"

using namespace engine;
namespace tw = engine::tween;

namespace {

constexpr double kStep = 0.1;  // seconds per frame; exact enough in float for these checks

void frames(Runtime& rt, int n, double dt = kStep) {
  for (int i = 0; i < n; ++i) rt.frame(dt);
}

// A float field driven through a getter and a setter.
struct Box {
  float x = 0;
  tw::Tween to(float end, float seconds) {
    return tw::value([this] { return x; }, [this](float v) { x = v; }, end, seconds);
  }
};

// A component that makes a tween owned by itself and records its callbacks.
struct Mover : Component {
  std::vector<std::string>* log = nullptr;
  tw::Tween tween;
  void startMoving(float seconds) {
    tween = tw::localX(transform(), 10, seconds)
                .onStepped([this] { log->push_back(gameObject()->name() + " step"); })
                .onFinished([this] { log->push_back(gameObject()->name() + " done"); })
                .ownedBy(this);
  }
};

TEST(Tween, StartsAfterItsDelayFromTheValueThenAndEndsExactly) {
  Runtime rt;
  Box box;
  std::vector<std::string> log;
  tw::Tween t = box.to(0.3f, 0.5f)
                    .withEase(tw::Ease::Linear)
                    .afterDelay(0.2f)
                    .onStarted([&] { log.push_back("start at " + std::to_string(box.x)); })
                    .onFinished([&] { log.push_back("finish"); });
  frames(rt, 1);
  box.x = 0.1f;   // changed during the delay: the tween starts from here
  frames(rt, 1);  // 0.2 s: the delay is over, the start value is read and written
  ASSERT_EQ(log, (std::vector<std::string>{"start at 0.100000"}));
  EXPECT_FLOAT_EQ(box.x, 0.1f);
  frames(rt, 2);  // 0.4 s
  EXPECT_NEAR(box.x, 0.1f + 0.2f * 0.4f, 1e-5f);
  frames(rt, 2);  // 0.6 s
  EXPECT_TRUE(t.isActive());
  frames(rt, 1);           // 0.7 s = delay + duration
  EXPECT_EQ(box.x, 0.3f);  // exactly the end value
  EXPECT_FALSE(t.isActive());
  frames(rt, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"start at 0.100000", "finish"}));
  EXPECT_EQ(tw::activeCount(), 0);
}

TEST(Tween, CountsOnlyTimeAfterTheFrameItWasMadeIn) {
  Runtime rt;
  Box box;
  struct Maker : Component {
    Box* box;
    void onUpdate() override {
      if (!once) made = box->to(1, 0.2f).withEase(tw::Ease::Linear);
      once = true;
    }
    bool once = false;
    tw::Tween made;
  };
  auto* m = GameObject::create()->add<Maker>();
  m->box = &box;
  frames(rt, 1);  // made during this frame's update: not moved yet
  EXPECT_EQ(box.x, 0);
  EXPECT_TRUE(m->made.isActive());
  frames(rt, 1);
  EXPECT_NEAR(box.x, 0.5f, 1e-6f);
  frames(rt, 1);
  EXPECT_EQ(box.x, 1);
}

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
  for (int i = 0; i < tw::kEaseCount; ++i) {
    auto e = tw::Ease(i);
    SCOPED_TRACE(tw::easeName(e));
    EXPECT_EQ(tw::ease(e, 0), 0.0f);
    EXPECT_EQ(tw::ease(e, 1), 1.0f);
    EXPECT_EQ(tw::ease(e, -0.5f), 0.0f);
    EXPECT_EQ(tw::ease(e, 1.5f), 1.0f);
    // Continuous near both ends (no jump hidden by the exact end points).
    EXPECT_NEAR(tw::ease(e, 1e-4f), 0.0f, 2e-2f);
    EXPECT_NEAR(tw::ease(e, 1 - 1e-4f), 1.0f, 2e-2f);
  }
}

TEST(Ease, ShapesInBetween) {
  using E = tw::Ease;
  struct Case {
    E ease;
    float t, expected;
  };
  const Case cases[] = {
      {E::Linear, 0.3f, 0.3f},
      {E::InQuad, 0.5f, 0.25f},
      {E::OutQuad, 0.5f, 0.75f},
      {E::InOutQuad, 0.25f, 0.125f},
      {E::InCubic, 0.5f, 0.125f},
      {E::OutCubic, 0.5f, 0.875f},
      {E::InQuart, 0.5f, 0.0625f},
      {E::OutQuint, 0.5f, 0.96875f},
      {E::InOutQuint, 0.5f, 0.5f},
      {E::InSine, 0.5f, 1 - std::sqrt(0.5f)},
      {E::OutSine, 0.5f, std::sqrt(0.5f)},
      {E::InOutSine, 0.25f, (1 - std::sqrt(0.5f)) / 2},
      {E::InExpo, 0.5f, 1 / 32.0f},
      {E::OutExpo, 0.5f, 1 - 1 / 32.0f},
      {E::InCirc, 0.6f, 0.2f},
      {E::OutCirc, 0.4f, 0.8f},
      {E::OutBounce, 1 / 2.75f, 1},
      {E::InOutBounce, 0.5f, 0.5f},
      {E::InOutBack, 0.5f, 0.5f},
      {E::InOutElastic, 0.5f, 0.5f},
  };
  for (auto& c : cases) EXPECT_NEAR(tw::ease(c.ease, c.t), c.expected, 1e-4f) << tw::easeName(c.ease) << " at " << c.t;

  // Back swings past the end (out) or below the start (in), more with a larger overshoot.
  float peak = 0, peakWide = 0;
  for (float t = 0; t <= 1; t += 0.01f) {
    peak = std::max(peak, tw::ease(E::OutBack, t));
    peakWide = std::max(peakWide, tw::ease(E::OutBack, t, 4));
  }
  EXPECT_NEAR(peak, 1.1f, 0.01f);
  EXPECT_GT(peakWide, peak + 0.1f);
  EXPECT_LT(tw::ease(E::InBack, 0.2f), 0);
  EXPECT_GT(tw::ease(E::OutElastic, 0.1f), 1);  // springs past the end early on
}

TEST(Tween, DefaultEaseIsOutQuad) {
  Runtime rt;
  Box box;
  box.to(100, 1);
  frames(rt, 5);
  EXPECT_NEAR(box.x, 75, 1e-3f);
}

TEST(Tween, RepeatsRestartingOrPingPongingThenFinishesOnce) {
  struct Case {
    tw::Repeat mode;
    std::vector<float> expected;  // x after each 0.1 s frame; 0.2 s plays, linear, 0 -> 1
  };
  const Case cases[] = {
      {tw::Repeat::Restart, {0.5f, 1, 0.5f, 1, 0.5f, 1, 1}},
      {tw::Repeat::PingPong, {0.5f, 1, 0.5f, 0, 0.5f, 1, 1}},
  };
  for (auto& c : cases) {
    Runtime rt;
    Box box;
    int finished = 0;
    tw::Tween t = box.to(1, 0.2f).withEase(tw::Ease::Linear).repeat(3, c.mode).onFinished([&] { ++finished; });
    std::vector<float> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      rt.frame(kStep);
      seen.push_back(std::round(box.x * 1000) / 1000);
      EXPECT_EQ(finished, i >= 5 ? 1 : 0) << "frame " << i;
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_FALSE(t.isActive());
  }

  // Endless ping-pong keeps going; each leg is eased on its own (out-quad on the way back too).
  Runtime rt;
  Box box;
  tw::Tween t = box.to(1, 0.4f).repeat(tw::kEndless, tw::Repeat::PingPong);
  frames(rt, 4 * 24 + 2);  // 24 legs of 0.4 s, then 0.2 s into a forward leg
  EXPECT_NEAR(box.x, 0.75f, 1e-3f);
  frames(rt, 4);  // 0.2 s into the way back
  EXPECT_NEAR(box.x, 0.25f, 1e-3f);
  EXPECT_TRUE(t.isPlaying());
}

TEST(Tween, KillStopsWithoutCallbacksAndCanCompleteFirst) {
  Runtime rt;
  Box a, b, c;
  int callbacks = 0;
  auto count = [&] { ++callbacks; };
  tw::Tween ta = a.to(1, 1).withEase(tw::Ease::Linear).onStepped(count).onFinished(count);
  tw::Tween tb = b.to(1, 1).afterDelay(0.5f).onStarted(count).onFinished(count);
  tw::Tween tc = c.to(1, 1).repeat(2, tw::Repeat::PingPong).onFinished(count);
  frames(rt, 3);
  EXPECT_EQ(callbacks, 3);
  callbacks = 0;
  EXPECT_TRUE(tw::kill(ta));
  EXPECT_FALSE(tw::kill(ta));     // a stale handle does nothing
  EXPECT_NEAR(a.x, 0.3f, 1e-5f);  // left where it was
  tb.kill(true);                  // not started yet: starts, jumps to the end, finishes
  EXPECT_EQ(b.x, 1);
  tc.kill(true);  // two ping-pong plays end back at the start
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(callbacks, 3);  // b started and finished, c finished; a none
  frames(rt, 20);
  EXPECT_NEAR(a.x, 0.3f, 1e-5f);
  EXPECT_EQ(callbacks, 3);
  EXPECT_EQ(tw::activeCount(), 0);
}

TEST(Tween, PausedTweensHoldTheirPlace) {
  Runtime rt;
  Box box;
  tw::Tween t = box.to(1, 0.4f).withEase(tw::Ease::Linear);
  frames(rt, 1);
  t.pause();
  EXPECT_TRUE(t.isActive());
  EXPECT_FALSE(t.isPlaying());
  frames(rt, 10);
  EXPECT_NEAR(box.x, 0.25f, 1e-5f);
  t.play();
  frames(rt, 3);
  EXPECT_EQ(box.x, 1);
  EXPECT_FALSE(t.isActive());
}

TEST(Tween, PausesAndClockSwitchesKeepTheDelayAndThePlayWhereTheyStood) {
  Runtime rt;
  Box made, delayed, switched;
  // Paused in the frame it was made: neither its delay nor its play runs until play().
  tw::Tween a = made.to(1, 0.4f).withEase(tw::Ease::Linear).afterDelay(0.2f);
  a.pause();
  // Paused halfway through its delay: only the other half is left after play().
  tw::Tween b = delayed.to(1, 0.4f).withEase(tw::Ease::Linear).afterDelay(0.2f);
  frames(rt, 1);
  b.pause();
  frames(rt, 5);
  EXPECT_EQ(made.x, 0);
  EXPECT_EQ(delayed.x, 0);
  a.play();
  b.play();
  frames(rt, 2);
  EXPECT_EQ(made.x, 0);
  EXPECT_NEAR(delayed.x, 0.25f, 1e-5f);
  frames(rt, 1);
  EXPECT_NEAR(made.x, 0.25f, 1e-5f);
  EXPECT_NEAR(delayed.x, 0.5f, 1e-5f);

  // Moving a running tween between game time and real time keeps the time it has played.
  Time::setTimeScale(0.5f);
  tw::Tween c = switched.to(1, 1).withEase(tw::Ease::Linear);
  frames(rt, 2);
  EXPECT_NEAR(switched.x, 0.1f, 1e-5f);
  c.inRealTime();
  frames(rt, 2);
  EXPECT_NEAR(switched.x, 0.3f, 1e-5f);
  c.inRealTime(false);
  frames(rt, 2);
  EXPECT_NEAR(switched.x, 0.4f, 1e-5f);
}

TEST(Tween, KillTargetEndsTheTweensOfAnObjectItsTransformAndComponents) {
  Runtime rt;
  auto* go = GameObject::create("a");
  auto* other = GameObject::create("b");
  auto* mover = go->add<Mover>();
  std::vector<std::string> log;
  mover->log = &log;
  Box box;
  tw::Tween onTransform = tw::localScale(go->transform(), 2.0f, 1);
  tw::Tween onComponent = box.to(1, 1).boundTo(mover);
  tw::Tween elsewhere = tw::localY(other->transform(), 3, 1);
  EXPECT_EQ(tw::killTarget(other->transform()), 1);
  EXPECT_FALSE(elsewhere.isActive());
  EXPECT_EQ(tw::killTarget(go), 2);
  EXPECT_FALSE(onTransform.isActive());
  EXPECT_FALSE(onComponent.isActive());
  frames(rt, 12);
  EXPECT_EQ(go->transform()->localScale(), Vec3(1));
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(tw::killTarget(nullptr), 0);
}

TEST(Tween, DiesSilentlyWithItsTargetOrOwner) {
  Runtime rt;
  std::vector<std::string> log;
  // Owner destroyed: its tween (on another object) never calls back again.
  auto* host = GameObject::create("host");
  auto* moved = GameObject::create("moved");
  auto* mover = host->add<Mover>();
  mover->log = &log;
  Box box;
  tw::Tween ownerTween =
      box.to(1, 1).onStepped([&log, mover] { log.push_back(mover->gameObject()->name() + " box"); }).ownedBy(mover);
  // Target destroyed: the transform tween and a value tween bound to the object end.
  tw::Tween targetTween =
      tw::localPosition(moved->transform(), {1, 2, 3}, 1).onFinished([&] { log.push_back("moved done"); });
  Box bound;
  tw::Tween boundTween = bound.to(1, 1).boundTo(moved).onFinished([&] { log.push_back("bound done"); });
  frames(rt, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"host box"}));
  log.clear();

  destroy(mover);  // deferred: the component still exists until the end of the frame
  destroy(moved);
  rt.frame(kStep);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(ownerTween.isActive());
  EXPECT_FALSE(targetTween.isActive());
  EXPECT_FALSE(boundTween.isActive());
  frames(rt, 12);
  EXPECT_TRUE(log.empty());

  // A component's own transform tween, with the whole object destroyed at once.
  auto* self = GameObject::create("self")->add<Mover>();
  self->log = &log;
  self->startMoving(1);
  frames(rt, 2);
  EXPECT_EQ(log.size(), 2u);
  destroyImmediate(self->gameObject());
  frames(rt, 12);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(tw::activeCount(), 0);
}

TEST(Tween, LocalEulerTurnsTheShortWayAcrossZeroUnlessFull) {
  Runtime rt;
  auto* t = GameObject::create()->transform();
  t->setLocalEulerAngles({0, 350, 0});
  tw::localEuler(t, {0, 10, 0}, 0.4f).withEase(tw::Ease::Linear);
  std::vector<float> ys;
  for (int i = 0; i < 4; ++i) {
    rt.frame(kStep);
    ys.push_back(t->localEulerAngles().y);
  }
  ASSERT_EQ(ys.size(), 4u);
  EXPECT_NEAR(ys[0], 355, 1e-2f);
  EXPECT_NEAR(std::fmod(ys[1] + 180, 360) - 180, 0, 1e-2f);  // crosses 0/360
  EXPECT_NEAR(ys[2], 5, 1e-2f);
  EXPECT_NEAR(ys[3], 10, 1e-3f);

  // A target beyond 360 still turns the short way (10 degrees); the full mode spins 370.
  t->setLocalEulerAngles({0, 0, 0});
  tw::localEuler(t, {0, 730, 0}, 0.4f).withEase(tw::Ease::Linear);
  frames(rt, 2);
  EXPECT_NEAR(t->localEulerAngles().y, 5, 1e-2f);
  frames(rt, 2);
  t->setLocalEulerAngles({0, 0, 0});
  tw::localEuler(t, {0, 730, 0}, 0.4f, tw::Turn::Full).withEase(tw::Ease::Linear);
  rt.frame(kStep);
  EXPECT_NEAR(t->localEulerAngles().y, 182.5f, 1e-2f);

  // Offsets turn by exactly the given angles.
  rt.frame(kStep * 3);
  t->setLocalEulerAngles({0, 0, 0});
  tw::localEuler(t, {0, 270, 0}, 0.4f).withEase(tw::Ease::Linear).byOffset();
  frames(rt, 2);
  EXPECT_NEAR(t->localEulerAngles().y, 135, 1e-2f);
}

TEST(Tween, WorldTargetsReachTheirEnds) {
  Runtime rt;
  auto* parent = GameObject::create("parent")->transform();
  parent->setPosition({10, 0, 0});
  parent->setEulerAngles({0, 90, 0});
  auto* t = GameObject::create("child", parent)->transform();
  Quat end = quatFromEuler({0, 0, 45});
  tw::position(t, {1, 2, 3}, 0.3f);
  tw::rotation(t, end, 0.3f).withEase(tw::Ease::InOutSine);
  tw::localZ(t, 7, 0.3f).afterDelay(0.3f);
  frames(rt, 3);
  EXPECT_NEAR(glm::distance(t->position(), Vec3(1, 2, 3)), 0, 1e-4f);
  EXPECT_LT(angleBetween(t->rotation(), end), 1e-2f);
  frames(rt, 3);
  EXPECT_NEAR(t->localPosition().z, 7, 1e-6f);
}

TEST(Tween, TheLastMadeOfSeveralOnOnePropertyWins) {
  {
    Runtime rt;
    auto* t = GameObject::create()->transform();
    // The second starts from what the first wrote in the same pass, then overrides it.
    tw::localX(t, 10, 1).withEase(tw::Ease::Linear);
    tw::localX(t, -10, 1).withEase(tw::Ease::Linear);
    frames(rt, 2);
    EXPECT_NEAR(t->localPosition().x, 1 * 0.8f - 10 * 0.2f, 1e-5f);
  }
  // Creation order, not slot order: a newer tween in a recycled slot still writes last.
  Runtime rt;
  auto* t = GameObject::create()->transform();
  Box scratch;
  scratch.to(1, 0.1f);  // takes a slot and frees it after one frame
  tw::Tween older = tw::localX(t, 10, 1).withEase(tw::Ease::Linear);
  frames(rt, 2);  // the pass that frees the slot, then one that recycles freed slots
  float x = t->localPosition().x;
  tw::localX(t, -10, 1).withEase(tw::Ease::Linear);
  frames(rt, 1);
  float olderWrites = 3, newer = olderWrites * 0.9f - 10 * 0.1f;
  EXPECT_NEAR(x, 2, 1e-5f);
  EXPECT_NEAR(t->localPosition().x, newer, 1e-5f);
  EXPECT_TRUE(older.isActive());
}

TEST(Tween, FollowsTheTimeScaleUnlessInRealTime) {
  Runtime rt;
  Box scaled, real;
  scaled.to(1, 1).withEase(tw::Ease::Linear);
  real.to(1, 1).withEase(tw::Ease::Linear).inRealTime();
  Time::setTimeScale(0.2f);
  frames(rt, 5);
  EXPECT_NEAR(scaled.x, 0.1f, 1e-5f);
  EXPECT_NEAR(real.x, 0.5f, 1e-5f);
  Time::setTimeScale(0);
  frames(rt, 5);
  EXPECT_NEAR(scaled.x, 0.1f, 1e-5f);
  EXPECT_EQ(real.x, 1);
}

TEST(Tween, ValueKindsIntRoundingAndOffsets) {
  Runtime rt;
  int money = 100000000;  // beyond float precision
  std::vector<int> shown;
  tw::value([&] { return money; }, [&](int v) { money = v; }, 100000010, 0.5f)
      .withEase(tw::Ease::Linear)
      .onStepped([&] { shown.push_back(money); });
  Vec2 v2{0, 0};
  tw::value([&] { return v2; }, [&](Vec2 v) { v2 = v; }, Vec2(2, -2), 0.5f).byOffset();
  Color c = Color::black();
  tw::value([&] { return c; }, [&](Color x) { c = x; }, Color(1, 0.5f, 0, 0), 0.5f).withEase(tw::Ease::Linear);
  frames(rt, 5);
  EXPECT_EQ(shown, (std::vector<int>{100000002, 100000004, 100000006, 100000008, 100000010}));
  EXPECT_EQ(v2, Vec2(2, -2));
  EXPECT_EQ(c, Color(1, 0.5f, 0, 0));

  // Offsets add to the value read at the start, not at creation.
  float x = 5;
  tw::value([&] { return x; }, [&](float v) { x = v; }, 1.0f, 0.2f).byOffset().afterDelay(0.1f);
  x = 10;
  frames(rt, 3);
  EXPECT_EQ(x, 11);
}

TEST(Tween, FieldTweensWriteInPlaceAndDieWithTheirHolder) {
  Runtime rt;
  struct Pedaller : Component {
    float effort = 0.5f;
  };
  auto* p = GameObject::create()->add<Pedaller>();
  tw::Tween t = tw::field(p, &p->effort, 1, 0.2f).withEase(tw::Ease::Linear).repeat(tw::kEndless, tw::Repeat::PingPong);
  frames(rt, 1);
  EXPECT_NEAR(p->effort, 0.75f, 1e-6f);
  frames(rt, 2);
  EXPECT_NEAR(p->effort, 0.75f, 1e-6f);  // on the way back
  destroyImmediate(p->gameObject());
  frames(rt, 2);  // would write into freed memory if it outlived its holder
  EXPECT_FALSE(t.isActive());
  EXPECT_FALSE(tw::field(nullptr, nullptr, 1, 1).isActive());
}

TEST(Tween, CallbacksMayMakeAndKillTweens) {
  Runtime rt;
  Box box, sink;
  std::vector<tw::Tween> made;
  // A chain: each finish makes the next tween; the pool grows under it while it runs.
  std::function<void(int)> next = [&](int left) {
    tw::Tween t = box.to(float(left), 0.1f);
    if (left > 0)
      t.onFinished([&, left] {
        for (int i = 0; i < 3000; ++i) made.push_back(sink.to(1, 5));  // grows the pool
        next(left - 1);
      });
  };
  next(3);
  tw::Tween self;
  self = box.to(100, 1).onStepped([&] { self.kill(); });
  frames(rt, 8);
  EXPECT_EQ(box.x, 0);
  EXPECT_FALSE(self.isActive());
  for (auto& t : made) t.kill();
  // A capture too large for the inline storage still works.
  struct Big {
    double d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  } big;
  double sum = 0;
  box.to(1, 0.1f).onFinished([big, &sum] {
    for (double d : big.d) sum += d;
  });
  frames(rt, 2);
  EXPECT_EQ(sum, 36);
}

// Tweens that share a setter are written as one run; a setter that ends, pauses or reshapes a
// tween further along that run still takes effect before that tween is written.
TEST(Tween, ASetterMayChangeTheTweensAfterItInTheSamePass) {
  struct Probe {
    float x = 0;
    int writes = 0;
    std::function<void()> onWrite;
    tw::Tween to(float end, float seconds) {
      return tw::value([this] { return x; },
                       [this](float v) {
                         x = v, ++writes;
                         if (onWrite) onWrite();
                       },
                       end, seconds);
    }
  };
  Runtime rt;
  std::vector<Probe> probes(5);
  std::vector<tw::Tween> tweens;
  for (Probe& p : probes) tweens.push_back(p.to(10, 1));
  frames(rt, 2);  // 0.2 s: each probe written twice, the second time in one run
  probes[0].onWrite = [&] {
    probes[0].onWrite = nullptr;
    tweens[1].kill();
    tweens[2].pause();
    tweens[3].withEase(tw::Ease::Linear);
  };
  frames(rt, 1);
  EXPECT_EQ(probes[0].writes, 3);
  EXPECT_EQ(probes[1].writes, 2);
  EXPECT_EQ(probes[2].writes, 2);
  EXPECT_NEAR(probes[3].x, 3, 1e-5f);                       // 0.3 s of 1 s, linear now
  EXPECT_NEAR(probes[4].x, 10 * (1 - 0.7f * 0.7f), 1e-5f);  // out-quad, as before
  EXPECT_FALSE(tweens[1].isActive());
  EXPECT_FALSE(tweens[2].isPlaying());
}

TEST(Tween, ChurnReusesThePool) {
  Runtime rt;
  std::vector<float> xs(64);
  size_t bytesAfterWarmUp = 0;
  for (int frame = 0; frame < 300; ++frame) {
    for (int i = 0; i < 64; ++i)
      tw::value([&xs, i] { return xs[i]; }, [&xs, i](float v) { xs[i] = v; }, float(frame), 0.1f).onFinished([] {});
    rt.frame(1.0 / 60);
    if (frame == 50) bytesAfterWarmUp = tw::poolBytes();
  }
  EXPECT_EQ(tw::poolBytes(), bytesAfterWarmUp);
  EXPECT_LE(tw::activeCount(), 64 * 8);
}

TEST(Tween, NullTargetsAndStrangeArgumentsAreHarmless) {
  Runtime rt;
  tw::Tween none = tw::localPosition(nullptr, {1, 1, 1}, 1).withEase(tw::Ease::InBack).onFinished([] { FAIL(); });
  EXPECT_FALSE(none.isActive());
  tw::Tween defaulted;
  defaulted.pause();
  EXPECT_FALSE(tw::kill(defaulted));
  Box box;
  int finished = 0;
  // Zero length, even endless, ends at the first step instead of spinning for ever.
  box.to(2, 0).repeat(tw::kEndless).onFinished([&] { ++finished; });
  box.to(3, std::nanf("")).afterDelay(-1);
  frames(rt, 2);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(box.x, 3);
}

}  // namespace
