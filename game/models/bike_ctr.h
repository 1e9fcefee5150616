#pragma once
// The bike model's rig: turns the crank from the racer's crank rate, rolls the wheels from
// its road speed, rocks the frame once per crank turn, shows the speed smoke and poses the
// inner seat point from stamina and effort. Idle until its racer binds it (`ifInited`); the
// racer writes every input of this frame, the bike reads nothing back.
#include "engine/core/core.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"

class BikeCtr : public engine::Component {
 public:
  // Attachment points and parts of the bike model (set by the model builder).
  engine::Ref<engine::Transform> lhandPos, rhandPos;
  /// Pedal points; children of the crank so they turn with it.
  engine::Ref<engine::Transform> lfootPos, rfootPos;
  /// Outer seat point; moved only by the preview poses.
  engine::Ref<engine::Transform> assPos;
  /// Inner seat point (child of assPos); the rider's hips are glued here.
  engine::Ref<engine::Transform> assPosInner;
  engine::Ref<engine::Transform> headPos;
  /// The frame that rocks.
  engine::Ref<engine::Transform> bikeBody;
  /// The object carrying the bike's main renderer.
  engine::Ref<engine::Transform> bikeMain;
  /// The crank axle.
  engine::Ref<engine::Transform> frontWheelAxit;
  /// Wheels; the front wheel's world height is taken as the wheel radius.
  engine::Ref<engine::Transform> wheelF, wheelB;
  static constexpr float maxbikeSpeed = 3.0f;
  /// Crank rate in turns per second (written by the racer every frame).
  float bikeSpeed = 0;
  float health = 1;
  float skinColor = 0;
  /// Amplitude in degrees of the frame's rocking (written by the racer every frame).
  float shakeBikeStr = 0;
  /// Road speed in units per second, written by the racer whenever it changes.
  float roadSpeed = 0;
  /// Stamina share 0..1 and pedal effort (normally 0..1), written by the racer; they pose the
  /// inner seat point.
  float staminaRatio = 1, effort = 0;
  bool ifChangeColor = false;
  /// The speed smoke effect, played above 6.6 units per second.
  engine::Ref<engine::ParticleSystem> bikeSmokeVFX;
  bool ifInited = false;

  /// Road speed above which the smoke plays.
  static constexpr float kSmokeSpeed = 6.6f;

  /// Whether the smoke is emitting.
  bool smokePlaying() const { return bikeSmokeVFX && bikeSmokeVFX->isEmitting(); }

  /// Target pose of the inner seat point for a stamina ratio and an effort (clamped to 0..1):
  /// position in the seat's local units, Euler angles in degrees.
  struct SeatPose {
    engine::Vec3 position;
    engine::Vec3 euler;
  };
  static SeatPose SeatTarget(float staminaRatio, float effort);

  // Preview poses, for authoring while the game runs: the outer seat point moves over 0.25 s
  // (sine in-out) and the crank rate eases as in a real ride. Their tweens die with the bike.
  void Pos1();
  void Pos2();
  void Pos3();
  void Shake();
  void StopShake();

 protected:
  engine::StepOrder stepOrder() const override { return {engine::StepGroup::Follow}; }
  void onUpdate() override;

 private:
  void SetCharactorPose(float dt);
  void setSmoke(bool on);
  void previewPose(engine::Vec3 position, engine::Vec3 euler);
  void tweenSpeed(float from, float to, float seconds, engine::tween::Ease ease);
  void tweenSkin(float to, float seconds, float delay);
  engine::tween::Tween speedTween_;
};
