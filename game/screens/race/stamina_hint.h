#pragma once
// Teaches the pacing: when the player's stamina runs out during a race, a short line tells them
// to rest and tap again and the stamina gauge pulses until the stamina has come back. It only
// shows while the player has never won a race (level 1: a win raises the level), so it stops
// once the player has got the rhythm.
#include "engine/core/core.h"
#include "engine/tween/tween.h"

class Racer;

class StaminaHint : public engine::Component {
 public:
  engine::Ref<Racer> racer;
  /// The hint line's object (a label), hidden until needed.
  engine::Ref<engine::GameObject> hintLine;
  /// The gauge that pulses while the hint shows.
  engine::Ref<engine::Transform> staminaGauge;
  /// The share of the maximum stamina at which the hint goes away again.
  float recoveredShare = 0.5f;

  static constexpr const char* kText = "Out of stamina!\nRest a moment, then tap again";

  bool showing() const { return showing_; }

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void show(bool on);
  bool showing_ = false;
  engine::Vec3 gaugeScale_{1};
  engine::tween::Tween pulse_;
};
