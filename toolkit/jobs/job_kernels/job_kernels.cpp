/*
 * Holds the bodies of the job kernels. Each execute reads the fields its caller filled in and
 * writes either a result array or the transform it is handed, with qlerp, trsEuler and the write
 * helpers shared between them. Most depend only on their own index, but RandomTransformListJob
 * builds on the swaps of earlier indices and ComputeM4RandomJob draws from a generator kept in its
 * record.
 */
#include "toolkit/jobs/job_kernels/job_kernels.h"

#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/physics/world.h"

namespace Pelmar {

using engine::clamp01;
using engine::quatFromEuler;

// Normalized linear blend of two rotations, with t limited to 0..1. The result has unit length, or
// is the identity if the blend has length 0.
Quat qlerp(Quat p, Quat q, float t) {
  t = clamp01(t);
  // q and -q are the same rotation; flipping the sign makes the blend take the shorter way round.
  if (glm::dot(p, q) < 0) q = -q;
  Quat r(p.w + (q.w - p.w) * t, p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t);
  float len = std::sqrt(glm::dot(r, r));
  return len > 0 ? Quat(r.w / len, r.x / len, r.y / len, r.z / len) : Quat(1, 0, 0, 0);
}

Mat4 trsEuler(Vec3 position, Vec3 degrees, Vec3 scale) { return engine::trs(position, quatFromEuler(degrees), scale); }

namespace {
Quat currentRotation(const TransformAccess& t, bool local) { return local ? t.localRotation() : t.rotation(); }
void writeRotation(TransformAccess& t, bool local, Quat q) {
  if (local)
    t.setLocalRotation(q);
  else
    t.setRotation(q);
}
void writePosition(TransformAccess& t, bool local, Vec3 p) {
  if (local)
    t.setLocalPosition(p);
  else
    t.setPosition(p);
}
}  // namespace

// Without useFrom each run starts at the current position and covers part of what is left: with
// smooth * time 0.1, a move from 0 to 10 reaches 1, then 1.9.
void MovePosition::execute(int, TransformAccess& t) {
  Vec3 from = useFrom ? f : (local ? t.localPosition() : t.position());
  writePosition(t, local, lerpUnclamped(from, to, clamp01(smooth * time)));
}

void MoveRotation::execute(int, TransformAccess& t) {
  writeRotation(t, local, qlerp(currentRotation(t, local), to, smooth * time));
}

void MoveRotationFrom::execute(int, TransformAccess& t) { writeRotation(t, local, qlerp(from, to, smooth * time)); }

void MoveRotationEulerAngles::execute(int, TransformAccess& t) {
  writeRotation(t, local, qlerp(currentRotation(t, local), quatFromEuler(to), smooth * time));
}

void RandomTransformListJob::execute(int index, TransformAccess&) {
  // Forward Fisher-Yates: slots below i are final, so every access ends up exactly once.
  size_t n = result.length(), i = static_cast<size_t>(index);
  if (list.length() != n) throw engine::JobError("RandomTransformListJob: list and result differ in length");
  // Index 0 fills result for all later indices, so the calls must run one after another in rising
  // order.
  if (i == 0)
    for (size_t k = 0; k < n; ++k) result[k] = list[k];
  uint32_t h = Random32::advance(seed + static_cast<uint32_t>(index));
  // Scales the 32-bit hash to a slot from i to n - 1 without a division: n 10, i 4 and h 2^31 give
  // 4 + 3 = 7.
  size_t j = i + static_cast<size_t>((static_cast<uint64_t>(h) * (n - i)) >> 32);
  std::swap(result[i], result[j]);
}

// Lengths are not checked here; the caller must supply an entry in each array for every transform.
void TransformSetMRSJob::execute(int index, TransformAccess& t) {
  size_t i = static_cast<size_t>(index);
  t.setLocalScale(scale[i]);
  writePosition(t, localPosition, to[i]);
  writeRotation(t, localRotation, quatFromEuler(rotation[i]));
}

void TransformMoveAndLocalRotationJob::execute(int, TransformAccess& t) {
  writePosition(t, localPosition, lerpUnclamped(old, to, clamp01(smooth * time)));
  writeRotation(t, localRotation, qlerp(quatFromEuler(oldA), quatFromEuler(toA), rotateSmooth * time));
}

void V3LerpJob::execute() { result[0] = lerpUnclamped(old, to, clamp01(smooth * time)); }

void CheckSphereJob::execute() {
  result[0] = engine::physics::checkSphere({position.x, position.y - GroundedOffset, position.z}, GroundedRadius,
                                           WaterLayers, engine::physics::QueryTriggerInteraction::Ignore);
}

void MoveToDirection::execute() {
  Vec3 d(target.x + offset.x - myself.x, zeroY ? gravity * time : target.y + offset.y - myself.y,
         target.z + offset.z - myself.z);
  // Offsets shorter than 1 keep their length, so the step shrinks near the target and a zero
  // offset is never normalized.
  if (glm::length(d) >= 1) d = engine::normalized(d);
  result[0] = d * speed * time;
}

// Corner 0 lies at -30 degrees and each next one 60 further, in the x-z plane: corner 2 is at 90
// degrees, straight along +z, and corner 6 equals corner 0.
Vec3 PointyHexCorner::corner(Vec3 center, float size, int i) {
  float angle = (60.0f * static_cast<float>(i) - 30.0f) * engine::kDeg2Rad;
  return {center.x + size * engine::math::cos(angle), center.y, center.z + size * engine::math::sin(angle)};
}

void PointyHexCorner::execute() { result[0] = corner(center, size, i); }

void ComputeM4RandomJob::execute(int index) {
  size_t i = static_cast<size_t>(index);
  float s = randomSize.x + (randomSize.y - randomSize.x) * rnd.NextFloat();
  Vec3 angle;
  // A positive entry is the upper limit of a random angle; zero or a negative one is used as it
  // stands. (0, 90, -15) gives 0, something from 0 to 90, and -15.
  for (int a = 0; a < 3; ++a)
    angle[a] = randomRotation[a] > 0 ? randomRotation[a] * rnd.NextFloat() : randomRotation[a];
  size[i] = Vec3(s);
  rotation[i] = angle;
  result[i] = trsEuler(positions[i], angle, Vec3(s));
}

void EvaluateRadialPositionJob::execute(int index) {
  const float pi = 3.1415927f;
  float i = static_cast<float>(index);
  float theta = i * pi * (2 * rotations) / static_cast<float>(amount) + ((ringIndex % 2 != 0) ? nthOffset : 0.0f);
  float r = ringOffset * static_cast<float>(ringIndex) + radius + radiusGrowthMultiplier * i;
  float s0, c0;
  engine::math::sincos(theta, s0, c0);  // computed in double, rounded once
  float c = engine::classicNoise(Vec2(r * c0 * noiseBase, r * s0 * noiseBase));
  // The same noise value shifts x and z, so points move along the diagonal and stay at height 0.
  result[static_cast<size_t>(index)] = Vec3((r * c0 + c) * Spread, 0, (r * s0 + c) * Spread);
}

// Fills one row of the grid. Each row writes only its own width elements of out, so rows do not
// depend on each other.
void NoiseGridJob::execute(int row) {
  std::span<float> all = out.span();
  size_t w = static_cast<size_t>(width);
  // Checks the end of the row before anything is written, since the writes below go through a raw
  // pointer.
  if ((static_cast<size_t>(row) + 1) * w > all.size())
    engine::detail::throwIndex((row + 1) * w - 1, all.size(), "NoiseGridJob");
  float* dst = all.data() + static_cast<size_t>(row) * w;
  constexpr size_t kChunk = 256;
  float xs[kChunk];
  const float y = (originY + static_cast<float>(row)) * scale;
  // Works in pieces so that xs can be a small fixed array: a width of 300 takes one piece of 256
  // and one of 44.
  for (size_t begin = 0; begin < w; begin += kChunk) {
    size_t n = std::min(kChunk, w - begin);
    // int, not size_t: a 32-bit conversion vectorises, a 64-bit unsigned one does not.
    const int first = static_cast<int>(begin);
    for (int k = 0; k < static_cast<int>(n); ++k) xs[k] = (originX + static_cast<float>(first + k)) * scale;
    engine::classicNoiseRow(xs, y, dst + begin, n);
  }
}

}  // namespace Pelmar
