/*
 * Schedules kernel jobs, waits on complete() and checks the native arrays they wrote. Jobs with
 * one result write to a one-element array. The random jobs are checked by replaying the generator
 * from the same seed, or by comparing runs with equal seeds or different worker counts. The arrays
 * are not freed on scope exit, so every test disposes its own once the results have been read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/epsilon.hpp>
#include <set>

#include "engine/core/core.h"
#include "toolkit/jobs/job_kernels/job_kernels.h"

using namespace Pelmar;
using engine::Allocator;

namespace {

// The saved count is initialised before the constructor body changes it, so the destructor can put
// it back, even when a failed ASSERT leaves the test early.
struct Workers {
  int saved = engine::JobSystem::workerCount();
  explicit Workers(int n) { engine::JobSystem::setWorkerCount(n); }
  ~Workers() { engine::JobSystem::setWorkerCount(saved); }
};

bool near(Vec3 a, Vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

// The angle turns in the x-z plane and y passes through. Corner 1 of centre (1, 2, 3) and size 2
// lies at 30 degrees: x = 1 + 2 * 0.866 = 2.73, z = 3 + 2 * 0.5 = 4.
TEST(JobKernels, PointyHexCornersGoRoundFromMinusThirtyDegrees) {
  const float expected[] = {-30, 30, 90, 150, 210, 270};
  NativeArray<Vec3> r(1, Allocator::Temp);
  // Index 6 is included on purpose: it must wrap to corner 0, so that an outline drawn through
  // seven points closes.
  for (int i = 0; i <= 6; ++i) {
    engine::schedule(PointyHexCorner{{1, 2, 3}, 2, i, r}).complete();
    float a = expected[i % 6] * engine::kDeg2Rad;
    EXPECT_TRUE(near(r[0], {1 + 2 * std::cos(a), 2, 3 + 2 * std::sin(a)})) << i;
  }
  r.dispose();
}

// Both jobs go from 1 to 4 with a factor of 2. The float job extrapolates to 1 + 3 * 2 = 7; the
// vector job stops at its end, 4.
TEST(JobKernels, LerpsOvershootOnlyWhereUnclamped) {
  NativeArray<float> f(1, Allocator::Temp);
  NativeArray<Vec3> v(1, Allocator::Temp);
  engine::schedule(MathLerpJob{1, 4, 1, 2, f}).complete();
  EXPECT_FLOAT_EQ(f[0], 2 * 4 - 1);
  engine::schedule(V3LerpJob{{1, 0, 0}, {4, 0, 0}, 1, 2, v}).complete();
  EXPECT_EQ(v[0], Vec3(4, 0, 0));
  f.dispose();
  v.dispose();
}

// The trailing 2 and 0.5 multiply to 1, so the result shows the direction as used: length 0.5 is
// kept, length 10 is cut to 1.
TEST(JobKernels, MoveToDirectionKeepsShortStepsAndNormalisesLongOnes) {
  NativeArray<Vec3> r(1, Allocator::Temp);
  engine::schedule(MoveToDirection{false, 0, {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, 0.5f, r}).complete();
  EXPECT_TRUE(near(r[0], {0.5f, 0, 0}));
  engine::schedule(MoveToDirection{false, 0, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2, 0.5f, r}).complete();
  EXPECT_TRUE(near(r[0], {1, 0, 0}));
  r.dispose();
}

TEST(JobKernels, ComputeM4RandomDrawsOnlyForPositiveAxesAndSeedZeroDrawsZero) {
  const size_t n = 40;  // one batch: the generator runs through every element in order
  ComputeM4RandomJob job;
  job.positions = NativeArray<Vec3>(n, Allocator::Temp);
  job.result = NativeArray<Mat4>(n, Allocator::Temp);
  job.size = NativeArray<Vec3>(n, Allocator::Temp);
  job.rotation = NativeArray<Vec3>(n, Allocator::Temp);
  job.randomSize = {1, 3};
  job.randomRotation = {0, 90, -5};
  job.rnd.InitState(7);
  engine::scheduleParallelFor(job, static_cast<int>(n), 64).complete();
  // The replay must draw in the job's order, scale first and then y, element after element. The x
  // axis (0) and z axis (-5) take no draw; a draw for either would shift every later value.
  Random32 g;
  g.InitState(7);
  for (size_t i = 0; i < n; ++i) {
    float s = 1 + 2 * g.NextFloat();
    float y = 90 * g.NextFloat();
    EXPECT_EQ(job.size[i], Vec3(s));
    EXPECT_EQ(job.rotation[i], Vec3(0, y, -5));
  }
  // With seed 0 each draw gives 0, leaving the lower bound 1 as size and 0 for y, while -5 is
  // still passed on as it is.
  job.rnd.InitState(0);
  engine::scheduleParallelFor(job, static_cast<int>(n), 64).complete();
  EXPECT_EQ(job.size[5], Vec3(1));
  EXPECT_EQ(job.rotation[5], Vec3(0, 0, -5));
  // Disabled elements of ComputeM4Job vanish: zero scale at their position.
  ComputeM4Job m{job.positions, job.rotation, job.size, NativeArray<bool>(n, Allocator::Temp), job.result};
  // The copy of this array inside m sees the write, because copied native arrays share their
  // storage. For the same reason m's output is read through job.result, and only m.enable needs a
  // dispose of its own.
  job.positions[3] = {4, 5, 6};
  engine::scheduleParallelFor(m, static_cast<int>(n), 64).complete();
  // glm matrices are indexed by column: column 3 holds the translation, and the length of column 0
  // is the x scale.
  EXPECT_EQ(Vec3(job.result[3][3]), Vec3(4, 5, 6));
  EXPECT_EQ(glm::length(Vec3(job.result[3][0])), 0.0f);
  for (auto* a : {&job.positions, &job.size, &job.rotation}) a->dispose();
  job.result.dispose();
  m.enable.dispose();
}

// Swapping into the result from the unshuffled list, or from several threads at once, can lose
// one transform and hold another twice; the shuffle must hold each exactly once.
TEST(JobKernels, RandomTransformListIsATruePermutationForAnyWorkerCount) {
  engine::Runtime rt;
  std::vector<engine::Transform*> ts;
  for (int i = 0; i < 300; ++i) ts.push_back(engine::GameObject::create("t" + std::to_string(i))->transform());
  std::vector<int> reference;
  for (int workers : {0, 1, 2, 8}) {
    Workers w(workers);
    engine::TransformAccessArray list(ts);
    NativeArray<TransformAccess> a(ts.size(), Allocator::Temp), b(ts.size(), Allocator::Temp);
    engine::scheduleTransforms(TransformAccessListJob{a}, list).complete();
    engine::scheduleTransforms(RandomTransformListJob{1987, a, b}, list).complete();
    std::vector<int> order;
    for (size_t i = 0; i < b.length(); ++i) order.push_back(b[i].index());
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // The indices stand for the transforms, so a lost or doubled one breaks the sorted run 0 to
    // 299 at that place.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(sorted[i], i) << "every transform exactly once";
    EXPECT_NE(order, sorted) << "actually shuffled";
    // The run with 0 workers comes first and sets the order that the runs with 1, 2 and 8 must
    // repeat.
    if (reference.empty())
      reference = order;
    else
      EXPECT_EQ(order, reference) << workers << " workers";
    a.dispose();
    b.dispose();
    list.dispose();
  }
}

TEST(JobKernels, RandomListJobShufflesACopyTheSameWayForTheSameSeed) {
  std::vector<int> in(50);
  for (int i = 0; i < 50; ++i) in[i] = i;
  auto run = [&](uint32_t seed) {
    NativeArray<int> a(in, Allocator::Temp), r(in.size(), Allocator::Temp);
    engine::schedule(RandomListJob<int>{seed, a, r}).complete();
    // Copied out before the dispose below, as the array's memory is gone afterwards.
    std::vector<int> out = r.toVector();
    EXPECT_EQ(a.toVector(), in) << "the input is left as it was";
    a.dispose();
    r.dispose();
    return out;
  };
  std::vector<int> x = run(9), y = run(9), z = run(10);
  EXPECT_EQ(x, y);
  EXPECT_NE(x, z);
  // 50 different values in 50 places means that none was taken twice.
  EXPECT_EQ(std::set<int>(x.begin(), x.end()).size(), 50u);
}

}  // namespace
