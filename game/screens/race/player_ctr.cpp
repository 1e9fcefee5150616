/*
 * Turns pointer presses and releases, from the engine or from Press() and Release(), into an
 * effort value that is handed to the racer each frame. Presses are latched in pending flags,
 * dropped if they began on a UI control, turned into press and release times, and passed through
 * EffortAt. Passing `finishX` ends this for good and reports the place once; WinPos later freezes
 * the bodies and stages the pose.
 */
#include "game/screens/race/player_ctr.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_ctr.h"
#include "game/models/racer.h"
#include "game/screens/race/race_cam_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/player_hud.h"

void PlayerCtr::Init() {
  if (UI_playerStateCtr* ui = stateUI.get()) ui->Init(_racer ? _racer->_maxStamina : 6, 25);
  _racer = component<Racer>();
  if (BikeCtr* bike = _racer ? _racer->_bikeCtr.get() : nullptr) game_sounds::followCrank(bike->frontWheelAxit.get());
}

// The ramp comes first, so even a tap released at once runs its full 0.16 s. At 0.08 s into it r
// is 0.5, but with a `lastF` of 0.7 the result stays 0.7: pressing again during a fade never
// lowers the effort.
float PlayerCtr::EffortAt(float t, float pressTime, float releaseTime, bool pressing, float lastF,
                          float& releaseTimeOut) {
  releaseTimeOut = releaseTime;
  if (pressTime != 0 && t - pressTime < 0.16f) {
    const float r = std::clamp((t - pressTime) / 0.16f, 0.0f, 1.0f);
    releaseTimeOut = t;
    return std::max(lastF, r);
  }
  if (pressing) return 1;
  // `releaseTime` was pushed forward on each ramp frame, so after a short tap the fade starts from
  // the end of the ramp, not from the real release; 0.25 s later the effort is 0.75.
  if (releaseTime != 0 && t - releaseTime < 1) return std::clamp(1 - (t - releaseTime) / 1, 0.0f, 1.0f);
  return 0;
}

void PlayerCtr::readPointer(float t) {
  const bool down = pendingDown_;
  const bool up = pendingUp_;
  // The press is applied before the release, so a tap that falls within one frame ends as not
  // pressing but still has its press time and gets its ramp.
  pendingDown_ = pendingUp_ = false;
  if (down) {
    ifPressing = true;
    lastPressTime = t;
  }
  if (up) {
    ifPressing = false;
    lastReleaseTime = t;
  }
}

void PlayerCtr::onUpdate() {
  Racer* racer = _racer.get();
  if (!racer) return;
  if (racer->transform()->position().x > finishX) {
    if (!ifFinished) Finish();
    return;
  }
  if (ifFinished) return;

  if (UI_playerStateCtr* ui = stateUI.get()) {
    ui->sta = racer->_stamina;
    ui->speed = racer->_speed;
    ui->a = _f;
    ui->place = racer->place;
  }

  // A touch that begins on a button is the button's, not a pedal stroke: neither its press
  // nor its release (which would start the effort's fade) reaches the racer.
  if (engine::input::pointerDown()) pressOnControl_ = engine::ui::isPointerOverControl();
  pendingDown_ = pendingDown_ || (engine::input::pointerDown() && !pressOnControl_);
  // `pressOnControl_` keeps its value until the next pointer down, so a release is judged by where
  // its touch began, not by where it ended.
  pendingUp_ = pendingUp_ || (engine::input::pointerUp() && !pressOnControl_);
  const float t = float(engine::Time::time());
  if (!ifGameStart) {
    // Before the signal only whether the pointer is held is kept; nothing drives the racer.
    if (pendingDown_) heldBeforeStart_ = true;
    if (pendingUp_) heldBeforeStart_ = false;
    pendingDown_ = pendingUp_ = false;
    return;
  }
  if (heldBeforeStart_) {
    heldBeforeStart_ = false;
    ifPressing = true;
    lastPressTime = t;
  }
  readPointer(t);
  // `lastReleaseTime` is both the value read and the output; EffortAt takes the input by value, so
  // writing the output cannot disturb its calculation.
  const float e = EffortAt(t, lastPressTime, lastReleaseTime, ifPressing, _lastF, lastReleaseTime);
  _f = e;
  _lastF = e;
  racer->AddForce(e);
}

void PlayerCtr::Finish() {
  // Set first so that onUpdate cannot come here again. Marking the racer finished also makes the
  // director's ranking skip it, which freezes `place` at the value passed to `onFinish`.
  ifFinished = true;
  Racer* racer = _racer.get();
  racer->AddForce(0);
  racer->ifFinished = true;
  racer->airDrag *= 1.2f;
  if (onFinish) onFinish(racer->place);
  engine::log::info("完成");
}

const char* PlayerCtr::PoseFor(int place) {
  switch (place) {
    case 1:
      return "Cheering";
    case 2:
      return "Thankful";
    case 3:
      return "HappyIdle";
    default:
      return "Defeat";
  }
}

void PlayerCtr::WinPos(int place) {
  engine::log::info("玩家停下");
  // Kinematic bodies no longer respond to forces, so physics cannot push the rider out of the pose
  // set below.
  for (auto* body : gameObject()->componentsInChildren<engine::physics::Rigidbody>(true)) body->setIsKinematic(true);
  if (RaceCamCtr* cam = RaceCamCtr::_self.get())
    if (engine::Transform* camera = cam->mainCam.get())
      camera->setLocalPosition(camera->localPosition() + engine::Vec3(0, 0.16f, 1.6f));
  if (Racer* racer = _racer.get())
    if (CharacterCtr* rider = racer->_characterCtr.get()) {
      rider->transform()->setEulerAngles({0, 90, 0});
      rider->transform()->setLocalPosition({0, 0, 0.5f});
      posedState_ = PoseFor(place);
      rider->PlayPose(posedState_);
    }
  engine::ParticleSystem* vfx = place == 1   ? vfx_1st.get()
                                : place == 2 ? vfx_2nd.get()
                                : place == 3 ? vfx_3rd.get()
                                             : vfx_4th.get();
  if (vfx) {
    vfx->gameObject()->setActive(true);
    vfx->play();
  }
}
