#pragma once
// AI pacing: every one or two seconds one of three effort patterns is picked at random and
// drives the effort fed to the racer every frame (difficulty acts through the racer's speed
// multiplier, not through the pacing).
#include "engine/core/core.h"
#include "engine/tween/tween.h"

class Racer;

class AIRacerCtr : public engine::Component {
 public:
  engine::Ref<Racer> racer;
  /// World x of the finish line (set by the race director at the start signal).
  float finishX = 350;
  bool ifGameStart = false;
  bool ifFinished = false;
  /// Difficulty 0 slow, 1 normal, 2 fast.
  int aiType = 1;
  float maxF = 1;
  /// Effort of this frame, 0..1.
  float _f = 0;
  /// Seconds until the next strategy change; a whole 1 or 2 after every change.
  float strategyTimeGap = 0;

  void Init() {}
  void ChangeStrategy();
  /// The strategy for a uniform draw u in [0, 1]: 0 ease off (u < 0.33), 1 pump, 2 push (u >= 0.66).
  static int StrategyFor(float u);
  /// maxF per difficulty (0.8, 1.0, 1.6); other types keep the current value.
  static float MaxFFor(int type, float current);
  void Strategy0();
  void Strategy1();
  void Strategy2();

  /// Strategy currently driving the effort (-1 before the first change).
  int strategy() const { return strategy_; }
  /// Forces the next strategy choice (tests); `u` as in StrategyFor.
  void ChangeStrategyWith(float u);

 protected:
  engine::StepOrder stepOrder() const override { return {engine::StepGroup::Input}; }
  void onUpdate() override;

 private:
  // The tween driving `_f` (default out-quad ease); a new strategy kills it and starts its own.
  void drive(float to, float duration, bool pingPong);
  engine::tween::Tween drive_;
  int strategy_ = -1;
};
