#include "game/models/character_ctr.h"

#include <algorithm>

#include "engine/animation/animator.h"
#include "engine/physics/physics.h"
#include "game/models/bike_ctr.h"
#include "game/racing/racer.h"

float CharacterCtr::SweatRateFor(float staminaRatio) {
  const float tired = 1 - staminaRatio;
  return std::min(tired * tired, 1.0f) * kMaxSweatRate;
}

void CharacterCtr::SetToBike(BikeCtr* _bike) {
  if (!_bike) return;
  Bind(glue_[0], lhandPos, _bike->lhandPos);
  Bind(glue_[1], rhandPos, _bike->rhandPos);
  Bind(glue_[2], lfootPos, _bike->lfootPos);
  Bind(glue_[3], rfootPos, _bike->rfootPos);
  Bind(glue_[4], assPos, _bike->assPosInner);
  glueTime_ = 0;
}

void CharacterCtr::Bind(Glue& glue, engine::Transform* effector, engine::Transform* point) {
  glue = Glue{};
  glue.effector = effector;
  glue.point = point;
  if (!effector || !point) return;
  // The effector follows the bike from now on; physics no longer moves it.
  if (auto* body = effector->gameObject()->component<engine::physics::Rigidbody>()) body->setIsKinematic(true);
  glue.endPosition = point->position();
  glue.endRotation = point->rotation();
}

bool CharacterCtr::boundToBike() const {
  bool any = false;
  for (const Glue& g : glue_) {
    if (!g.effector || !g.point) continue;
    if (!g.parented) return false;
    any = true;
  }
  return any;
}

void CharacterCtr::stepGlue(float dt) {
  constexpr float kDelay = 0.1f, kMove = 0.1f, kTurn = 0.9f;
  glueTime_ += dt;
  const float t = glueTime_ - kDelay;
  if (t < 0) return;
  bool busy = false;
  for (Glue& g : glue_) {
    engine::Transform* e = g.effector.get();
    if (!e || !g.point) continue;
    if (!g.started) {
      g.started = true;
      g.startPosition = e->position();
      g.startRotation = e->rotation();
    }
    const float turn = std::min(t / kTurn, 1.0f);
    const float eased = turn * (2 - turn);
    const engine::Quat rotation = glm::slerp(g.startRotation, g.endRotation, eased);
    if (!g.parented) {
      const float move = std::min(t / kMove, 1.0f);
      e->setPositionAndRotation(g.startPosition + (g.endPosition - g.startPosition) * move, rotation);
      if (move >= 1) {
        e->setParent(g.point.get(), true);
        g.parented = true;
      }
    } else if (turn < 1) {
      e->setRotation(rotation);
    }
    if (turn < 1) busy = true;
  }
  if (!busy) glueTime_ = -1;
}

void CharacterCtr::onUpdate() {
  if (glueTime_ >= 0) stepGlue(engine::Time::deltaTime());
  // Templates carry no racer; they do not sweat.
  Racer* racer = _racer.get();
  if (!racer || racer->_maxStamina <= 0) return;
  sweatRate_ = SweatRateFor(racer->_stamina / racer->_maxStamina);
  if (engine::ParticleSystem* sweat = sweatVFX.get()) sweat->rateMultiplier = sweatRate_;
}

void CharacterCtr::PlayPose(const std::string& state) {
  pose_ = state;
  if (auto* animator = gameObject()->componentInChildren<engine::Animator>(true)) {
    animator->setEnabled(true);
    animator->play(state);
  }
}
