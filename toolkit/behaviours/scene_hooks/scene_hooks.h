#pragma once
// Scene hooks: a rag-doll switch (Pelmar::RogdollToggle), a relay of pointer presses on a child
// to whatever ancestor wants them (Pelmar::ChildMouseDown, Pelmar::IChildMouseDown) and a
// trigger that shows an object while something is inside (TriggerInnOut).
//
// Costs: RogdollToggle gathers its bodies once, when made; a toggle touches each body and
// collider once. ChildMouseDown costs nothing until a press hits its collider (engine
// picking then casts one ray a press). TriggerInnOut acts only on trigger enters and exits (a
// scan of `withOut` each).
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/physics/physics.h"
#include "engine/picking/picking.h"

namespace Pelmar {

/// Switches a body between animated (animator on, bodies kinematic, only the root collider)
/// and rag doll (animator off, every body dynamic with gravity and its own collider).
class RogdollToggle : public engine::Component {
 public:
  /// Rag doll on.
  bool _toggle = false;
  /// The object's animator.
  engine::Ref<engine::Animator> _ani;
  /// Every rigid body on the object and its descendants.
  std::vector<engine::Ref<engine::physics::Rigidbody>> _rigs;
  /// The collider on the object of each rigid body, same order.
  std::vector<engine::Ref<engine::physics::Collider>> _colliders;

  bool Toggle() const { return _toggle; }
  void Toggle(bool value) { SetRog(value); }

 protected:
  void onWake() override;

 private:
  void SetRog(bool val);
};

class IChildMouseDown {
 public:
  virtual ~IChildMouseDown() = default;
  virtual void ChildMouseDownEvt() = 0;
};

/// On a child with a collider: a pointer press on that collider calls ChildMouseDownEvt() of
/// the first IChildMouseDown on this object or its ancestors (nothing when there is none).
class ChildMouseDown : public engine::Component, public engine::picking::MouseDownListener {
 public:
  void onMouseDown() override;
};

}  // namespace Pelmar

/// On a trigger collider: shows `system` when a collider on `layerMask` (default: every layer)
/// whose transform is not in `withOut` enters, and hides it when such a collider leaves. It does
/// not count: the first to leave hides it even while another is still inside.
class TriggerInnOut : public engine::Component, public engine::physics::TriggerListener {
 public:
  uint32_t layerMask = engine::physics::kAllLayers;
  engine::Ref<engine::GameObject> system;
  std::vector<engine::Ref<engine::Transform>> withOut;

  void onTriggerEnter(engine::physics::Collider* other) override;
  void onTriggerExit(engine::physics::Collider* other) override;

 private:
  bool counts(engine::physics::Collider* other) const;
};
