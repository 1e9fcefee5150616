#pragma once
// The toolkit's job kernels: small job records that the engine's job system runs (single,
// parallel-for and per-transform jobs, see engine/jobs/jobs.h). Each record carries its inputs as
// plain fields and writes its output into a native array or, for transform jobs, into the
// transform access it is handed. DoJob (do_job.h) fills, schedules and completes them.
//
// Costs: every execution is a handful of float operations (TRS matrices about 20 ns, the noise
// about 5-9 ns scalar); NoiseGridJob computes whole rows and vectorises (about 0.7 ns a sample).
#include <cstdint>
#include <span>
#include <utility>

#include "engine/core/random.h"
#include "engine/jobs/jobs.h"
#include "engine/math/math.h"

namespace Pelmar {

using engine::Mat4;
using engine::NativeArray;
using engine::Quat;
using engine::TransformAccess;
using engine::Vec2;
using engine::Vec3;

/// lerp(a, b, t) = a + (b - a) t, unclamped.
inline Vec3 lerpUnclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
/// The engine's normalised quaternion interpolation: t clamped to 0 .. 1, the short way round.
Quat qlerp(Quat p, Quat q, float t);
/// TRS(p, Euler(degrees), s).
Mat4 trsEuler(Vec3 position, Vec3 degrees, Vec3 scale);

/// A 32-bit xorshift generator (shifts 13, 17, 5). A draw returns the 23 high bits of the state
/// before advancing as a float in [0, 1). Seeding with v sets the state to v advanced once.
struct Random32 {
  uint32_t state = 0;
  static uint32_t advance(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  void InitState(uint32_t seed) { state = advance(seed); }
  float NextFloat() {
    uint32_t s = state;
    state = advance(state);
    return static_cast<float>(s >> 9) / 8388608.0f;
  }
};

// ---- transform jobs ----------------------------------------------------------------------

struct MovePosition {
  bool local = false;
  bool useFrom = false;
  Vec3 f{0};
  Vec3 to{0};
  float smooth = 0;
  float time = 0;
  void execute(int index, TransformAccess& t);
};

struct MoveRotation {
  bool local = false;
  Quat to{1, 0, 0, 0};
  float smooth = 0;
  float time = 0;
  void execute(int index, TransformAccess& t);
};

struct MoveRotationFrom {
  bool local = false;
  Quat from{1, 0, 0, 0};
  Quat to{1, 0, 0, 0};
  float smooth = 0;
  float time = 0;
  void execute(int index, TransformAccess& t);
};

struct MoveRotationEulerAngles {
  bool local = false;
  Vec3 to{0};  // degrees
  float smooth = 0;
  float time = 0;
  void execute(int index, TransformAccess& t);
};

struct TransformAccessListJob {
  NativeArray<TransformAccess> result;
  void execute(int index, TransformAccess& t) { result[static_cast<size_t>(index)] = t; }
};

/// Shuffles `list` into `result` with a Fisher-Yates pass: execution i swaps slot i with a slot
/// j >= i drawn from the seed and i. The executions run in index order on one thread (each one
/// reads what the earlier ones wrote), so the result is a true permutation of `list` and the same
/// for the same seed on any number of workers.
struct RandomTransformListJob {
  static constexpr bool kRunInOrder = true;
  uint32_t seed = 0;
  NativeArray<TransformAccess> list;
  NativeArray<TransformAccess> result;
  void execute(int index, TransformAccess& t);
};

struct TransformSetMRSJob {
  bool localPosition = false;
  NativeArray<Vec3> to;
  bool localRotation = false;
  NativeArray<Vec3> rotation;  // degrees
  NativeArray<Vec3> scale;
  void execute(int index, TransformAccess& t);
};

struct TransformMoveAndLocalRotationJob {
  bool localPosition = false;
  Vec3 old{0};
  Vec3 to{0};
  bool localRotation = false;
  Vec3 oldA{0};  // degrees
  Vec3 toA{0};   // degrees
  float time = 0;
  float smooth = 0;
  float rotateSmooth = 0;
  void execute(int index, TransformAccess& t);
};

// ---- single jobs ------------------------------------------------------------------------

struct V3LerpJob {
  Vec3 old{0};
  Vec3 to{0};
  float smooth = 0;
  float time = 0;
  NativeArray<Vec3> result;
  void execute();
};

struct MathLerpJob {
  float f = 0;
  float to = 0;
  float smooth = 0;
  float time = 0;
  NativeArray<float> result;
  void execute() { result[0] = f + (to - f) * (smooth * time); }
};

/// Sphere-overlap test against physics layers. Declared for callers of the toolkit: physics
/// queries belong on the main thread, so schedule it with 0 workers or use DoJob::CheckSphere.
struct CheckSphereJob {
  Vec3 position{0};
  float GroundedOffset = 0;
  float GroundedRadius = 0;
  uint32_t WaterLayers = 0;
  NativeArray<bool> result;
  void execute();
};

struct MoveToDirection {
  bool zeroY = false;
  float gravity = 0;
  Vec3 target{0};
  Vec3 offset{0};
  Vec3 myself{0};
  float speed = 0;
  float time = 0;
  NativeArray<Vec3> result;
  void execute();
};

/// result[0] = (c, 0, c), c = classic Perlin noise at (x n, z n), about -1 .. 1.
struct NoiseJob {
  float n = 0;
  float x = 0;
  float z = 0;
  NativeArray<Vec3> result;
  void execute() {
    float c = engine::classicNoise(Vec2(x * n, z * n));
    result[0] = Vec3(c, 0, c);
  }
};

struct PointyHexCorner {
  Vec3 center{0};
  float size = 0;
  int i = 0;
  NativeArray<Vec3> result;
  void execute();
  /// The corner itself: angle (60 i - 30) degrees from +x towards +z.
  static Vec3 corner(Vec3 center, float size, int i);
};

/// Shuffles `array` into `result` (same length) with a Fisher-Yates pass drawn from `seed`
/// (the engine's seedable generator, so nearby seeds give unrelated orders).
template <class T>
struct RandomListJob {
  uint32_t seed = 0;
  NativeArray<T> array;
  NativeArray<T> result;
  void execute() {
    std::span<T> in = array.span(), out = result.span();
    if (in.size() != out.size()) throw engine::JobError("RandomListJob: array and result differ in length");
    for (size_t k = 0; k < in.size(); ++k) out[k] = in[k];
    engine::RandomStream rng(seed);
    for (size_t k = 0; k + 1 < out.size(); ++k) {
      size_t j = static_cast<size_t>(rng.range(static_cast<int>(k), static_cast<int>(out.size())));
      std::swap(out[k], out[j]);
    }
  }
};

// ---- parallel-for jobs ------------------------------------------------------------------

/// Each index draws from the record's generator; the state carries on from one index to the
/// next within a batch (each batch starts from the scheduled record's state).
struct ComputeM4RandomJob {
  Random32 rnd;
  NativeArray<Vec3> positions;
  Vec2 randomSize{0};      // (min, max)
  Vec3 randomRotation{0};  // max degrees per axis
  NativeArray<Mat4> result;
  NativeArray<Vec3> size;
  NativeArray<Vec3> rotation;
  void execute(int index);
};

struct ComputeM4Job {
  NativeArray<Vec3> positions;
  NativeArray<Vec3> rotations;
  NativeArray<Vec3> scales;
  NativeArray<bool> enable;
  NativeArray<Mat4> result;
  void execute(int index) {
    size_t i = static_cast<size_t>(index);
    result[i] = trsEuler(positions[i], rotations[i], enable[i] ? scales[i] : Vec3(0));
  }
};

struct EvaluateRadialPositionJob {
  int amount = 0;
  float radius = 0;
  float ringOffset = 0;
  float radiusGrowthMultiplier = 0;
  float rotations = 0;
  float nthOffset = 0;
  int ringIndex = 0;
  float Spread = 0;
  float noiseBase = 0;
  NativeArray<Vec3> result;
  void execute(int index);
};

/// The noise kernel over a grid, a row per execution: out[row width + i] = classic Perlin noise
/// at ((originX + i) scale, (originY + row) scale). Rows vectorise.
struct NoiseGridJob {
  int width = 0;
  float scale = 1;
  float originX = 0;
  float originY = 0;
  NativeArray<float> out;  // width x rows
  void execute(int row);
};

}  // namespace Pelmar
