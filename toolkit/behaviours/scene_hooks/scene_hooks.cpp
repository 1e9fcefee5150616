/*
 * Reacts to engine callbacks by switching parts of the scene or passing a press upward. The
 * rag-doll switch caches bodies and colliders on waking, and later toggles work from those lists.
 * The trigger sends enters and exits through one filter, so an ignored collider can neither show
 * nor hide the object.
 */
#include "toolkit/behaviours/scene_hooks/scene_hooks.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Pelmar {

void RogdollToggle::onWake() {
  _rigs.clear();
  _colliders.clear();
  for (engine::physics::Rigidbody* rb : gameObject()->componentsInChildren<engine::physics::Rigidbody>(true)) {
    engine::physics::Collider* c = rb->component<engine::physics::Collider>();
    // A body without a collider of its own would have nothing to switch: say so and go on.
    if (!c) engine::log::warning("RogdollToggle: '{}' has a rigid body but no collider", rb->gameObject()->name());
    // Both lists grow together, null colliders included, so one index means one object in each.
    _rigs.emplace_back(rb);
    _colliders.emplace_back(c);
  }
  _ani = component<engine::Animator>();
  // Runs last because it walks the lists just filled.
  SetRog(false);
}

void RogdollToggle::SetRog(bool val) {
  _toggle = val;
  if (engine::Animator* a = _ani.get()) a->setEnabled(!val);
  for (auto& r : _rigs)
    if (engine::physics::Rigidbody* rb = r.get()) {
      rb->setIsKinematic(!val);
      rb->setUseGravity(val);
    }
  for (auto& c : _colliders)
    if (engine::physics::Collider* collider = c.get()) collider->setEnabled(val);
  // Must follow the loop: a root with a rigid body has its collider in the list too, and this line
  // gives it the opposite, final state.
  if (auto* own = component<engine::physics::Collider>()) own->setEnabled(!val);
}

void ChildMouseDown::onMouseDown() {
  if (auto* target = gameObject()->componentInParent<IChildMouseDown>()) target->ChildMouseDownEvt();
}

}  // namespace Pelmar

bool TriggerInnOut::counts(engine::physics::Collider* other) const {
  if (!other || !engine::physics::maskHasLayer(layerMask, other->gameObject()->layer())) return false;
  // Compares the exact transform, so a child of an excluded object still counts.
  const engine::Transform* t = other->transform();
  return std::none_of(withOut.begin(), withOut.end(), [t](const auto& w) { return w.get() == t; });
}

void TriggerInnOut::onTriggerEnter(engine::physics::Collider* other) {
  if (!counts(other)) return;
  if (engine::GameObject* s = system.get()) s->setActive(true);
}

void TriggerInnOut::onTriggerExit(engine::physics::Collider* other) {
  if (!counts(other)) return;
  if (engine::GameObject* s = system.get()) s->setActive(false);
}
