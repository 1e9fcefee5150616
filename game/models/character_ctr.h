#pragma once
// The rider model's controller: glues the rag doll's five effectors onto a bike and sets the
// sweat effect's strength from its racer's stamina.
#include <array>
#include <string>

#include "engine/core/core.h"
#include "engine/render/particles.h"

class Racer;
class BikeCtr;

class CharacterCtr : public engine::Component {
 public:
  /// The sweat effect; its rate multiplier is the sweat rate (a base rate of 1 per second).
  engine::Ref<engine::ParticleSystem> sweatVFX;
  /// Empty on templates and until the racer binds this rider.
  engine::Ref<Racer> _racer;
  /// The five effector bodies' transforms (set by the rig binding tool).
  engine::Ref<engine::Transform> lhandPos, rhandPos, lfootPos, rfootPos, assPos;
  engine::Ref<engine::Transform> headPos;

  /// Sweat rate at full exhaustion, particles per second.
  static constexpr float kMaxSweatRate = 186;
  /// Sweat emission rate of the last frame.
  float sweatRate() const { return sweatRate_; }
  static float SweatRateFor(float staminaRatio);

  /// Glues the effectors onto the bike's grips, pedals and inner seat point: each turns to
  /// the point's rotation over 0.9 s and moves onto it over 0.1 s (both after 0.1 s), then
  /// becomes the point's child. Safe to call once per bike; the glue dies with this component.
  void SetToBike(BikeCtr* _bike);
  /// True once every effector is parented to its bike point.
  bool boundToBike() const;
  /// Plays a results pose clip ("Cheering", "Thankful", "HappyIdle", "Defeat") on the rider.
  void PlayPose(const std::string& state);
  /// The pose clip playing ("" when none).
  const std::string& pose() const { return pose_; }

 protected:
  void onUpdate() override;

 private:
  struct Glue {
    engine::Ref<engine::Transform> effector;
    engine::Ref<engine::Transform> point;
    engine::Vec3 startPosition{0};
    engine::Quat startRotation{1, 0, 0, 0};
    engine::Vec3 endPosition{0};
    engine::Quat endRotation{1, 0, 0, 0};
    bool started = false;
    bool parented = false;
  };
  void Bind(Glue& glue, engine::Transform* effector, engine::Transform* point);
  void stepGlue(float dt);
  std::array<Glue, 5> glue_{};
  float glueTime_ = -1;  // seconds since SetToBike; < 0 when not gluing
  float sweatRate_ = 0;
  std::string pose_;
};
