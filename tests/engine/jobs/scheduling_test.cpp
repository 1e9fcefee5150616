/*
 * Runs small job records through the scheduler and checks the results against those of a plain
 * loop in index order. A record is a struct with an `execute` method; it is copied into the job,
 * and its `NativeArray` handles lead back to shared memory, so results are read from the arrays
 * after `complete`. Transform jobs work on captured poses, and the scene changes when the handle
 * is completed. Most tests repeat with zero and with several workers, since the outcome must not
 * depend on that count.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <glm/gtc/epsilon.hpp>
#include <thread>

#include "engine/core/core.h"
#include "engine/jobs/jobs.h"

using namespace engine;

namespace {

bool near(Vec3 a, Vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

// Restores the worker count a test changed.
struct Workers {
  // The member initialiser runs before the constructor body, so this holds the count from before
  // the change.
  int saved = JobSystem::workerCount();
  explicit Workers(int n) { JobSystem::setWorkerCount(n); }
  ~Workers() { JobSystem::setWorkerCount(saved); }
};

struct SquareJob {
  NativeArray<float> values;
  void execute(int i) { values[i] = values[i] * values[i]; }
};

// Keeps generator state in the record: results depend on how indices are grouped into copies.
struct StatefulJob {
  uint32_t state;
  NativeArray<uint32_t> out;
  // Each index advances the state left by the one before it in the same copy. The output therefore
  // stays the same across worker counts only if indices are split into batches in the same way
  // each time.
  void execute(int i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out[i] = state + static_cast<uint32_t>(i);
  }
};

struct NoiseRowJob {
  NativeArray<float> out;
  int width;
  // One index covers a whole row, writing elements row * width to row * width + width - 1, so rows
  // never overlap and need no locking.
  void execute(int row) {
    for (int i = 0; i < width; ++i) out[row * width + i] = classicNoise(Vec2(i * 0.031f, row * 0.017f));
  }
};

struct ThrowingJob {
  void execute(int i) {
    if (i == 77) throw std::runtime_error("bad element 77");
  }
};

struct OrderJob {
  static constexpr bool kRunInOrder = true;
  NativeArray<int> log;
  NativeArray<int> next;
  std::thread::id* thread;
  // The shared counter is incremented without synchronisation. That works only because
  // `kRunInOrder` keeps two indices from running at once.
  void execute(int i) {
    log[next[0]++] = i;
    (void)thread;
  }
};

template <class T>
std::vector<uint8_t> bytes(const std::vector<T>& v) {
  // Comparing raw bytes is stricter than comparing floats: 0 and -0 differ, and a NaN equals an
  // identical NaN. The element type must be trivially copyable.
  std::vector<uint8_t> b(v.size() * sizeof(T));
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST(Jobs, SameKernelsGiveBitIdenticalOutputsForEveryWorkerCount) {
  std::vector<uint8_t> reference;
  for (int workers : {0, 1, 2, 8}) {
    Workers w(workers);
    ASSERT_EQ(JobSystem::workerCount(), workers);
    NativeArray<float> squares(3000, Allocator::Temp);
    for (size_t i = 0; i < squares.length(); ++i) squares[i] = 0.1f * static_cast<float>(i) - 7.3f;
    NativeArray<uint32_t> drawn(3000, Allocator::Temp);
    NativeArray<float> noise(64 * 64, Allocator::Temp);
    // The three jobs are scheduled before any is completed, so they can be in flight together;
    // each writes its own array.
    JobHandle a = scheduleParallelFor(SquareJob{squares}, 3000, 64);
    JobHandle b = scheduleParallelFor(StatefulJob{12345u, drawn}, 3000, 64);
    JobHandle c = scheduleParallelFor(NoiseRowJob{noise, 64}, 64, 4);
    a.complete();
    b.complete();
    c.complete();
    std::vector<uint8_t> all = bytes(squares.toVector());
    auto more = bytes(drawn.toVector());
    all.insert(all.end(), more.begin(), more.end());
    more = bytes(noise.toVector());
    all.insert(all.end(), more.begin(), more.end());
    // The first pass, with zero workers, supplies the reference of 40384 bytes: 12000 for each
    // array of 3000 and 16384 for the noise. Later passes must match it bit for bit.
    if (reference.empty())
      reference = all;
    else
      EXPECT_EQ(all, reference) << workers << " workers";
    squares.dispose();
    drawn.dispose();
    noise.dispose();
  }
}

TEST(Jobs, SingleAndParallelForRunEveryIndexOnceAndCompleteOnTheCaller) {
  for (int workers : {0, 3}) {
    Workers w(workers);
    NativeArray<int> hits(10'001, Allocator::Temp);
    struct Count {
      NativeArray<int> hits;
      void execute(int i) { hits[i] += 1; }
    };
    // 10,001 is not a multiple of 7, so 1428 full batches leave 5 indices over, and those must run
    // as well. An index run twice would show as a 2.
    scheduleParallelFor(Count{hits}, 10'001, 7).complete();
    for (size_t i = 0; i < hits.length(); ++i) ASSERT_EQ(hits[i], 1) << i;
    struct One {
      NativeArray<int> r;
      void execute() { r[0] = 42; }
    };
    JobHandle h = schedule(One{hits});
    h.complete();
    h.complete();  // a second complete is harmless
    EXPECT_TRUE(h.isCompleted());
    EXPECT_EQ(hits[0], 42);
    scheduleParallelFor(Count{hits}, 0, 64).complete();  // empty range
    hits.dispose();
  }
}

TEST(Jobs, ErrorsInsideJobsReachCompleteOnTheCallingThread) {
  for (int workers : {0, 2}) {
    Workers w(workers);
    JobHandle h = scheduleParallelFor(ThrowingJob{}, 200, 8);
    // The exception must arrive with its own type, even if a worker threw it.
    EXPECT_THROW(h.complete(), std::runtime_error);
    NativeArray<float> gone(10, Allocator::Temp);
    NativeArray<float> handle = gone;
    gone.dispose();
    // Scheduling and completing share one expression, so the error may come from either.
    EXPECT_THROW(scheduleParallelFor(SquareJob{handle}, 10, 4).complete(), JobError) << "use after dispose in a job";
    NativeArray<float> shortArray(5, Allocator::Temp);
    EXPECT_THROW(scheduleParallelFor(SquareJob{shortArray}, 10, 4).complete(), JobError) << "index out of range";
    shortArray.dispose();
  }
}

TEST(Jobs, RecordsThatAskForOrderRunInIndexOrder) {
  Workers w(4);
  NativeArray<int> log(500, Allocator::Temp), next(1, Allocator::Temp);
  // A batch size of 1 with four workers gives the scheduler the most chances to mix up the order.
  scheduleParallelFor(OrderJob{log, next, nullptr}, 500, 1).complete();
  for (int i = 0; i < 500; ++i) ASSERT_EQ(log[i], i);
  log.dispose();
  next.dispose();
}

struct LiftJob {
  float dy;
  void execute(int i, TransformAccess& t) {
    // The new position builds on the captured one, so running the job twice on the same array
    // lifts twice.
    t.setPosition(t.position() + Vec3(0, dy, 0));
    t.setLocalScale(Vec3(static_cast<float>(i + 1)));
    t.setRotation(quatFromEuler({0, 90, 0}));
  }
};

TEST(Jobs, TransformJobsChangeTheSceneOnlyWhenCompleted) {
  for (int workers : {0, 2}) {
    Workers w(workers);
    Runtime rt;
    auto* parent = GameObject::create("parent")->transform();
    parent->setPosition({10, 0, 0});
    parent->setEulerAngles({0, 90, 0});
    parent->setLocalScale({2, 2, 2});
    std::vector<Transform*> ts;
    for (int i = 0; i < 100; ++i) {
      auto* t = GameObject::create("t")->transform();
      t->setPosition({static_cast<float>(i), 1, 0});
      // Odd transforms go under a parent that is moved, turned and scaled, while keeping their
      // world position. World values set by the job must then be converted to local ones
      // correctly.
      if (i % 2) t->setParent(parent, true);
      ts.push_back(t);
    }
    TransformAccessArray access(ts);
    JobHandle h = scheduleTransforms(LiftJob{5}, access);
    // The world stays as it was until complete, however far the workers are.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(near(ts[i]->position(), {static_cast<float>(i), 1, 0}));
    h.complete();
    for (int i = 0; i < 100; ++i) {
      // The lift of 5 takes y from 1 to 6, for roots and children alike.
      EXPECT_TRUE(near(ts[i]->position(), {static_cast<float>(i), 6, 0}, 1e-3f)) << i;
      EXPECT_LT(angleBetween(ts[i]->rotation(), quatFromEuler({0, 90, 0})), 0.05f) << i;
      EXPECT_EQ(ts[i]->localScale(), Vec3(static_cast<float>(i + 1)));
    }
    // A transform destroyed before completion is skipped, the others still move.
    JobHandle h2 = scheduleTransforms(LiftJob{1}, access);
    // Destroying happens between scheduling and completing, so the write-back must notice that
    // this transform is gone.
    destroyImmediate(ts[0]->gameObject());
    h2.complete();
    EXPECT_EQ(access.transform(0), nullptr);
    // The second lift adds 1 to the 6 left by the first.
    EXPECT_TRUE(near(ts[1]->position(), {1, 7, 0}, 1e-3f));
    access.dispose();
    // No `complete` is called here: a disposed array is refused at scheduling.
    EXPECT_THROW(scheduleTransforms(LiftJob{1}, access), JobError);
  }
}

// Sets index i's local position to (i, 0, 0) and scale to (mark): whichever index of a transform
// listed twice writes last is visible in its scale.
struct MarkJob {
  float mark;
  void execute(int i, TransformAccess& t) {
    t.setLocalPosition({static_cast<float>(i), 0, 0});
    t.setLocalScale(Vec3(mark + static_cast<float>(i)));
  }
};

TEST(Jobs, LargeTransformJobsWriteBackAsIfInIndexOrder) {
  for (int workers : {0, 3}) {
    Workers w(workers);
    Runtime rt;
    // Enough transforms for the write-back to be spread over blocks, with a transform listed
    // twice far apart, a parent with a child, and a transform that gains a child mid-job.
    std::vector<Transform*> ts;
    for (int i = 0; i < 5000; ++i) ts.push_back(GameObject::create("t")->transform());
    Transform* child = GameObject::create("child", ts[10])->transform();
    child->setLocalPosition({0, 1, 0});
    // The transform from index 7 now also fills index 4000. Both write to it, with scales 107 and
    // 4100, and the later index must win whichever worker finishes last.
    ts[4000] = ts[7];
    TransformAccessArray access(ts);
    JobHandle h = scheduleTransforms(MarkJob{100}, access);
    // Created after scheduling, so this child was not there when the job was set up, yet it must
    // still follow its parent's write.
    Transform* late = GameObject::create("late", ts[20])->transform();
    late->setLocalPosition({0, 2, 0});
    h.complete();
    EXPECT_EQ(ts[7]->localScale(), Vec3(4100)) << "the later index wins";
    EXPECT_EQ(ts[7]->localPosition(), Vec3(4000, 0, 0));
    EXPECT_EQ(ts[4999]->localPosition(), Vec3(4999, 0, 0));
    // Children follow their parents' writes (scaled by 100 + the parent's index).
    EXPECT_TRUE(near(child->position(), {10, 110, 0}, 1e-3f));
    EXPECT_TRUE(near(late->position(), {20, 240, 0}, 1e-3f));
    access.dispose();
  }
}

// 3,000 transforms: roots interleaved with children of two unlisted parents, one moved and one
// turned and scaled.
struct InterleavedChildren {
  Transform* parents[2];
  std::vector<Transform*> ts;
};
InterleavedChildren interleavedChildren() {
  InterleavedChildren scene{{GameObject::create("a")->transform(), GameObject::create("b")->transform()}, {}};
  scene.parents[0]->setPosition({10, 0, 0});
  scene.parents[1]->setEulerAngles({0, 90, 0});
  scene.parents[1]->setLocalScale(Vec3(2));
  for (int i = 0; i < 3000; ++i) {
    auto* t = GameObject::create("t")->transform();
    t->setPosition({static_cast<float>(i), 0, 0});
    // Multiples of 3 stay roots. The others switch parent after each run of seven indices, so
    // neighbours in the list often have different parents. World positions are kept, leaving each
    // at (i, 0, 0).
    if (i % 3) t->setParent(scene.parents[(i / 7) % 2], true);
    scene.ts.push_back(t);
  }
  return scene;
}

TEST(Jobs, LargeTransformArraysCapturedInBlocksKeepParentsAndRepeats) {
  Workers w(3);
  Runtime rt;
  // Once the array is known to list each transform once, its capture runs in blocks and the
  // parents' frames are found afterwards.
  std::vector<Transform*> ts = interleavedChildren().ts;
  TransformAccessArray access(ts);
  // Several rounds on one array let later ones use what was learned about it earlier; each adds 1
  // to y.
  for (int round = 1; round <= 3; ++round) {
    scheduleTransforms(LiftJob{1}, access).complete();
    // The uneven step visits 0, 1, 3, 7, 10, 11 and so on, which samples roots and children of
    // both parents.
    for (int i = 0; i < 3000; i += 1 + i % 5)
      ASSERT_TRUE(near(ts[i]->position(), {static_cast<float>(i), static_cast<float>(round), 0}, 1e-3f))
          << "round " << round << " index " << i;
  }
  // A repeat brought in by setTransforms is written back in index order again.
  ts[2500] = ts[5];
  access.setTransforms(ts);
  scheduleTransforms(MarkJob{100}, access).complete();
  // Index 2500 gives 100 + 2500 = 2600; if index 5 had won, the scale would be 105.
  EXPECT_EQ(ts[5]->localScale(), Vec3(2600));
  access.dispose();
}

// A scene of 3,000 listed transforms: roots, children of two parents that are listed too, a
// watched one and one with a child that is not listed.
std::vector<Transform*> mixedScene() {
  auto [parents, ts] = interleavedChildren();
  // The parents replace two entries in the list, so they have listed children both before and
  // after them. The replaced transforms stay in the scene but are no longer changed by the job.
  ts[1500] = parents[0];
  ts[2900] = parents[1];
  ts[40]->setWatched(true);
  GameObject::create("unlisted child", ts[99])->transform()->setLocalPosition({0, 1, 0});
  return ts;
}

TEST(Jobs, RunTransformsMakesTheChangesOfAScheduledJob) {
  Workers w(3);
  std::vector<std::array<float, 10>> want;
  // The scheduled pass goes first and fills `want`; the direct pass is compared with it. Each pass
  // builds the scene again in a new `Runtime`, so both start from the same poses.
  for (bool run : {false, true}) {
    Runtime rt;
    std::vector<Transform*> ts = mixedScene();
    TransformAccessArray access(ts);
    for (int round = 0; round < 3; ++round) {
      if (run)
        runTransforms(LiftJob{1}, access);
      else
        scheduleTransforms(LiftJob{1}, access).complete();
    }
    for (size_t i = 0; i < ts.size(); ++i) {
      const Vec3 p = ts[i]->localPosition(), s = ts[i]->localScale();
      const Quat q = ts[i]->localRotation();
      const std::array<float, 10> pose{p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z};
      // Ten floats hold local position, rotation and scale, and they are compared as bytes, so a
      // difference in the last bit fails too.
      if (!run)
        want.push_back(pose);
      else
        ASSERT_EQ(std::memcmp(pose.data(), want[i].data(), sizeof pose), 0) << "index " << i;
    }
    access.dispose();
  }
}

TEST(Jobs, TransformAccessesOutsideTheirArrayAreAnError) {
  Runtime rt;
  auto* t = GameObject::create("t")->transform();
  std::vector<Transform*> ts{t};
  // Declared outside the block so that it outlives the array it comes from. The transform itself
  // still exists afterwards; it is the end of the array that makes the access invalid.
  TransformAccess kept;
  {
    TransformAccessArray access(ts);
    kept = access.access(0);
    EXPECT_TRUE(kept.isValid());
    EXPECT_THROW(access.access(1), JobError);
  }
  EXPECT_FALSE(kept.isValid());
  EXPECT_THROW(kept.position(), JobError);
  EXPECT_THROW(kept.setLocalScale(Vec3(1)), JobError);
}

}  // namespace
