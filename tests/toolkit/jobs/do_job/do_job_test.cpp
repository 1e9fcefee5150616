/*
 * Checks the DoJob operations on both of their paths, through jobs and directly, as chosen by the
 * global switch DoJob::NoJobs. Some operations must agree on both paths, such as the matrices and
 * transform moves; others give different results, and the tests pin each one down. Small scope
 * objects set the switch or the worker count and restore it on exit, so tests do not affect each
 * other. Tests that create game objects also need a live engine::Runtime. Array tests further
 * check length errors, identical results across worker counts and the release of native memory.
 */
#include "toolkit/jobs/do_job/do_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/epsilon.hpp>

#include "engine/core/core.h"

using namespace Pelmar;

namespace {

// The tolerance applies to each axis separately, not to the distance between the points.
bool near(Vec3 a, Vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

// Runs a test body with jobs and without, restoring the switch.
struct NoJobsScope {
  // Member initialisers run before the constructor body, so this captures the old value before the
  // switch is overwritten.
  bool saved = DoJob::NoJobs;
  explicit NoJobsScope(bool v) { DoJob::NoJobs = v; }
  ~NoJobsScope() { DoJob::NoJobs = saved; }
};

struct Workers {
  // Read before the constructor body changes the count, for the same reason as in NoJobsScope.
  int saved = engine::JobSystem::workerCount();
  explicit Workers(int n) { engine::JobSystem::setWorkerCount(n); }
  ~Workers() { engine::JobSystem::setWorkerCount(saved); }
};

TEST(DoJob, CheckJobLogsGreenOnPhonesAndGreyOnTheWebPlayer) {
  // CheckJob writes NoJobs itself and the web player call leaves it true; this scope's destructor
  // undoes that for later tests.
  NoJobsScope scope(false);
  {
    engine::log::Capture log;
    DoJob::CheckJob(JobPlatform::Native);
    EXPECT_FALSE(DoJob::NoJobs);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "<color=#00FF00>Job can work</color>");
  }
  engine::log::Capture log;
  DoJob::CheckJob(JobPlatform::WebPlayer);
  EXPECT_TRUE(DoJob::NoJobs);
  EXPECT_EQ(log.lines().at(0).text, "<color=#808080>Job can`t work</color>");
  EXPECT_EQ(DoJob::BatchCount, 64);
}

TEST(DoJob, SingleValueOperationsWithAndWithoutJobs) {
  struct Case {
    bool noJobs;
    float lerp;
    Vec3 moveShort;  // zeroY, horizontal distance 0.5, gravity 3, speed 2, time 0.5
  };
  // For Lerp(0, 10, 1, 2) the last two arguments multiply to a factor of 2. The job path does not
  // clamp it and overshoots to 20; the direct path stops at the end value 10.
  const Case cases[] = {
      {false, 20, {0.5f, 1.5f, 0}},  // with jobs: d = (0.5, gravity time, 0), |d| >= 1 -> unit, times speed time
      {true, 10, {1, 0, 0}},         // without: flat and always speed time long
  };
  for (const Case& c : cases) {
    NoJobsScope scope(c.noJobs);
    EXPECT_FLOAT_EQ(DoJob::Lerp(0, 10, 1, 2), c.lerp);
    EXPECT_EQ(DoJob::V3Lerp({0, 0, 0}, {1, 2, 3}, 1, 5), Vec3(1, 2, 3)) << "never passes t";
    // The height 9 is dropped by zeroY. With jobs, gravity time is 3 * 0.5 = 1.5, so d is about
    // 1.58 long; scaled to unit length and multiplied by speed time 2 * 0.5 = 1, it gives about
    // (0.32, 0.95, 0).
    Vec3 step = DoJob::MoveToDirection({0.5f, 9, 0}, {0, 0, 0}, {0, 0, 0}, 3, 2, 0.5f, true);
    if (c.noJobs)
      EXPECT_TRUE(near(step, c.moveShort));
    else
      EXPECT_TRUE(near(step, engine::normalized(Vec3(0.5f, 1.5f, 0)) * 2.0f * 0.5f));
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(near(DoJob::PointyHexCorner({0, 0, 0}, 1, i), PointyHexCorner::corner({0, 0, 0}, 1, i)));
  }
  // Without gravity's lift the short step keeps its length: min(|d|, 1) speed time.
  NoJobsScope jobs(false);
  // Here d is 0.5 long, below 1, so it is not normalised and the step is 0.5 * 1. The direct path
  // would step a full 1.
  EXPECT_TRUE(near(DoJob::MoveToDirection({0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 2, 0.5f, true), {0.5f, 0, 0}));
}

TEST(DoJob, TheTwoNoisesStayDistinct) {
  // The lows start at 1 and the highs at -1, so the samples themselves set the ranges.
  float loJobs = 1, loDirect = 1, hiJobs = -1, hiDirect = -1;
  for (int i = 0; i < 400; ++i) {
    Vec3 p(i * 0.37f, 0, i * 0.21f);
    Vec3 a, b;
    {
      NoJobsScope s(false);
      a = DoJob::NoiseV3(p, 1.3f);
    }
    {
      NoJobsScope s(true);
      b = DoJob::NoiseV3(p, 1.3f);
    }
    // One noise value is used for both x and z, and y stays 0. It is sampled at the point's x and
    // z times the scale 1.3, with exact equality to the noise function of each path.
    EXPECT_EQ(a.x, a.z);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.x, engine::classicNoise({p.x * 1.3f, p.z * 1.3f}));
    EXPECT_EQ(b.x, engine::perlinNoise(p.x * 1.3f, p.z * 1.3f));
    loJobs = std::min(loJobs, a.x), hiJobs = std::max(hiJobs, a.x);
    loDirect = std::min(loDirect, b.x), hiDirect = std::max(hiDirect, b.x);
  }
  EXPECT_LT(loJobs, -0.3f);    // classic: about -1 .. 1
  EXPECT_GT(loDirect, -0.1f);  // the engine's: about 0 .. 1
  EXPECT_GT(hiDirect, 0.7f);
}

TEST(DoJob, ComputeM4ZeroScalesDisabledElementsAndChecksLengths) {
  std::vector<Vec3> pos{{1, 2, 3}, {4, 5, 6}}, rot{{0, 90, 0}, {0, 0, 0}}, scl{{2, 2, 2}, {1, 1, 1}};
  std::vector<bool> enable{true, false};
  for (bool noJobs : {false, true}) {
    NoJobsScope s(noJobs);
    std::vector<Mat4> m = DoJob::ComputeM4(pos, rot, scl, enable);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], engine::trs(pos[0], engine::quatFromEuler(rot[0]), scl[0]));
    // Matrices are column-major, so column 3 is the translation and column 0 the scaled x axis. A
    // disabled element therefore keeps its index and position but collapses to zero size.
    EXPECT_EQ(Vec3(m[1][3]), pos[1]);
    EXPECT_EQ(m[1][0], glm::vec4(0));
    std::vector<Vec3> shortList{{1, 1, 1}};
    EXPECT_THROW(DoJob::ComputeM4(pos, rot, shortList, enable), std::invalid_argument);
  }
}

TEST(DoJob, EvaluateRadialPositionPlacesAQuarterTurnApart) {
  for (bool noJobs : {false, true}) {
    NoJobsScope s(noJobs);
    std::vector<Vec3> p = DoJob::EvaluateRadialPosition(0, 4, 2, 0.5f, 0, 1, 0, 1, 0);
    ASSERT_EQ(p.size(), 4u);
    // Noise 0 samples the noise at the origin; the classic is 0 there, the engine's 0.5.
    float offset = noJobs ? engine::perlinNoise(0, 0) : 0;
    // The two paths also differ in radius: the direct one adds the full 0.5 to the radius 2, the
    // job one adds nothing here. With the noise offset, point 0 is (3, 0, 0.5) directly and (2, 0,
    // 0) with jobs.
    float r = noJobs ? 2.5f : 2.0f;
    const Vec3 dirs[] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(near(p[i], dirs[i] * r + Vec3(offset, 0, offset), 1e-3f)) << i << " noJobs " << noJobs;
  }
}

TEST(DoJob, ArrayResultsAreBitIdenticalForEveryWorkerCountAndFreeEverything) {
  std::vector<Vec3> pos(1000);
  for (size_t i = 0; i < pos.size(); ++i) pos[i] = {float(i) * 0.1f, 0, float(i % 7)};
  std::vector<Mat4> ref;
  std::vector<Vec3> refRadial;
  // Taken before the first DoJob call, so a native array left over from any worker count shows up
  // in the final comparison.
  const size_t live = engine::nativeAllocationCount();
  for (int workers : {0, 1, 2, 8}) {
    Workers w(workers);
    std::vector<Vec3> sizes, rotations;
    std::vector<Mat4> m = DoJob::ComputeM4Random(pos, {0.5f, 2}, {10, 360, 0}, sizes, rotations, 42);
    std::vector<Vec3> radial = DoJob::EvaluateRadialPosition(3, 500, 4, 1, 0.01f, 2, 0.3f, 1.5f, 0.7f);
    EXPECT_EQ(sizes.size(), 1000u);
    // The run with 0 workers becomes the reference for 1, 2 and 8.
    if (ref.empty()) {
      ref = m;
      refRadial = radial;
    } else {
      // Comparing bytes is stricter than comparing floats: even 0 and -0 would count as a
      // difference.
      EXPECT_EQ(0, std::memcmp(m.data(), ref.data(), m.size() * sizeof(Mat4))) << workers << " workers";
      EXPECT_EQ(0, std::memcmp(radial.data(), refRadial.data(), radial.size() * sizeof(Vec3))) << workers;
    }
  }
  EXPECT_EQ(engine::nativeAllocationCount(), live) << "every native array was disposed";
}

TEST(DoJob, ShuffleAlwaysUsesItsOwnSeedAndHandsBackOnlyAnOrder) {
  engine::Runtime rt;
  std::vector<engine::Transform*> ts;
  for (int i = 0; i < 20; ++i) ts.push_back(engine::GameObject::create()->transform());
  std::vector<engine::TransformAccess> a = DoJob::ShuffleJob(ts, 1), b = DoJob::ShuffleJob(ts, 99);
  ASSERT_EQ(a.size(), 20u);
  std::vector<int> ia, ib;
  for (auto& x : a) ia.push_back(x.index());
  for (auto& x : b) ib.push_back(x.index());
  EXPECT_EQ(ia, ib) << "the seed argument has no effect";
  // Sorted, the indices must be exactly 0 to 19, which proves that no transform was lost or
  // repeated.
  std::vector<int> sorted = ia;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
  // An index can still be read from the returned entries, but reaching the transform through them
  // throws.
  EXPECT_THROW(a[0].position(), engine::JobError) << "its list is gone";
  std::vector<int> values{1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<int> shuffled = DoJob::ShuffleJob<int>(values, 4);
  EXPECT_EQ(shuffled, DoJob::ShuffleJob<int>(values, 4));
  // `values` is already ascending, so sorting the shuffled copy must give it back if it holds the
  // same elements.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, values);
}

TEST(DoJob, TransformOperationsMoveTheTransformsTheSameWithAndWithoutJobs) {
  for (bool noJobs : {false, true}) {
    NoJobsScope s(noJobs);
    engine::Runtime rt;
    auto* parent = engine::GameObject::create("p")->transform();
    parent->setPosition({5, 0, 0});
    auto* t = engine::GameObject::create("t", parent)->transform();
    // A quarter of the way from 0 to 10 is 2.5 in world space, whatever the parent's offset of 5.
    DoJob::DoPosition(t, {0, 0, 0}, {10, 0, 0}, 1, 0.25f, false);
    EXPECT_TRUE(near(t->position(), {2.5f, 0, 0}));
    // The last argument switches to local space: halfway is local x = 5, which is world x = 10
    // under this parent.
    DoJob::DoPosition(t, {0, 0, 0}, {10, 0, 0}, 1, 0.5f, true);
    EXPECT_TRUE(near(t->localPosition(), {5, 0, 0}));
    // The child's world position depends on whether it or its parent moves last. The checks below
    // read the parent's position and the child's scale and rotation, which do not depend on that
    // order.
    std::vector<engine::Transform*> ts{t, parent};
    std::vector<Vec3> to{{1, 2, 3}, {7, 0, 0}}, size{{2, 2, 2}, {1, 1, 1}}, rot{{0, 90, 0}, {0, 0, 0}};
    DoJob::SetPosition(ts, to, size, rot);
    EXPECT_EQ(parent->position(), Vec3(7, 0, 0));
    EXPECT_EQ(t->localScale(), Vec3(2));
    EXPECT_LT(engine::angleBetween(t->rotation(), engine::quatFromEuler({0, 90, 0})), 0.1f);
    std::vector<Vec3> shortList{{0, 0, 0}};
    EXPECT_THROW(DoJob::SetPosition(ts, shortList, size, rot), std::invalid_argument);
    // Look-at turns part of the way (dt x smooth of the angle) on the horizontal plane.
    rt.frame(0.1);
    float dt = engine::Time::deltaTime();
    auto* looker = engine::GameObject::create("l")->transform();
    // With the height 50 ignored, the target lies along +x, 90 degrees from the looker's initial
    // +z. A dt of 0.1 and smooth of 1 would turn it 9 degrees.
    DoJob::MoveRotationLookAt(looker, {10, 50, 0}, 1);
    EXPECT_NEAR(engine::angleBetween(looker->rotation(), engine::identityQuat()), 90 * dt, 1.0f) << "noJobs " << noJobs;
    EXPECT_NEAR(looker->forward().y, 0, 1e-4f);
    // A smooth of 1 / dt makes dt x smooth equal 1, so one call covers the whole remaining angle.
    DoJob::MoveEulerAngles(looker, {0, 0, 0}, 1.0f / dt, true);
    EXPECT_LT(engine::angleBetween(looker->localRotation(), engine::identityQuat()), 0.1f);
  }
}

}  // namespace
