/*
 * Runs the view's closing and opening as a small state machine. MaskIn and MaskOut set a start
 * scale, a phase and a duration, and onUpdate then moves the scale until that phase ends. The fill
 * quad and the volume are switched back on only in the final step, and a new call replaces a
 * transition still running.
 */
#include "game/shell/icon_mask_ctr.h"

#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"

void IconMaskCtr::onWake() {
  thisTrans = transform();
  engine::Transform* cam = cameraTrans.get();
  if (!cam)
    if (engine::GameObject* main = engine::GameObject::findWithTag("main")) cam = main->transform();
  if (cam) {
    transform()->setParent(cam, false);
    transform()->setRotation(cam->rotation());
  }
  transform()->setLocalPosition({0, 0, 0.5f});
  setScale(kOpenScale);
}

void IconMaskCtr::setScale(float s) { transform()->setLocalScale({s, s, s}); }

void IconMaskCtr::MaskIn(float _t) {
  if (globalVolume) globalVolume->setActive(false);
  if (fillQuad) fillQuad->setActive(false);
  setScale(kCloseFromScale);
  phase_ = Phase::Closing;
  duration_ = std::max(_t, 0.0f);
  elapsed_ = 0;
  // A zero duration ends within this call: onUpdate takes t as 1 without dividing.
  if (duration_ == 0) onUpdate();
}

void IconMaskCtr::MaskOut(float _t) {
  if (globalVolume) globalVolume->setActive(false);
  setScale(kClosedScale);
  // The open tween starts at once, and its start takes the fill quad away.
  if (fillQuad) fillQuad->setActive(false);
  phase_ = Phase::Opening;
  duration_ = std::max(_t, 0.0f);
  elapsed_ = 0;
  if (duration_ == 0) onUpdate();
}

void IconMaskCtr::onUpdate() {
  if (phase_ != Phase::Closing && phase_ != Phase::Opening) return;
  elapsed_ += engine::Time::deltaTime();
  float t = duration_ > 0 ? std::min(elapsed_ / duration_, 1.0f) : 1.0f;
  if (phase_ == Phase::Closing) {
    // Fast at first: halfway, e = 1 - 0.5^5 = 0.969, so the scale has already dropped from 2 to
    // about 0.064.
    float e = 1 - engine::math::pow(1 - t, 5.0f);
    setScale(kCloseFromScale + (kClosedScale - kCloseFromScale) * e);
    if (t >= 1) {
      setScale(kClosedScale);
      phase_ = Phase::Closed;
      if (fillQuad) fillQuad->setActive(true);
    }
  } else {
    float e = engine::math::pow(t, 5.0f);
    setScale(kClosedScale + (kOpenScale - kClosedScale) * e);
    if (t >= 1) {
      setScale(kOpenScale);
      phase_ = Phase::Open;
      if (globalVolume) globalVolume->setActive(true);
    }
  }
}
