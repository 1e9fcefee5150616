#pragma once
// The player's tap-to-pedal control: a press ramps the effort to 1 within 0.16 s, holding keeps
// it at 1 and a release lets it fade to 0 over 1 s. Also feeds the HUD, detects the finish (and
// tells the race director through `onFinish`) and strikes the results pose.
//
// A press held from before the start signal counts at the signal: it starts its ramp there.
#include <functional>
#include <string>

#include "engine/core/core.h"
#include "engine/render/particles.h"

class Racer;
class UI_playerStateCtr;

class PlayerCtr : public engine::Component {
 public:
  engine::Ref<UI_playerStateCtr> stateUI;
  engine::Ref<Racer> _racer;
  bool ifGameStart = false;
  /// World x of the finish line (set by the race director).
  float finishX = 350;
  /// Called once when the racer crosses the finish line, with its place then.
  std::function<void(int place)> onFinish;
  bool ifFinished = false;
  float clickDefaultTime = 0.16f;
  float clickTime = 0;
  float attenuationDefaultTime = 1;
  float _f = 0;
  float _lastF = 0;
  bool ifPressing = false;
  /// Game time of the last press / release, 0 = never.
  float lastPressTime = 0;
  float lastReleaseTime = 0;
  /// The results effects by place.
  engine::Ref<engine::ParticleSystem> vfx_1st, vfx_2nd, vfx_3rd, vfx_4th;

  /// Sets up the HUD ranges from the racer's stamina; call after the field is built.
  void Init();
  /// The results pose for `place`: bodies frozen, the camera closer, the rider posed and the
  /// place's effect played. The director stops the field first.
  void WinPos(int place);

  /// Presses and releases the primary pointer as if on the screen; applied on the next frame.
  /// The engine's pointer input is read too, so either source works.
  void Press() { pendingDown_ = true; }
  void Release() { pendingUp_ = true; }

  /// The animator state for a place: "Cheering", "Thankful", "HappyIdle", else "Defeat".
  static const char* PoseFor(int place);
  /// The state played by WinPos ("" before).
  const std::string& posedState() const { return posedState_; }

  /// Effort for time t from the press/release record (the ramp, hold and fade rules).
  static float EffortAt(float t, float lastPressTime, float lastReleaseTime, bool pressing, float lastF,
                        float& releaseTimeOut);

 protected:
  // Reads the tap before the racer moves, so it drives this frame's speed.
  engine::StepOrder stepOrder() const override { return {engine::StepGroup::Input}; }
  void onUpdate() override;

 private:
  void Finish();
  void readPointer(float t);
  bool pendingDown_ = false, pendingUp_ = false;
  bool heldBeforeStart_ = false;
  bool pressOnControl_ = false;  // the pointer's current touch began over a UI control
  std::string posedState_;
};
