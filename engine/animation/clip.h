#pragma once
// Animation clips: keyframed local position, rotation and scale curves per bone.
//
// A clip is immutable once built and shared by shared_ptr between controllers and animators.
// Bones are named by a path of child names relative to the animator's object ("Hips/Spine/Head";
// "" is the animator's own object). Make clips with AnimationClipBuilder or the helpers in
// engine::clips.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace engine {

/// How a curve moves between two keys.
enum class CurveInterpolation : uint8_t {
  Linear,  // straight line (positions, scales) or slerp (rotations)
  Smooth,  // cubic Hermite with tangents from the neighbouring keys (Catmull-Rom)
  Step,    // holds each key's value until the next key
};

template <class T>
struct Keyframe {
  float time = 0;  // seconds from the clip's start, >= 0
  T value{};
};

/// The curves of one bone. A channel without keys is not animated by this clip.
struct BoneCurves {
  std::string path;
  CurveInterpolation interpolation = CurveInterpolation::Linear;
  std::vector<Keyframe<Vec3>> position;  // local position, sorted by time
  std::vector<Keyframe<Quat>> rotation;  // local rotation, sorted by time
  std::vector<Keyframe<Vec3>> scale;     // local scale, sorted by time
};

/// Value of a curve at `time` seconds; before the first key the first value, after the last key
/// the last value. An empty curve gives `fallback`.
Vec3 sampleCurve(const std::vector<Keyframe<Vec3>>& keys, float time, CurveInterpolation mode, Vec3 fallback = Vec3(0));
/// Rotations always take the short way between neighbouring keys; the result is normalised.
Quat sampleCurve(const std::vector<Keyframe<Quat>>& keys, float time, CurveInterpolation mode,
                 Quat fallback = Quat(1, 0, 0, 0));

class AnimationClip {
 public:
  const std::string& name() const { return name_; }
  /// Seconds of one pass; 0 for a clip whose keys all sit at time 0 (a still pose).
  float length() const { return length_; }
  bool loop() const { return loop_; }
  const std::vector<BoneCurves>& bones() const { return bones_; }
  /// The curves of a bone path, or nullptr.
  const BoneCurves* bone(std::string_view path) const;

 private:
  friend class AnimationClipBuilder;
  AnimationClip() = default;
  std::string name_;
  float length_ = 0;
  bool loop_ = false;
  std::vector<BoneCurves> bones_;
};

/// Builds a clip in code. Keys may be added in any order; build() sorts them by time (keys with
/// the same time keep their order, which makes a jump). A key with a negative or non-finite
/// time or value is refused with a logged error and the rest of the clip is kept.
///
///   auto wave = AnimationClipBuilder("Wave").loop(true)
///                   .euler("Arm", 0, {0, 0, 0}).euler("Arm", 0.5f, {0, 0, 60}).euler("Arm", 1, {0, 0, 0})
///                   .build();
class AnimationClipBuilder {
 public:
  explicit AnimationClipBuilder(std::string name);

  AnimationClipBuilder& loop(bool value = true);
  /// Seconds of one pass; without it the time of the last key.
  AnimationClipBuilder& length(float seconds);
  /// Interpolation of a bone's curves (Linear unless set).
  AnimationClipBuilder& interpolation(std::string_view path, CurveInterpolation mode);
  /// Interpolation for bones that appear after this call.
  AnimationClipBuilder& defaultInterpolation(CurveInterpolation mode);

  AnimationClipBuilder& position(std::string_view path, float time, Vec3 localPosition);
  AnimationClipBuilder& rotation(std::string_view path, float time, Quat localRotation);
  /// A rotation key from Euler degrees (the engine's z, x, y order). Neighbouring keys more than
  /// 180 degrees apart turn the short way; add a key in between for a longer turn.
  AnimationClipBuilder& euler(std::string_view path, float time, Vec3 localEulerDegrees);
  AnimationClipBuilder& scale(std::string_view path, float time, Vec3 localScale);

  /// The finished clip; the builder can keep adding and build again.
  std::shared_ptr<const AnimationClip> build() const;

 private:
  BoneCurves& boneFor(std::string_view path);
  bool acceptKey(std::string_view path, float time, const float* values, int count) const;

  std::string name_;
  bool loop_ = false;
  float length_ = -1;
  CurveInterpolation defaultMode_ = CurveInterpolation::Linear;
  std::vector<BoneCurves> bones_;
};

/// Small ready-made clips for props and simple rigs. bob, swing and spin loop with smooth curves.
namespace clips {

/// Moves a bone from `rest` to rest + offset, back through rest to rest - offset and home again,
/// once per `periodSeconds` (a sine-like bob).
std::shared_ptr<const AnimationClip> bob(std::string name, std::string path, Vec3 rest, Vec3 offset,
                                         float periodSeconds);

/// Swings a bone's Euler angles (degrees) between rest + amplitude and rest - amplitude, once per
/// `periodSeconds`. Keep each amplitude component below 180.
std::shared_ptr<const AnimationClip> swing(std::string name, std::string path, Vec3 restEuler, Vec3 amplitudeEuler,
                                           float periodSeconds);

/// Turns a bone a full circle about `axis` once per `periodSeconds`, starting at `rest`.
std::shared_ptr<const AnimationClip> spin(std::string name, std::string path, Quat rest, Vec3 axis,
                                          float periodSeconds);

/// One bone's target in a still pose.
struct PoseTarget {
  std::string path;
  Vec3 euler{0};             // local Euler degrees
  bool hasPosition = false;  // also set the local position
  Vec3 position{0};
};
/// A still pose held for `lengthSeconds` (not looping), for states such as a finishing pose.
std::shared_ptr<const AnimationClip> pose(std::string name, const std::vector<PoseTarget>& targets,
                                          float lengthSeconds = 1.0f, bool loop = false);

}  // namespace clips

}  // namespace engine
