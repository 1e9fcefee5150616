/*
 * Turns pedal effort into force, force less drag into speed, and speed into movement. AddForce
 * sets the force and settles stamina; onUpdate integrates with the force last set, and both end by
 * passing the results to the models through DriveModels. The room variant replaces the motion step
 * with an eased base crank rate.
 */
#include "game/models/racer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/state_hash.h"
#include "engine/math/elementary.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"

void Racer::onStart() {
  thisTrans = transform();
  bikeWeight = 10;
  racerWeight = 50;
  tatalWeight = 60;
  dragForce = 50 * bikeDrag;
  // With bikeDrag 1 this is 50 / 60, a loss of about 0.83 units per second each second.
  dragA = dragForce / tatalWeight;
}

void Racer::InitRacer() {
  _speed = 0;
  _stamina = 6;
  _maxStamina = 6;
  _staminaRecovery = 1.6f;
  if (_characterCtr && _bikeCtr) _characterCtr->SetToBike(_bikeCtr.get());
  if (_characterCtr) _characterCtr->ridden = true;
  if (_bikeCtr) _bikeCtr->ifInited = true;
  // Comes last so that the models receive the reset values at once.
  DriveModels();
}

void Racer::DriveModels() {
  // A racer without a stamina ceiling leaves the last pose and sweat in place.
  const bool hasStamina = _maxStamina > 0;
  if (BikeCtr* bike = _bikeCtr.get()) {
    bike->roadSpeed = _speed;
    bike->effort = fPercent;
    if (hasStamina) bike->staminaRatio = _stamina / _maxStamina;
  }
  if (CharacterCtr* rider = _characterCtr.get())
    if (hasStamina) rider->staminaRatio = _stamina / _maxStamina;
}

void Racer::AddForce(float _percent) {
  const float dt = engine::Time::deltaTime();
  fPercent = _percent;
  racerF = _percent * kFullForce;
  // From a full 6, top effort lasts six seconds and an effort of 0.8 lasts ten; at 0.6 or below
  // stamina recovers up to the ceiling.
  if (_percent >= 0.999f) {
    _stamina -= dt;
  } else if (_percent > 0.6f) {
    _stamina -= 0.6f * dt;
  } else {
    _stamina = std::min(_stamina + _staminaRecovery * dt, _maxStamina);
  }
  // Exhaustion leaves a tenth of the force, so full effort gives 150 instead of 1500. fPercent
  // still holds the effort asked for.
  if (_stamina <= 0) {
    _stamina = 0;
    racerF *= 0.1f;
  }
  DriveModels();
}

void Racer::FinishStop(float _airDragMultiper) {
  ifFinished = true;
  // The product is stored, so a second call multiplies the drag again.
  airDrag *= _airDragMultiper;
}

void Racer::onUpdate() {
  const float dt = engine::Time::deltaTime();
  racerA = racerF / tatalWeight;
  // At full effort the gain is 1500 / 60 = 25; with default drag it balances near 13.9 units per
  // second, where 25 - 0.83 equals speed squared times 0.125.
  _speed += dt * (racerA - dragA - _speed * _speed * airDrag / tatalWeight);
  // The order matters: drag must not push the speed below 0, the race minimum then lifts it, and
  // ifStop overrides both.
  _speed = std::max(_speed, 0.0f);
  if (ifGameStar) _speed = std::max(_speed, kMinRaceSpeed);
  if (ifStop) _speed = 0;
  _v.x = _speed * speedMultiplier;
  if (_v.x != 0) {
    engine::Transform* t = transform();
    t->setPosition(t->position() + _v * dt);
  }
  UpdateCharacterVisual();
  DriveModels();
}

void Racer::UpdateCharacterVisual() {
  if (_CharacterColorCtr && _maxStamina > 0) _CharacterColorCtr->SetSkinColor(_stamina / _maxStamina);
  float w = racerA * 6 / 100;
  if (ifGameStar) w = std::max(w, kMinRaceCrankRate);
  if (BikeCtr* bike = _bikeCtr.get()) {
    bike->bikeSpeed = w;
    const float effort = std::max(fPercent, 0.0f);
    // The clamp to 0 above keeps pow off a negative base. At effort 1 and w 1.5 the shake is 16 +
    // 4 * 0.5 = 18; the extra part is gone once w reaches 3.
    bike->shakeBikeStr = engine::math::pow(effort, 0.6f) * (16 + 4 * std::clamp(1 - w / 3, 0.0f, 1.0f));
  }
}

void Racer::hashState(engine::StateHash& hash) const {
  hash.add(int64_t(place));
  for (float v : {_speed, _stamina, _maxStamina, _staminaRecovery, racerF, racerA, dragA, dragForce, bikeDrag, airDrag,
                  airForce, speedMultiplier, fPercent})
    hash.add(v);
  hash.add(_v);
  hash.add(int64_t(ifGameStar) | int64_t(ifStop) << 1 | int64_t(ifFinished) << 2);
}

void Racer_room::hashState(engine::StateHash& hash) const {
  Racer::hashState(hash);
  hash.add(baseSpeed);
  hash.add(wakeTime_);
}

void Racer_room::onWake() { wakeTime_ = engine::Time::time(); }

void Racer_room::onUpdate() {
  // The base crank rate eases from 0 to 1 over the second after a one-second delay; it is
  // computed from this component's own clock, so nothing outlives the component.
  const float u = std::clamp(float(engine::Time::time() - wakeTime_ - 1.0), 0.0f, 1.0f);
  // Halfway through the ease, 1.5 seconds after waking, u is 0.5 and the result 0.75.
  baseSpeed = u * (2 - u);
  // Racer::onUpdate is not called, so speed and position stay untouched; 60 equals the total
  // weight set in onStart.
  racerA = racerF / 60;
  UpdateCharacterVisual();
}

void Racer_room::UpdateCharacterVisual() {
  if (_CharacterColorCtr && _maxStamina > 0) _CharacterColorCtr->SetSkinColor(_stamina / _maxStamina);
  // Full effort adds 25 * 6 / 100 = 1.5 to the base rate.
  if (BikeCtr* bike = _bikeCtr.get()) bike->bikeSpeed = baseSpeed + racerA * 6 / 100;
}
