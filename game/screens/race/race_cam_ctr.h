#pragma once
// The race camera: starts at the opening marker, swings to the race marker over 2 s and gives
// a short kick at GO. It moves the camera only in local coordinates (the camera and both
// markers sit under the player's racer).
#include <functional>
#include <string>

#include "engine/core/core.h"
#include "engine/render/camera.h"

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

/// Fits the race camera to the screen's shape: a portrait phone gets a higher, wider view from
/// further back so the riders beside the player stay in frame, a landscape screen the close view.
/// Poses between the two shapes are blended by aspect. It writes the camera's markers when it
/// wakes (before the opening move reads them) and again whenever the aspect changes; after the
/// opening it moves the camera itself to the refitted race pose.
class RaceCamFit : public engine::Component {
 public:
  struct Pose {
    engine::Vec3 position{0};
    engine::Vec3 euler{0};
    float fieldOfView = 55;
  };
  engine::Ref<engine::Camera> camera;
  engine::Ref<engine::Transform> startCamTrans, raceCamTrans;
  Pose startPortrait, startLandscape, racePortrait, raceLandscape;
  /// When this panel shows (the results), the camera moves to the results pose, local to the
  /// camera's parent: the posed rider low in the frame, clear of the results card above.
  engine::Ref<engine::GameObject> resultsPanel;
  Pose resultsPortrait, resultsLandscape;
  /// Aspects (width / height) at which the portrait and the landscape poses hold fully.
  float portraitAspect = 9.0f / 21.0f, landscapeAspect = 16.0f / 9.0f;

  /// 0 at `portraitAspect` or narrower, 1 at `landscapeAspect` or wider.
  float blendFor(float aspect) const;

 protected:
  void onWake() override;
  void onLateUpdate() override;

 private:
  void fit(float aspect);
  void frameResults();
  float fittedAspect_ = -1;
  bool resultsFramed_ = false;
};

/// The countdown "3", "2", "1", "GO" and the start signal.
class UI_CountDownCtr : public engine::Component {
 public:
  engine::Ref<engine::GameObject> TimeCountPanel;
  /// The countdown label's object (its label shows the digits).
  engine::Ref<engine::GameObject> countDownT;
  /// Called at GO, when the race starts.
  std::function<void()> onGo;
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
