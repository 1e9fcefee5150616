/*
 * Drives three level helpers from scene references and game events. The arrow and the line
 * subscribe to GameType in onStart and unsubscribe in onDestroy, with listening_ recording whether
 * there is a subscription to undo. A true GameType latches gameStart, after which the arrow works
 * in onLateUpdate; the line instead uses its renderer's enabled flag as its running state. The
 * finish zone keeps no progress of its own and turns a matching trigger contact straight into a
 * win event.
 */
#include "toolkit/ui/tutorial_guides/tutorial_guides.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/render/line_renderer.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/foundation/extensions/extensions.h"
#include "toolkit/jobs/do_job/do_job.h"
#include "toolkit/ui/camera_follower/camera_follower.h"

using namespace engine;

namespace Pelmar {

// LevelTutorialArrow ---------------------------------------------------------------------------

void LevelTutorialArrow::onStart() {
  if (!follower.get()) follower = CameraFollowerCenter::Instance()->transform();
  EventManager::GameType.add(this, &LevelTutorialArrow::GameType);
  listening_ = true;
}

void LevelTutorialArrow::onDestroy() {
  if (listening_) EventManager::GameType.remove(this, &LevelTutorialArrow::GameType);
  listening_ = false;
}

void LevelTutorialArrow::GameType(bool on) {
  if (!on) return;
  // With either end missing the arrow is switched off here, yet gameStart is still set, so a
  // target assigned later is picked up by onLateUpdate.
  if (GameObject* a = arrow.get()) a->setActive(follower.get() && target.get());
  gameStart = true;
}

void LevelTutorialArrow::onLateUpdate() {
  Transform* f = follower.get();
  Transform* t = target.get();
  if (!gameStart || !f || !t) return;
  GameObject* a = arrow.get();
  // Measured from the follower, not from this transform, which may lag behind it. The limit is
  // inclusive: with closeDistance 1, a distance of exactly 1 hides the arrow, and the return also
  // stops the turn and the glide.
  if (glm::distance(f->position(), t->position()) <= closeDistance) {
    if (a && a->activeSelf()) a->setActive(false);
    return;
  }
  if (a && !a->activeSelf()) a->setActive(true);
  if (rotationAnimated)
    DoJob::MoveRotationLookAt(transform(), t->position(), rotationSmooth);
  else
    transform()->lookAt(t->position(), vec3::up);
  DoJob::DoPosition(transform(), transform()->position(), f->position(), speedSmooth, Time::deltaTime(), false);
}

// LevelTutorialLine ----------------------------------------------------------------------------

void LevelTutorialLine::onWake() {
  // The point starts on the player, so the line begins with no length and stretches as onUpdate
  // glides the point to the target.
  auto* point = GameObject::create("TargetPoint", transform());
  if (Transform* p = player.get()) point->transform()->setPosition(p->position());
  targetPoint = point->transform();
  Current = this;
}

void LevelTutorialLine::onStart() {
  EventManager::GameType.add(this, &LevelTutorialLine::GameType);
  listening_ = true;
}

void LevelTutorialLine::onDestroy() {
  if (listening_) EventManager::GameType.remove(this, &LevelTutorialLine::GameType);
  listening_ = false;
}

void LevelTutorialLine::GameType(bool on) {
  (void)on;
  if (LineRenderer* l = line.get(); l && player.get() && target.get()) l->setEnabled(true);
}

void LevelTutorialLine::ChangeTarget(Transform* t) {
  target = t;
  if (LineRenderer* l = line.get()) l->setEnabled(player.get() && target.get());
}

void LevelTutorialLine::onUpdate() {
  LineRenderer* l = line.get();
  Transform* point = targetPoint.get();
  if (!l || !l->enabled() || !point) return;
  if (Transform* t = target.get()) {
    DoJob::DoPosition(point, point->position(), t->position(), 2, Time::deltaTime(), false);
  }
  UpdateLine();
}

void LevelTutorialLine::UpdateLine() {
  LineRenderer* l = line.get();
  Transform* p = player.get();
  Transform* point = targetPoint.get();
  if (!l || !p || !point) return;
  // Both ends share y, so the length is horizontal: ends 3 apart in x and 4 in z give 5, and
  // "_Distance" becomes 25.
  const Vec3 a{p->position().x, y, p->position().z};
  const Vec3 b{point->position().x, y, point->position().z};
  if (l->positions.size() != 2) l->positions.resize(2);
  l->positions[0] = a;
  l->positions[1] = b;
  l->material()->setFloat(Distance, 5 * glm::distance(a, b));
}

// FinalPart ------------------------------------------------------------------------------------

void FinalPart::onTriggerEnter(physics::Collider* other) {
  if (other && PelmarExtensions::CompareLayer(layer, other->gameObject()->layer())) EventManager::GameWinOrFail(true);
}

}  // namespace Pelmar
