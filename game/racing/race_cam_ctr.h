#pragma once
// The race camera: starts at the opening marker, swings to the race marker over 2 s and gives
// a short kick at GO. It moves the camera only in local coordinates (the camera and both
// markers sit under the player's racer).
#include "engine/core/core.h"

class RaceCamCtr : public engine::Component {
 public:
  static inline engine::Ref<RaceCamCtr> _self;
  /// The main camera's transform (found when this wakes, unless set by the scene).
  engine::Ref<engine::Transform> mainCam;
  engine::Ref<engine::Transform> startCamTrans, raceCamTrans;
  engine::Ref<engine::GameObject> iconMask;

  /// Rotation (sine in-out, each Euler axis the short way) and position (sine out) to the
  /// race marker over 2 s.
  void OpeningCamMove();
  /// After `delay` s the camera jumps by `offset` (local) and eases back (sine out) over
  /// `duration` s to the position it had when the jump happened.
  void Kick(engine::Vec3 offset, float delay, float duration);
  bool moving() const { return moveTime_ >= 0; }

 protected:
  void onWake() override;
  void onLateUpdate() override;

 private:
  double moveTime_ = -1;
  engine::Vec3 fromPos_{0}, toPos_{0}, fromEuler_{0}, toEuler_{0};
  double kickStart_ = -1;
  float kickDuration_ = 0;
  engine::Vec3 kickOffset_{0}, kickHome_{0};
  bool kickArmed_ = false;
};

/// The countdown "3", "2", "1", "GO" and the start signal.
class UI_CountDownCtr : public engine::Component {
 public:
  engine::Ref<engine::GameObject> TimeCountPanel;
  /// The countdown label's object (its label shows the digits).
  engine::Ref<engine::GameObject> countDownT;
  engine::Ref<class RaceMainCtr> _raceMainCtr;
  float _aniT = 0.5f;
  engine::Ref<engine::GameObject> HintPanel;

  void StartCountDown(float _delay = 0);
  void Count3();
  void Count2();
  void Count1();
  void CountGo();
  /// The text shown now ("" before "3").
  const std::string& text() const { return text_; }

 private:
  void show(const char* text, float scale, float endScale, float scaleSeconds, bool linearFade);
  void GO();
  float untilStep(int step) const;
  std::string text_;
  double countStart_ = 0;
};
