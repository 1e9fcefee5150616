/*
 * Samples keyframed curves at a given time and builds the clips that hold them. The builder checks
 * each key as it comes in, keeps the curves per bone path in arrival order, and sorts a copy by
 * time when it builds. The samplers rely on that sorting, since they find their segment by binary
 * search. Vec3 curves are blended directly, while rotations are first brought onto one quaternion
 * hemisphere and normalised afterwards. The ready-made clips at the end go through the same
 * builder, so their keys pass the same checks.
 */
#include "engine/animation/clip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace engine {

namespace {

// Index of the first key later than `time`: the segment to sample is [i - 1, i].
template <class T>
size_t segmentEnd(const std::vector<Keyframe<T>>& keys, float time) {
  // A key exactly at `time` does not count as later, so of several keys at one time the last one
  // starts the segment. Keys at 0, 1, 1, 2 sampled at 1 give 3: segment [2, 3]. The result is 0
  // before the first key and keys.size() from the last key on.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe<T>& k) { return t < k.time; });
  return size_t(it - keys.begin());
}

// Cubic through p0 at s = 0 and p1 at s = 1. Tangents are per second while s runs 0..1 over the
// segment, hence the scaling by dt.
template <class V>
V hermite(V p0, V m0, V p1, V m1, float dt, float s) {
  float s2 = s * s, s3 = s2 * s;
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return p0 * h00 + m0 * (h10 * dt) + p1 * h01 + m1 * (h11 * dt);
}

// Catmull-Rom tangents of the segment [i - 1, i] in value units per second, one-sided at the
// ends of the curve. `value(k)` reads key k.
template <class V, class T, class Read>
void segmentTangents(const std::vector<Keyframe<T>>& keys, size_t i, Read value, V& m0, V& m1) {
  // The outer neighbours are clamped to the curve. With four keys, i = 2 uses keys 0 and 3; i = 1
  // has no key before the segment, so a = 0 and m0 is the plain slope of the segment.
  size_t a = i >= 2 ? i - 2 : i - 1;
  size_t d = i + 1 < keys.size() ? i + 1 : i;
  float spanA = keys[i].time - keys[a].time;
  float spanD = keys[d].time - keys[i - 1].time;
  m0 = spanA > 0 ? (value(i) - value(a)) / spanA : V(0);
  m1 = spanD > 0 ? (value(d) - value(i - 1)) / spanD : V(0);
}

Vec4 toVec4(Quat q) { return {q.x, q.y, q.z, q.w}; }
// q and -q are the same rotation, but blending components across opposite signs would take the
// long way round.
Vec4 alignTo(Vec4 q, Vec4 reference) { return glm::dot(q, reference) < 0 ? -q : q; }

bool finite(float v) { return std::isfinite(v); }

}  // namespace

Vec3 sampleCurve(const std::vector<Keyframe<Vec3>>& keys, float time, CurveInterpolation mode, Vec3 fallback) {
  if (keys.empty()) return fallback;
  size_t i = segmentEnd(keys, time);
  if (i == 0) return keys.front().value;
  if (i == keys.size()) return keys.back().value;
  const auto& k0 = keys[i - 1];
  const auto& k1 = keys[i];
  float dt = k1.time - k0.time;
  // Ruling out dt <= 0 here keeps the division below valid, and also the spans in segmentTangents,
  // which contain this segment when the keys are sorted.
  if (mode == CurveInterpolation::Step || dt <= 0) return k0.value;
  float s = (time - k0.time) / dt;
  if (mode == CurveInterpolation::Linear) return glm::mix(k0.value, k1.value, s);
  Vec3 m0, m1;
  segmentTangents(
      keys, i, [&](size_t k) { return keys[k].value; }, m0, m1);
  return hermite(k0.value, m0, k1.value, m1, dt, s);
}

Quat sampleCurve(const std::vector<Keyframe<Quat>>& keys, float time, CurveInterpolation mode, Quat fallback) {
  if (keys.empty()) return fallback;
  size_t i = segmentEnd(keys, time);
  if (i == 0) return keys.front().value;
  if (i == keys.size()) return keys.back().value;
  const auto& k0 = keys[i - 1];
  const auto& k1 = keys[i];
  float dt = k1.time - k0.time;
  if (mode == CurveInterpolation::Step || dt <= 0) return k0.value;
  float s = (time - k0.time) / dt;
  if (mode == CurveInterpolation::Linear) {
    float d = glm::dot(k0.value, k1.value);
    Quat b = d < 0 ? -k1.value : k1.value;
    // Keys less than about 36 degrees apart: normalised lerp strays from slerp by under 0.1
    // degree and skips the trigonometry.
    if (std::abs(d) > 0.95f) return glm::normalize(k0.value * (1 - s) + b * s);
    return glm::normalize(slerp(k0.value, b, s));
  }
  // Hermite on the components of neighbours kept on one hemisphere, then normalised: cheap,
  // and smooth through the keys.
  Vec4 p0 = toVec4(k0.value);
  // Alignment runs outwards from p0: p1 and pa follow p0, and pd follows the already aligned p1.
  // Aligning pd to the raw key could flip its sign against p1 and spoil the tangent.
  Vec4 p1 = alignTo(toVec4(k1.value), p0);
  size_t a = i >= 2 ? i - 2 : i - 1;
  Vec4 pa = alignTo(toVec4(keys[a].value), p0);
  size_t d = i + 1 < keys.size() ? i + 1 : i;
  Vec4 pd = alignTo(toVec4(keys[d].value), p1);
  auto read = [&](size_t k) { return k == a ? pa : k == i - 1 ? p0 : k == i ? p1 : pd; };
  Vec4 m0, m1;
  segmentTangents(keys, i, read, m0, m1);
  Vec4 v = hermite(p0, m0, p1, m1, dt, s);
  float len = glm::length(v);
  // Components can nearly cancel out, leaving no direction to normalise; the earlier key is held
  // instead.
  if (len <= 1e-6f) return k0.value;
  v /= len;
  // The Quat constructor takes w first, while the Vec4 keeps it last.
  return Quat(v.w, v.x, v.y, v.z);
}

const BoneCurves* AnimationClip::bone(std::string_view path) const {
  for (const auto& b : bones_)
    if (b.path == path) return &b;
  return nullptr;
}

// ---- builder -------------------------------------------------------------------------------

AnimationClipBuilder::AnimationClipBuilder(std::string name) : name_(std::move(name)) {}

AnimationClipBuilder& AnimationClipBuilder::loop(bool value) {
  loop_ = value;
  return *this;
}

AnimationClipBuilder& AnimationClipBuilder::length(float seconds) {
  if (!finite(seconds) || seconds < 0) {
    log::error("Animation clip '{0}': length {1} refused (must be a finite number of seconds >= 0)", name_, seconds);
    return *this;
  }
  length_ = seconds;
  return *this;
}

// Sets the mode for all three channels of the bone, and adds the bone without keys if the path is
// new.
AnimationClipBuilder& AnimationClipBuilder::interpolation(std::string_view path, CurveInterpolation mode) {
  boneFor(path).interpolation = mode;
  return *this;
}

AnimationClipBuilder& AnimationClipBuilder::defaultInterpolation(CurveInterpolation mode) {
  defaultMode_ = mode;
  return *this;
}

// Finds or adds the bone, so each path appears once. The reference points into bones_ and a later
// call that adds a bone may invalidate it, so use it at once.
BoneCurves& AnimationClipBuilder::boneFor(std::string_view path) {
  for (auto& b : bones_)
    if (b.path == path) return b;
  bones_.push_back(BoneCurves{std::string(path), defaultMode_, {}, {}, {}});
  return bones_.back();
}

// Reads `count` consecutive floats from `values`; callers pass the address of a vector's x for
// this.
bool AnimationClipBuilder::acceptKey(std::string_view path, float time, const float* values, int count) const {
  bool ok = finite(time) && time >= 0;
  for (int i = 0; i < count; ++i) ok = ok && finite(values[i]);
  if (!ok)
    log::error("Animation clip '{0}': key at time {1} on '{2}' refused (negative time or not a number)", name_, time,
               path);
  return ok;
}

AnimationClipBuilder& AnimationClipBuilder::position(std::string_view path, float time, Vec3 v) {
  if (acceptKey(path, time, &v.x, 3)) boneFor(path).position.push_back({time, v});
  return *this;
}

AnimationClipBuilder& AnimationClipBuilder::rotation(std::string_view path, float time, Quat q) {
  float len = glm::length(q);
  float values[4] = {q.x, q.y, q.z, q.w};
  // Must come before the length test: a NaN length compares false with 1e-6 and would slip past
  // it.
  if (!acceptKey(path, time, values, 4)) return *this;
  if (len <= 1e-6f) {
    log::error("Animation clip '{0}': zero rotation key on '{1}' refused", name_, path);
    return *this;
  }
  boneFor(path).rotation.push_back({time, q / len});
  return *this;
}

AnimationClipBuilder& AnimationClipBuilder::euler(std::string_view path, float time, Vec3 degrees) {
  // Checked before conversion, so a bad angle is reported once and never reaches quatFromEuler.
  if (!acceptKey(path, time, &degrees.x, 3)) return *this;
  return rotation(path, time, quatFromEuler(degrees));
}

AnimationClipBuilder& AnimationClipBuilder::scale(std::string_view path, float time, Vec3 v) {
  if (acceptKey(path, time, &v.x, 3)) boneFor(path).scale.push_back({time, v});
  return *this;
}

std::shared_ptr<const AnimationClip> AnimationClipBuilder::build() const {
  // The constructor is private, which rules out make_shared; the builder is a friend and can call
  // new.
  auto clip = std::shared_ptr<AnimationClip>(new AnimationClip());
  clip->name_ = name_;
  clip->loop_ = loop_;
  clip->bones_ = bones_;
  float last = 0;
  auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
  for (auto& b : clip->bones_) {
    // The sort has to be stable: for two keys at one time, the first added ends the segment before
    // and the last added starts the next.
    std::stable_sort(b.position.begin(), b.position.end(), byTime);
    std::stable_sort(b.rotation.begin(), b.rotation.end(), byTime);
    std::stable_sort(b.scale.begin(), b.scale.end(), byTime);
    if (!b.position.empty()) last = std::max(last, b.position.back().time);
    if (!b.rotation.empty()) last = std::max(last, b.rotation.back().time);
    if (!b.scale.empty()) last = std::max(last, b.scale.back().time);
  }
  // A negative length_ means none was set. An explicit one wins even if shorter than the keys:
  // keys up to 1.5 with length(1) give 1, and 0 counts as set.
  clip->length_ = length_ >= 0 ? length_ : last;
  return clip;
}

// ---- ready-made clips ----------------------------------------------------------------------

namespace clips {

namespace {
float validPeriod(std::string_view name, float period) {
  if (finite(period) && period > 0) return period;
  log::error("Animation clip '{0}': period {1} refused, using 1 s", name, period);
  return 1;
}
}  // namespace

std::shared_ptr<const AnimationClip> bob(std::string name, std::string path, Vec3 rest, Vec3 offset, float period) {
  // Runs before the name is moved into the builder, because the error message still needs it.
  period = validPeriod(name, period);
  AnimationClipBuilder b(std::move(name));
  // The default mode must be set before the first key, since a bone takes it when it is added.
  b.loop().length(period).defaultInterpolation(CurveInterpolation::Smooth);
  const float phase[5] = {0, 1, 0, -1, 0};
  // A period of 2 puts keys at 0, 0.5, 1, 1.5 and 2. The first and last values match, and the
  // one-sided slopes at both ends are offset / 0.5, so the loop closes without a jump in place or
  // speed.
  for (int i = 0; i < 5; ++i) b.position(path, period * i / 4, rest + offset * phase[i]);
  return b.build();
}

std::shared_ptr<const AnimationClip> swing(std::string name, std::string path, Vec3 restEuler, Vec3 amplitude,
                                           float period) {
  period = validPeriod(name, period);
  AnimationClipBuilder b(std::move(name));
  b.loop().length(period).defaultInterpolation(CurveInterpolation::Smooth);
  const float phase[5] = {0, 1, 0, -1, 0};
  for (int i = 0; i < 5; ++i) b.euler(path, period * i / 4, restEuler + amplitude * phase[i]);
  return b.build();
}

std::shared_ptr<const AnimationClip> spin(std::string name, std::string path, Quat rest, Vec3 axis, float period) {
  period = validPeriod(name, period);
  AnimationClipBuilder b(std::move(name));
  // Interpolation stays Linear, so slerp turns at an even rate. The key at 360 degrees is the
  // starting rotation again, perhaps with its sign flipped, which the sampler allows for.
  b.loop().length(period);
  // Four quarter turns: slerp between keys never has to guess the direction of a half turn.
  for (int i = 0; i <= 4; ++i) b.rotation(path, period * i / 4, angleAxis(90.0f * i, axis) * rest);
  return b.build();
}

std::shared_ptr<const AnimationClip> pose(std::string name, const std::vector<PoseTarget>& targets, float lengthSeconds,
                                          bool loop) {
  AnimationClipBuilder b(std::move(name));
  // The keys all sit at time 0, so without an explicit length the clip would last 0 seconds.
  b.loop(loop).length(lengthSeconds);
  for (const auto& t : targets) {
    // Rotation is keyed for every target, so one meant only to set a position also turns its bone
    // to `euler`, zero by default.
    b.euler(t.path, 0, t.euler);
    if (t.hasPosition) b.position(t.path, 0, t.position);
  }
  return b.build();
}

}  // namespace clips

}  // namespace engine
