#pragma once
// The rider model's controller: glues the five effectors onto a bike, holds the rig on them while
// riding and sets the sweat effect's strength from its racer's stamina.
//
// Riding costs no simulation: every frame after the bike has moved, the hips take the seat
// effector's pose, each leg and arm is bent onto its pedal or grip by an analytic two-bone solve
// (knees forward, elbows out), and the feet stay level with the rocking frame. Where a pedal is
// out of the leg's reach (standing on the pedals, seat point high) the hips come down just
// enough. The rag doll's bodies and joints stay switched off.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/particles.h"

class BikeCtr;

class CharacterCtr : public engine::Component {
 public:
  /// The sweat effect; its rate multiplier is the sweat rate (a base rate of 1 per second).
  engine::Ref<engine::ParticleSystem> sweatVFX;
  /// False on templates and until a racer binds this rider; only a ridden rider sweats.
  bool ridden = false;
  /// Stamina share 0..1, written by the racer whenever it changes.
  float staminaRatio = 1;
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
  /// Plays a results pose clip ("Cheering", "Thankful", "HappyIdle", "Defeat") on the rider;
  /// the rig stops riding and takes its rest pose first.
  void PlayPose(const std::string& state);
  /// Whether the rig is held on a bike (from SetToBike until a pose plays).
  bool riding() const { return riding_; }
  /// Forward lean of the rider's back on the bike, degrees about the seat's side axis.
  static constexpr float kRidingLean = -30;
  /// The pose clip playing ("" when none).
  const std::string& pose() const { return pose_; }

 protected:
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  // One two-bone limb: upper and lower bones bend so the end bone's origin lands on the target.
  // Rest data in each bone's parent frame, unscaled; the solve works on them in plain maths and
  // writes each bone once.
  struct Limb {
    engine::Ref<engine::Transform> upper, lower, end, target;
    engine::Quat upperRest{1, 0, 0, 0}, lowerRest{1, 0, 0, 0};
    engine::Vec3 upperAt{0}, lowerAt{0}, endAt{0};
    bool leg = false;
    float side = 0;  // -1 left, +1 right (z)
  };
  struct Rig {
    engine::Ref<engine::Transform> hips, spine, body;  // body: the bike's rocking frame
    engine::Quat hipsFromSeat{1, 0, 0, 0}, spineRest{1, 0, 0, 0};
    engine::Vec3 hipsInSeat{0};  // the hips' origin in the seat effector's frame
    engine::Vec3 spineAt{0};
    std::array<Limb, 4> limbs{};  // left leg, right leg, left arm, right arm
    std::array<engine::Quat, 2> feetFromBody{};
    std::array<engine::Ref<engine::Transform>, 2> feet;
  };
  bool captureRig(BikeCtr* bike);
  void ride();
  void restPose();
  /// Bends `limb` (its parent at `parentAt` turned `parentRotation`, rig scale `scale`) onto
  /// `target`; returns the lower bone's world rotation.
  static engine::Quat solveLimb(const Limb& limb, engine::Vec3 parentAt, engine::Quat parentRotation, float scale,
                                engine::Vec3 target, engine::Vec3 pole);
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
  Rig rig_;
  bool riding_ = false;
  // Rest local poses of every rig bone, restored before a results pose plays.
  std::vector<std::pair<engine::Ref<engine::Transform>, std::pair<engine::Vec3, engine::Quat>>> rest_;
};
