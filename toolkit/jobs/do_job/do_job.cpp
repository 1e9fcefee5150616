/*
 * Wraps the job kernels in blocking calls. Single values go through runSingle and single
 * transforms through runOnTransform; the array operations build native arrays or views, wait for
 * the job, and copy results out before disposing. Most operations test NoJobs on each call and
 * then compute directly, so CheckJob has to run before them to have an effect. SetPosition alone
 * keeps state between calls, a transform list owned by the runtime.
 */
#include "toolkit/jobs/do_job/do_job.h"

#include <stdexcept>

#include "engine/core/core.h"
#include "engine/math/elementary.h"
#include "engine/physics/world.h"

namespace Pelmar {

using engine::Allocator;
using engine::clamp01;
using engine::NativeArray;
using engine::Transform;
using engine::TransformAccessArray;

namespace {

// Runs a single job with a one-element result and returns that element.
template <class T, class Job>
T runSingle(Job job, NativeArray<T>& result) {
  // The job is a copy, but its NativeArray refers to the same memory as result, so the element it
  // writes can be read here once complete returns.
  engine::schedule(job).complete();
  // The element must be copied out before dispose gives up the array.
  T value = result[0];
  result.dispose();
  return value;
}

// Runs a transform job on one transform by wrapping it in a one-element list. The job has to
// complete before the list is disposed, because it reaches the transform through that list.
template <class Job>
void runOnTransform(const Job& job, Transform* tran) {
  Transform* one[] = {tran};
  TransformAccessArray list(one);
  engine::scheduleTransforms(job, list).complete();
  list.dispose();
}

// Guards kernels that index several arrays with one index. A mismatch throws with a text such as
// "DoJob.ComputeM4: scales has 3 elements, 4 needed".
void requireLength(size_t got, size_t want, const char* op, const char* what) {
  if (got != want)
    throw std::invalid_argument(std::string("DoJob.") + op + ": " + what + " has " + std::to_string(got) +
                                " elements, " + std::to_string(want) + " needed");
}

// A native view of a caller's array for a kernel that only reads it.
template <class T>
NativeArray<T> viewOf(std::span<const T> values) {
  // The view type wants mutable elements, hence the const_cast. A kernel that wrote through this
  // view would change data the caller passed as const.
  return NativeArray<T>::view(std::span<T>(const_cast<T*>(values.data()), values.size()));
}

Quat readRotation(Transform* t, bool local) { return local ? t->localRotation() : t->rotation(); }
void writeRotation(Transform* t, bool local, Quat q) {
  if (local)
    t->setLocalRotation(q);
  else
    t->setRotation(q);
}

}  // namespace

JobPlatform runningJobPlatform() {
#ifdef __EMSCRIPTEN__
  return JobPlatform::WebPlayer;
#else
  return JobPlatform::Native;
#endif
}

void DoJob::CheckJob() { CheckJob(runningJobPlatform()); }

void DoJob::CheckJob(JobPlatform platform) {
  // NoJobs is only ever switched on here. A later call with Native leaves it set and still logs
  // that jobs can`t work.
  if (platform == JobPlatform::WebPlayer) NoJobs = true;
  std::string text = std::string("Job can") + (NoJobs ? "`t" : "") + " work";
  engine::log::info("<color=#" + std::string(NoJobs ? "808080" : "00FF00") + ">" + text + "</color>");
}

NativeArray<bool> DoJob::CopyToNative(const std::vector<bool>& list) {
  NativeArray<bool> a(list.size(), Allocator::Temp);
  for (size_t i = 0; i < list.size(); ++i) a[i] = list[i];
  return a;
}

float DoJob::Lerp(float f, float t, float s, float time) {
  // The clamp stops the value at t: from 10 to 20 with s 5 and time 0.1 the fraction is 0.5 and
  // the result 15, while s 20 gives 2, clamped to 1, and the result 20.
  if (NoJobs) return f + (t - f) * clamp01(s * time);
  NativeArray<float> result(1, Allocator::Temp);
  return runSingle(MathLerpJob{f, t, s, time, result}, result);
}

// Both paths limit s * time to 0..1, since V3LerpJob applies clamp01 as well, so the result never
// passes t.
Vec3 DoJob::V3Lerp(Vec3 f, Vec3 t, float s, float time) {
  if (NoJobs) return f + (t - f) * clamp01(s * time);
  NativeArray<Vec3> result(1, Allocator::Temp);
  return runSingle(V3LerpJob{f, t, s, time, result}, result);
}

std::vector<engine::TransformAccess> DoJob::ShuffleJob(std::span<Transform* const> array, int seed) {
  (void)seed;  // the shuffle always uses 1987
  if (NoJobs) engine::log::info("ShuffleJob no job");
  TransformAccessArray L(array);
  NativeArray<engine::TransformAccess> A(array.size(), Allocator::Temp);
  // This job has to finish before the shuffle is scheduled, because the shuffle reads A.
  engine::scheduleTransforms(TransformAccessListJob{A}, L).complete();
  NativeArray<engine::TransformAccess> B(array.size(), Allocator::Temp);
  RandomTransformListJob shuffle;
  shuffle.seed = 1987;
  shuffle.list = A;
  shuffle.result = B;
  // L is passed to get one execute call per element. The kernel ignores the access it is handed
  // and works on A and B by index.
  engine::scheduleTransforms(shuffle, L).complete();
  std::vector<engine::TransformAccess> out = B.toVector();
  L.dispose();
  A.dispose();
  B.dispose();
  return out;
}

// Replaces the contents of sizeList and rotationList with the drawn values, in the order of
// positions, so entry i of each list belongs to matrix i of the result.
std::vector<Mat4> DoJob::ComputeM4Random(std::span<const Vec3> positions, Vec2 randomSize, Vec3 randomRotation,
                                         std::vector<Vec3>& sizeList, std::vector<Vec3>& rotationList, int seed) {
  if (NoJobs) engine::log::info("ComputeM4Random no job");
  size_t n = positions.size();
  ComputeM4RandomJob job;
  job.result = NativeArray<Mat4>(n, Allocator::Temp);
  job.size = NativeArray<Vec3>(n, Allocator::Temp);
  job.rotation = NativeArray<Vec3>(n, Allocator::Temp);
  job.positions = NativeArray<Vec3>(positions, Allocator::Temp);
  // The generator lives inside the job record, so it must be seeded before the record is
  // scheduled.
  job.rnd.InitState(static_cast<uint32_t>(seed));
  job.randomSize = randomSize;
  job.randomRotation = randomRotation;
  engine::scheduleParallelFor(job, static_cast<int>(n), BatchCount).complete();
  sizeList = job.size.toVector();
  rotationList = job.rotation.toVector();
  std::vector<Mat4> out = job.result.toVector();
  job.result.dispose();
  job.size.dispose();
  job.rotation.dispose();
  job.positions.dispose();
  return out;
}

std::vector<Mat4> DoJob::ComputeM4(std::span<const Vec3> positions, std::span<const Vec3> rotations,
                                   std::span<const Vec3> scales, const std::vector<bool>& enable) {
  // All lengths are checked before a native array is made, so a mismatch throws with nothing left
  // to dispose.
  size_t n = positions.size();
  requireLength(rotations.size(), n, "ComputeM4", "rotations");
  requireLength(scales.size(), n, "ComputeM4", "scales");
  requireLength(enable.size(), n, "ComputeM4", "enable");
  if (NoJobs) {
    std::vector<Mat4> out(n);
    // A disabled entry gets scale 0 and shrinks to a point at its position instead of being left
    // out, so matrix i still belongs to positions[i].
    for (size_t i = 0; i < n; ++i) out[i] = trsEuler(positions[i], rotations[i], enable[i] ? scales[i] : Vec3(0));
    return out;
  }
  // The kernel reads the caller's arrays and writes the returned vector in place: only the
  // flags are copied (a vector<bool> has no elements to point at).
  std::vector<Mat4> out(n);
  ComputeM4Job job{viewOf(positions), viewOf(rotations), viewOf(scales), CopyToNative(enable),
                   NativeArray<Mat4>::view(out)};
  engine::scheduleParallelFor(job, static_cast<int>(n), BatchCount).complete();
  // Disposing a view leaves the memory behind it alone: out is still returned below. Only enable
  // is an array of its own here.
  job.result.dispose();
  job.positions.dispose();
  job.rotations.dispose();
  job.scales.dispose();
  job.enable.dispose();
  return out;
}

// Places the transform between f and t without regard to where it stands now, so the caller has to
// advance time or f for it to keep moving.
void DoJob::DoPosition(Transform* trans, Vec3 f, Vec3 t, float s, float time, bool local) {
  if (NoJobs) {
    Vec3 p = V3Lerp(f, t, s, time);
    if (local)
      trans->setLocalPosition(p);
    else
      trans->setPosition(p);
    return;
  }
  runOnTransform(MovePosition{local, true, f, t, s, time}, trans);
}

namespace {
// SetPosition's transform list, kept from call to call (main thread only): a frame that places
// as many cubes again reuses its memory instead of allocating and first-touching fresh pages.
// It names the runtime's transforms, so it goes with the runtime (a service, destroyed with it).
struct SetPositionArrays final : engine::Service {
  TransformAccessArray list;
  engine::ServiceOrder order() const override { return {engine::ServicePhase::Update, 1000}; }  // no hooks
  // Makes the list name exactly these transforms. After a call with 500 transforms, another 500
  // overwrite the entries in place, while 501 dispose the list and build a new one.
  void fit(std::span<Transform* const> trans) {
    if (list.isCreated() && size_t(list.length()) == trans.size()) {
      list.setTransforms(trans);
      return;
    }
    if (list.isCreated()) list.dispose();
    list = TransformAccessArray(trans);
  }
};
SetPositionArrays& setPositionArrays() { return engine::Runtime::current().service<SetPositionArrays>(); }
}  // namespace

// All three arrays run parallel to trans: entry i goes to transform i. Rotations are Euler angles
// in degrees.
void DoJob::SetPosition(std::span<Transform* const> trans, std::span<const Vec3> position, std::span<const Vec3> size,
                        std::span<const Vec3> rotation) {
  requireLength(position.size(), trans.size(), "SetPosition", "position");
  requireLength(size.size(), trans.size(), "SetPosition", "size");
  requireLength(rotation.size(), trans.size(), "SetPosition", "rotation");
  if (NoJobs) engine::log::info("SetPosition no job");
  SetPositionArrays& a = setPositionArrays();
  a.fit(trans);
  // The two false flags select world position and world rotation; the kernel always writes the
  // scale as local scale.
  TransformSetMRSJob job{false, viewOf(position), false, viewOf(rotation), viewOf(size)};
  engine::runTransforms(job, a.list);
  job.to.dispose();
  job.rotation.dispose();
  job.scale.dispose();
}

// Turns by a fraction of the remaining angle, so called every frame it eases out: smooth 6 at a
// frame time of 1/60 s covers about a tenth of what is left each time. A fraction of 1 or more
// lands on the target.
void DoJob::MoveRotation(Transform* tran, Quat to, float smooth) {
  float dt = engine::Time::deltaTime();
  if (NoJobs) {
    tran->setRotation(qlerp(tran->rotation(), to, dt * smooth));
    return;
  }
  // The Pelmar:: prefix is needed because inside this class the plain name finds the method, not
  // the kernel.
  runOnTransform(Pelmar::MoveRotation{false, to, smooth, dt}, tran);
}

void DoJob::MoveRotationLookAt(Transform* tran, Vec3 position, float smooth) {
  float dt = engine::Time::deltaTime();
  // lookAt below overwrites the rotation, so the starting one has to be saved first.
  Quat old = tran->rotation();
  // Using the transform's own height for the target point keeps the view direction level, so a
  // higher or lower target causes no tilt.
  tran->lookAt({position.x, tran->position().y, position.z}, engine::vec3::up);
  Quat target = tran->rotation();
  if (NoJobs) {
    tran->setRotation(qlerp(old, target, dt * smooth));
    return;
  }
  // The transform already holds the target rotation at this point. A kernel starting from the
  // current rotation would have nothing left to turn, so the saved one is passed in.
  runOnTransform(MoveRotationFrom{false, old, target, smooth, dt}, tran);
}

// Blends quaternions rather than the angles themselves, so a turn about one axis from 350 to 10
// degrees goes through the 20 degrees between them, not back through 340.
void DoJob::MoveEulerAngles(Transform* tran, Vec3 to, float smooth, bool local) {
  float dt = engine::Time::deltaTime();
  if (NoJobs) {
    writeRotation(tran, local, qlerp(readRotation(tran, local), engine::quatFromEuler(to), dt * smooth));
    return;
  }
  runOnTransform(MoveRotationEulerAngles{local, to, smooth, dt}, tran);
}

// pos.y is not read: points straight above one another get the same noise.
Vec3 DoJob::NoiseV3(Vec3 pos, float n) {
  if (NoJobs) {
    float p = engine::perlinNoise(pos.x * n, pos.z * n);
    return {p, 0, p};
  }
  NativeArray<Vec3> result(1, Allocator::Temp);
  return runSingle(NoiseJob{n, pos.x, pos.z, result}, result);
}

std::vector<Vec3> DoJob::EvaluateRadialPosition(int ringIndex, int amount, float radius, float ringOffset,
                                                float radiusGrowthMultiplier, float rotations, float nthOffset,
                                                float spread, float noise) {
  // Rejected before the casts to size_t, where a negative amount would become a huge length. An
  // amount of 0 passes and gives an empty result, as the loop body with its division never runs.
  if (amount < 0)
    throw std::invalid_argument("DoJob.EvaluateRadialPosition: amount " + std::to_string(amount) + " < 0");
  if (NoJobs) {
    std::vector<Vec3> out(static_cast<size_t>(amount));
    for (int i = 0; i < amount; ++i) {
      // Spreads the points evenly over the given number of turns: with amount 4 and rotations 1
      // they lie a quarter turn apart. Odd rings are turned further by nthOffset radians.
      float theta = ((ringIndex % 2 != 0) ? nthOffset : 0.0f) +
                    2 * rotations * (static_cast<float>(i) * 3.1415927f) / static_cast<float>(amount);
      float r = radius + ringOffset + static_cast<float>(i) * radiusGrowthMultiplier;
      float s, c;
      engine::math::sincos(theta, s, c);
      Vec3 v = NoiseV3({r * c, 0, r * s}, noise);
      // The noise is added before scaling, so spread enlarges the jitter together with the ring.
      out[static_cast<size_t>(i)] = {(r * c + v.x) * spread, v.y * spread, (r * s + v.z) * spread};
    }
    return out;
  }
  EvaluateRadialPositionJob job{amount,     radius,
                                ringOffset, radiusGrowthMultiplier,
                                rotations,  nthOffset,
                                ringIndex,  spread,
                                noise,      NativeArray<Vec3>(static_cast<size_t>(amount), Allocator::Temp)};
  engine::scheduleParallelFor(job, amount, BatchCount).complete();
  std::vector<Vec3> out = job.result.toVector();
  job.result.dispose();
  return out;
}

// Returns a displacement, not a new position; the caller adds it to myself.
Vec3 DoJob::MoveToDirection(Vec3 target, Vec3 offset, Vec3 myself, float gravity, float speed, float time, bool zeroY) {
  if (NoJobs) {
    Vec3 d = target + offset - myself;
    if (zeroY) d.y = 0;
    // The step is speed * time long whatever the distance: an offset of (3, 0, 4) with speed 10
    // and time 0.1 gives (0.6, 0, 0.8).
    return engine::normalized(d) * speed * time;
  }
  NativeArray<Vec3> result(1, Allocator::Temp);
  return runSingle(Pelmar::MoveToDirection{zeroY, gravity, target, offset, myself, speed, time, result}, result);
}

// Both paths use the kernel's corner function, so they agree on the corner numbering.
Vec3 DoJob::PointyHexCorner(Vec3 center, float size, int i) {
  if (NoJobs) return Pelmar::PointyHexCorner::corner(center, size, i);
  NativeArray<Vec3> result(1, Allocator::Temp);
  return runSingle(Pelmar::PointyHexCorner{center, size, i, result}, result);
}

bool DoJob::CheckSphere(Vec3 position, float groundedOffset, float groundedRadius, uint32_t waterLayers) {
  return engine::physics::checkSphere({position.x, position.y - groundedOffset, position.z}, groundedRadius,
                                      waterLayers, engine::physics::QueryTriggerInteraction::Ignore);
}

}  // namespace Pelmar
