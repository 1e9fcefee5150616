#pragma once
// DoJob: one-call operations that run the toolkit's job kernels on the engine's job system.
// Each call fills a kernel record, schedules it, completes it at once on the calling thread,
// copies the result out and disposes every native array it made, so the caller sees an ordinary
// synchronous function. Call from the main thread (transforms and physics are touched).
//
// With NoJobs set (platforms without jobs) most operations compute the same kind of value
// directly; ShuffleJob, ComputeM4Random and SetPosition only log a line and run the job anyway.
//
// Costs: a call on a few elements is dominated by scheduling (a few microseconds); array calls
// on many elements run at the speed of the kernel spread over the workers (bench/toolkit).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/fwd.h"
#include "engine/jobs/jobs.h"
#include "toolkit/jobs/job_kernels/job_kernels.h"

namespace Pelmar {

/// The platform the program runs on, as far as jobs care.
enum class JobPlatform { Native, WebPlayer };
/// This build's platform: WebPlayer only in a WebAssembly build.
JobPlatform runningJobPlatform();

class DoJob {
 public:
  /// True when jobs must not be used; set only by CheckJob.
  static inline bool NoJobs = false;
  /// Inner-loop batch count of the parallel-for kernels.
  static inline int BatchCount = 64;

  /// Sets NoJobs on the web player and logs "Job can work" (green) or "Job can`t work" (grey).
  static void CheckJob();
  static void CheckJob(JobPlatform platform);

  /// A native copy of `list` that the caller owns and must dispose.
  template <class T>
  static engine::NativeArray<T> CopyToNative(std::span<const T> list) {
    return engine::NativeArray<T>(list, engine::Allocator::Temp);
  }
  static engine::NativeArray<bool> CopyToNative(const std::vector<bool>& list);

  /// f + (t - f) (s time); unclamped with jobs, clamped without.
  static float Lerp(float f, float t, float s, float time);
  static Vec3 V3Lerp(Vec3 f, Vec3 t, float s, float time);
  /// The transforms' accesses in a seeded shuffle (always the seed 1987; `seed` has no effect).
  /// The accesses belong to a list that is disposed before the call returns: they only tell
  /// the order, and reading a transform through them is an error.
  static std::vector<engine::TransformAccess> ShuffleJob(std::span<engine::Transform* const> array, int seed);
  /// A shuffled copy of `array`, the same order for the same seed.
  template <class T>
  static std::vector<T> ShuffleJob(std::span<const T> array, int seed) {
    engine::NativeArray<T> in(array, engine::Allocator::Temp), out(array.size(), engine::Allocator::Temp);
    RandomListJob<T> job{static_cast<uint32_t>(seed), in, out};
    engine::schedule(job).complete();
    std::vector<T> result = out.toVector();
    in.dispose();
    out.dispose();
    return result;
  }
  static std::vector<Mat4> ComputeM4Random(std::span<const Vec3> positions, Vec2 randomSize, Vec3 randomRotation,
                                           std::vector<Vec3>& sizeList, std::vector<Vec3>& rotationList, int seed);
  static std::vector<Mat4> ComputeM4(std::span<const Vec3> positions, std::span<const Vec3> rotations,
                                     std::span<const Vec3> scales, const std::vector<bool>& enable);
  static void DoPosition(engine::Transform* trans, Vec3 f, Vec3 t, float s, float time, bool local);
  static void SetPosition(std::span<engine::Transform* const> trans, std::span<const Vec3> position,
                          std::span<const Vec3> size, std::span<const Vec3> rotation);
  static void MoveRotation(engine::Transform* tran, Quat to, float smooth);
  static void MoveRotationLookAt(engine::Transform* tran, Vec3 position, float smooth);
  static void MoveEulerAngles(engine::Transform* tran, Vec3 to, float smooth, bool local);
  /// (p, 0, p): classic Perlin noise (about -1 .. 1) with jobs, the engine's Perlin noise
  /// (about 0 .. 1) without.
  static Vec3 NoiseV3(Vec3 pos, float n);
  static std::vector<Vec3> EvaluateRadialPosition(int ringIndex, int amount, float radius, float ringOffset,
                                                  float radiusGrowthMultiplier, float rotations, float nthOffset,
                                                  float spread, float noise);
  static Vec3 MoveToDirection(Vec3 target, Vec3 offset, Vec3 myself, float gravity, float speed, float time,
                              bool zeroY);
  static Vec3 PointyHexCorner(Vec3 center, float size, int i);
  /// Physics sphere-overlap at (x, y - groundedOffset, z), trigger colliders ignored; no job.
  static bool CheckSphere(Vec3 position, float groundedOffset, float groundedRadius, uint32_t waterLayers);
};

}  // namespace Pelmar
