/*
 * Moves a bike's parts from numbers that other code writes into it. Once bound, each update sets
 * the smoke, turns the crank and tilts the frame from the new crank angle, then rolls the wheels
 * and eases the inner seat point toward its target. The preview calls work through tweens instead,
 * on the outer seat point, `bikeSpeed` and `skinColor`, while Shake swings the inner seat point.
 */
#include "game/models/bike_ctr.h"

#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/tween/tween.h"

// The blend happens in a narrow stamina band: `t` is 0 up to about 0.45 and 1 from about 0.64. At
// stamina 0.5 and effort 1, `t` is 0.25, which gives position (0.15, 0.1475, 0) and a z angle of
// 18.75. Effort scales the whole pose, so zero effort brings the seat back to its origin.
BikeCtr::SeatPose BikeCtr::SeatTarget(float staminaRatio, float effort) {
  const float t = std::clamp(5.5f * staminaRatio - 2.5f, 0.0f, 1.0f);
  const float e = std::clamp(effort, 0.0f, 1.0f);
  const engine::Vec3 tired{0.2f, 0.11f, 0};
  const engine::Vec3 fresh{0, 0.26f, 0};
  return {e * (tired + (fresh - tired) * t), e * engine::Vec3(0, 0, 40 - 85 * t)};
}

void BikeCtr::onUpdate() {
  if (!ifInited) return;
  const float dt = engine::Time::deltaTime();

  setSmoke(roadSpeed > kSmokeSpeed);

  if (engine::Transform* crank = frontWheelAxit.get()) {
    crank->setLocalRotation(crank->localRotation() * engine::angleAxis(bikeSpeed * 360 * dt, engine::vec3::back));
    if (engine::Transform* body = bikeBody.get()) {
      // Read after the crank has turned, so the tilt matches this frame: full amplitude at 90
      // degrees, the opposite tilt at 270.
      const float z = crank->localEulerAngles().z;
      body->setLocalEulerAngles({engine::math::sin(z / 180 * 3.1416f) * shakeBikeStr, 0, 0});
    }
  }

  if (engine::Transform* front = wheelF.get()) {
    const float r = front->position().y;
    // A wheel with no height (a flat or broken model) has no meaningful turn rate.
    if (r > 1e-5f) {
      // Degrees per second: speed over circumference gives turns. With r = 0.35 and speed 6.6 that
      // is about 3 turns, or 1081 degrees. The back wheel gets the same turn, so both are assumed
      // equal in size.
      const float w = roadSpeed / (2 * 3.14f * r) * 360;
      const engine::Quat turn = engine::angleAxis(w * dt, engine::vec3::back);
      front->setLocalRotation(front->localRotation() * turn);
      if (engine::Transform* back = wheelB.get()) back->setLocalRotation(back->localRotation() * turn);
    }
  }

  SetCharactorPose(dt);
}

void BikeCtr::SetCharactorPose(float dt) {
  engine::Transform* seat = assPosInner.get();
  if (!seat) return;
  const SeatPose target = SeatTarget(staminaRatio, effort);
  // Each frame chases the newest target over 0.1 s from where the seat is now, which gives the
  // seat its lag behind the effort without piling up short-lived animations.
  const float k = std::min(dt / 0.1f, 1.0f);
  seat->setLocalPosition(seat->localPosition() + (target.position - seat->localPosition()) * k);
  seat->setLocalRotation(engine::slerp(seat->localRotation(), engine::quatFromEuler(target.euler), k));
}

void BikeCtr::setSmoke(bool on) {
  engine::ParticleSystem* smoke = bikeSmokeVFX.get();
  if (!smoke) return;
  // Acts only on a change of state, so calling it every frame does not restart a running effect.
  if (on && !smoke->isEmitting())
    smoke->play();
  else if (!on && smoke->isEmitting())
    smoke->stop();
}

namespace {
using engine::tween::Ease;

bool running() {
  if (engine::Runtime::exists()) return true;
  engine::log::info("进入play先");
  return false;
}
}  // namespace

// The preview poses move the outer seat point; every tween they start belongs to this bike.
void BikeCtr::previewPose(engine::Vec3 position, engine::Vec3 euler) {
  engine::Transform* seat = assPos.get();
  if (!seat) return;
  engine::tween::localPosition(seat, position, 0.25f).withEase(Ease::InOutSine).ownedBy(this);
  engine::tween::localEuler(seat, euler, 0.25f).withEase(Ease::InOutSine).ownedBy(this);
  // Ends the previous crank tween before the caller starts its own through tweenSpeed; two at once
  // would both write `bikeSpeed`.
  speedTween_.kill();
}

void BikeCtr::tweenSpeed(float from, float to, float seconds, engine::tween::Ease ease) {
  // Set first because the tween is given only a getter and an end value, and the getter reads this
  // field.
  bikeSpeed = from;
  speedTween_ = engine::tween::value([this] { return bikeSpeed; }, [this](float v) { bikeSpeed = v; }, to, seconds)
                    .withEase(ease)
                    .ownedBy(this);
}

void BikeCtr::tweenSkin(float to, float seconds, float delay) {
  if (!ifChangeColor) return;
  engine::tween::value([this] { return skinColor; }, [this](float v) { skinColor = v; }, to, seconds)
      .afterDelay(delay)
      .ownedBy(this);
}

void BikeCtr::Pos1() {
  if (!running()) return;
  previewPose({-0.5f, 0.89f, 0}, {0, 0, 40});
  tweenSpeed(maxbikeSpeed, 1, 3, Ease::Linear);
  tweenSkin(1, 2.5f, 3);
}

void BikeCtr::Pos2() {
  if (!running()) return;
  previewPose({-0.8f, 0.86f, 0}, {0, 0, 0});
  // Starts from the current rate. OutBack overshoots its end value, so the rate dips below zero
  // before settling and the crank briefly turns backwards.
  tweenSpeed(bikeSpeed, 0, 2, Ease::OutBack);
  tweenSkin(0, 0.5f, 0);
}

void BikeCtr::Pos3() {
  if (!running()) return;
  previewPose({-0.82f, 1, 0}, {0, 0, -45});
  tweenSpeed(3, 1, 3, Ease::Linear);
  tweenSkin(-1, 2.5f, 3);
}

void BikeCtr::Shake() {
  if (!running()) return;
  engine::Transform* seat = assPosInner.get();
  if (!seat) return;
  // Starting at one extreme makes the ping-pong swing evenly between 20 and -20 degrees, 0.3 s
  // each way.
  seat->setLocalEulerAngles({20, 0, 0});
  engine::tween::localEuler(seat, {-20, 0, 0}, 0.3f)
      .withEase(Ease::Linear)
      .repeat(engine::tween::kEndless, engine::tween::Repeat::PingPong)
      .ownedBy(this);
}

void BikeCtr::StopShake() {
  engine::Transform* seat = assPosInner.get();
  if (!seat) return;
  // Killed before the reset, since the endless swing would otherwise overwrite the zeroed angles.
  engine::tween::killTarget(seat);
  seat->setLocalEulerAngles({0, 0, 0});
}
