#pragma once
// One rider-and-bike unit of a drag race: turns a pedal effort into speed along world +x,
// spends and recovers stamina and drives its bike and rider: it writes their inputs (road
// speed, stamina share, effort, crank rate, shake) whenever they change, and they never read
// it back. Its place is written by the race director, which ranks the field.
//
// Units: scene length units, seconds of scaled game time, force units (1500 at full effort).
#include "engine/core/core.h"

class CharacterCtr;
class BikeCtr;
class CharacterColorCtr;

class Racer : public engine::Component {
 public:
  /// Current place, 1-based, written by the race director; frozen once `ifFinished`.
  int place = 1;
  /// Speed along the track in units per second, never negative.
  float _speed = 0;
  /// Seconds of full effort left, 0.._maxStamina.
  float _stamina = 0;
  /// Stamina ceiling (6 after InitRacer; must stay positive).
  float _maxStamina = 0;
  /// Stamina regained per second while the effort is 0.6 or less.
  float _staminaRecovery = 0;
  /// Pedal force of the current frame.
  float racerF = 0;
  /// Acceleration from the pedal force alone (racerF / tatalWeight).
  float racerA = 0;
  float bikeWeight = 10;
  float racerWeight = 50;
  float tatalWeight = 60;
  /// Rolling-drag deceleration, dragForce / tatalWeight.
  float dragA = 0;
  /// Rolling-drag force, 50 x bikeDrag.
  float dragForce = 0;
  float bikeDrag = 1;
  /// Air-drag coefficient; multiplied up when the racer finishes.
  float airDrag = 7.5f;
  float airForce = 0;
  engine::Ref<engine::Transform> thisTrans;
  engine::Ref<CharacterCtr> _characterCtr;
  engine::Ref<BikeCtr> _bikeCtr;
  engine::Ref<CharacterColorCtr> _CharacterColorCtr;
  /// True while the race runs: enables the minimum speed and the minimum crank rate.
  bool ifGameStar = false;
  /// Factor from speed to ground speed (AI difficulty).
  float speedMultiplier = 1;
  /// Velocity; only x is ever set.
  engine::Vec3 _v{0, 0, 0};
  static constexpr float fAttenuationTime = 0.2f;
  /// Forces the speed to 0 (the player's results pose).
  bool ifStop = false;
  /// Set once the racer crossed the finish line; freezes `place`.
  bool ifFinished = false;
  /// The last effort passed to AddForce.
  float fPercent = 0;

  /// The effort of this frame, normally 0..1; call once per frame.
  void AddForce(float _percent);
  /// Resets speed and stamina and binds rider and bike; the three model references must be set.
  void InitRacer();
  /// Marks the racer finished and multiplies airDrag by `_airDragMultiper`.
  void FinishStop(float _airDragMultiper);
  /// Writes the skin tint, crank rate and shake of this frame to the models.
  virtual void UpdateCharacterVisual();

  static constexpr float kFullForce = 1500;
  static constexpr float kMinRaceSpeed = 1.6f;
  static constexpr float kMinRaceCrankRate = 0.36f;

  /// Place, speed, stamina, forces and flags.
  void hashState(engine::StateHash& hash) const override;

 protected:
  engine::StepOrder stepOrder() const override { return {engine::StepGroup::Motion}; }
  void onStart() override;
  void onUpdate() override;
  /// Writes speed, stamina share and effort to the bike and the rider.
  void DriveModels();
};

/// The exercise room's stationary bike: same force and stamina rules, no motion, no ranking.
class Racer_room : public Racer {
 public:
  void UpdateCharacterVisual() override;
  float baseSpeedValue() const { return baseSpeed; }
  void hashState(engine::StateHash& hash) const override;

 protected:
  void onWake() override;
  void onUpdate() override;

 private:
  /// Base crank rate: 0 for a second after waking, then eased (out-quad) to 1 over a second.
  float baseSpeed = 0;
  double wakeTime_ = 0;
};
