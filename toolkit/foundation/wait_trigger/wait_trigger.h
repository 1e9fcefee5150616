#pragma once
// Wait triggers: trigger zones that fire only after a person has waited, or stood still, in them.
//
// The zone is a component on an object with a trigger collider. A person is a component that
// implements IWaitTriggerPerson on the object of the collider that touches the zone; the zone
// tells the IWaitTrigger found on `triggerTarget` (its own object when empty) and, when `UI` is
// set, the IWaitTriggerUI found there (a progress display). Only colliders on a layer of the
// zone's `layer` mask count. The game supplies the three interfaces' implementations.
//
// - WaitTrigger: fires once, `waitTime` seconds after a person entered, unless they left first.
//   One person at a time: a second person entering replaces the first and starts a second
//   wait; the earlier wait then fires for the second person's collider when it ends, and the
//   later one finds nobody and ends.
// - WaitTriggerOnStop: fires after a person has stood still (speed 0 or less) for `preTime`
//   seconds of physics steps; again every `preTime` while they stand, or once per stay with
//   `triggerOnce` (shared by all persons: with it set nobody else fires until a tracked person
//   leaves or the zone is enabled again). A moving person's clock neither runs nor restarts.
// - WaitTriggerOnStopComponentSetting<T>: the stand-still zone on a settings component, with
//   `mustStop` (false: moving persons count too); it fires on every `preTime` and keeps its
//   tracking across disable and enable.
//
// References to persons, targets and displays are checked: one that was destroyed reads as
// absent, never as a dangling pointer. Costs: a zone does its work only in the trigger calls of
// colliders touching it (a component lookup and a hash-map lookup per call); no allocation
// after a person's first contact. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/types.h"
#include "engine/serialize/stored.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar {

/// Someone a zone waits for.
class IWaitTriggerPerson {
 public:
  virtual ~IWaitTriggerPerson() = default;
  /// The person's current speed; 0 or less is standing still.
  virtual float GetSpeed() { return 0; }
};

/// What a zone tells when it fires.
class IWaitTrigger {
 public:
  virtual ~IWaitTrigger() = default;
  /// A wait of `time` seconds has begun.
  virtual void TriggerBefore(float time) { (void)time; }
  /// The zone fired; `other` is the person's collider.
  virtual void TriggerEnter(engine::physics::Collider* other) = 0;
  /// The person left; `resetTime` is the time that was still left on their clock.
  virtual void TriggerExit(engine::physics::Collider* other, float resetTime) {
    (void)other;
    (void)resetTime;
  }
};

/// A zone's progress display.
class IWaitTriggerUI {
 public:
  virtual ~IWaitTriggerUI() = default;
  /// Show a wait of `time` seconds.
  virtual void UITriggerEnter(float time) = 0;
  /// The wait completed.
  virtual void UITriggerOver() = 0;
  /// Hide.
  virtual void UITriggerExit() {}
};

/// A checked reference to a component through one of its interfaces: empty once the component
/// is destroyed. Compares and hashes by the component's instance id (kept after it is gone, and
/// never reused), so it serves as a map key for someone who may disappear.
template <class I>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}
  explicit InterfaceRef(I* object) {
    if (auto* c = dynamic_cast<engine::Component*>(object)) interface_ = object, owner_ = c, id_ = c->instanceId();
  }
  I* get() const { return owner_ ? interface_ : nullptr; }
  I* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  engine::Component* component() const { return owner_.get(); }
  void reset() { *this = InterfaceRef(); }
  uint32_t id() const { return id_; }
  friend bool operator==(const InterfaceRef& a, const InterfaceRef& b) { return a.id_ == b.id_; }
  struct Hash {
    size_t operator()(const InterfaceRef& r) const { return r.id_; }
  };

 private:
  I* interface_ = nullptr;
  engine::Ref<engine::Component> owner_;
  uint32_t id_ = 0;
};

/// The person component on the collider's object, or nullptr.
IWaitTriggerPerson* FindPerson(const engine::physics::Collider* other);

/// Fires once `waitTime` seconds after a person entered, unless they left before.
class WaitTrigger : public engine::Component, public engine::physics::TriggerListener {
 public:
  /// Seconds to wait (editor range 0 to 3).
  float waitTime = 1;
  /// Layers whose colliders count (every layer unless set).
  uint32_t layer = ~0u;
  /// Where the IWaitTrigger is found; this object when empty.
  engine::Ref<engine::Transform> triggerTarget;
  /// Where the IWaitTriggerUI is found; no display when empty.
  engine::Ref<engine::Transform> UI;

  InterfaceRef<IWaitTrigger> _trigger;
  /// The person being waited for.
  InterfaceRef<IWaitTriggerPerson> triggerPerson;
  InterfaceRef<IWaitTriggerUI> UITrigger;
  /// The collider of `triggerPerson`.
  engine::Ref<engine::physics::Collider> cache;

  void onTriggerEnter(engine::physics::Collider* other) override;
  void onTriggerExit(engine::physics::Collider* other) override;

 protected:
  void onStart() override;
  /// The leaving step: stops the wait, hides the display, tells the target (time left 0).
  void Exit(engine::physics::Collider* other);

 private:
  engine::Routine WaitPersonOverEnd();
  CRANKSET_STORED(waitTime, layer, triggerTarget, UI);
};

/// Fires after a person has stood still in the zone for `preTime` seconds.
class WaitTriggerOnStop : public engine::Component, public engine::physics::TriggerListener {
 public:
  using PersonKey = InterfaceRef<IWaitTriggerPerson>;

  /// Seconds of standing still before firing (editor range 0 to 3).
  float preTime = 0.25f;
  uint32_t layer = ~0u;
  engine::Ref<engine::Transform> triggerTarget;
  engine::Ref<engine::Transform> UI;
  /// Fire only once per stay.
  bool triggerOnce = false;
  /// Set when it fired; shared by all persons.
  bool _triggered = false;
  InterfaceRef<IWaitTrigger> _trigger;
  /// Seconds left per tracked person.
  std::unordered_map<PersonKey, float, PersonKey::Hash> triggerPersonsTime;
  /// The collider each tracked person was seen with.
  std::unordered_map<PersonKey, engine::Ref<engine::physics::Collider>, PersonKey::Hash> triggerPersons;
  InterfaceRef<IWaitTriggerUI> UITrigger;
  engine::Ref<engine::physics::Collider> cache;  // not used

  void onTriggerStay(engine::physics::Collider* other) override;
  void onTriggerExit(engine::physics::Collider* other) override;

 protected:
  void onStart() override;
  void onEnable() override;

 private:
  CRANKSET_STORED(preTime, layer, triggerTarget, UI, triggerOnce);
};

namespace detail {
// The parts the stand-still zones share.
InterfaceRef<IWaitTrigger> findTarget(engine::Component& zone, engine::Transform* triggerTarget);
InterfaceRef<IWaitTriggerUI> findDisplay(engine::Transform* ui);
/// Forgets persons whose component is gone (they can no longer leave); true when any was.
template <class Times, class Colliders>
bool forgetDestroyed(Times& times, Colliders& colliders) {
  bool any = false;
  for (auto it = times.begin(); it != times.end();) {
    if (!it->first) {  // the person's component is gone
      colliders.erase(it->first);
      it = times.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}
bool inMask(uint32_t mask, const engine::physics::Collider* other);
float stepTime();
}  // namespace detail

/// The stand-still zone on a settings component (T: the settings asset type).
template <class T>
class WaitTriggerOnStopComponentSetting : public ComponentSetting<T>, public engine::physics::TriggerListener {
 public:
  using PersonKey = WaitTriggerOnStop::PersonKey;

  float preTime = 0.25f;
  uint32_t layer = ~0u;
  /// Only persons standing still count; false: everyone.
  bool mustStop = true;
  engine::Ref<engine::Transform> triggerTarget;
  engine::Ref<engine::Transform> UI;
  InterfaceRef<IWaitTrigger> _trigger;
  std::unordered_map<PersonKey, float, typename PersonKey::Hash> triggerPersonsTime;
  std::unordered_map<PersonKey, engine::Ref<engine::physics::Collider>, typename PersonKey::Hash> triggerPersons;
  InterfaceRef<IWaitTriggerUI> UITrigger;
  engine::Ref<engine::physics::Collider> cache;  // not used

  void onTriggerStay(engine::physics::Collider* other) override {
    detail::forgetDestroyed(triggerPersonsTime, triggerPersons);
    if (!detail::inMask(layer, other)) return;
    IWaitTriggerPerson* person = FindPerson(other);
    if (!person || (mustStop && person->GetSpeed() > 0)) return;
    UITrigger = detail::findDisplay(UI.get());
    const PersonKey key = PersonKey(person);
    if (!triggerPersonsTime.count(key)) {
      if (auto* ui = UITrigger.get()) ui->UITriggerEnter(preTime);
      triggerPersonsTime[key] = preTime;
      triggerPersons[key] = other;
    }
    float& t = triggerPersonsTime[key];
    if (t > 0) {
      t -= detail::stepTime();
      return;
    }
    t = preTime;
    if (auto* target = _trigger.get()) target->TriggerEnter(other);
  }
  void onTriggerExit(engine::physics::Collider* other) override {
    if (!detail::inMask(layer, other)) return;
    IWaitTriggerPerson* person = FindPerson(other);
    if (!person) return;
    const PersonKey key = PersonKey(person);
    auto it = triggerPersonsTime.find(key);
    if (it == triggerPersonsTime.end()) return;
    const float left = it->second;
    triggerPersonsTime.erase(it);
    triggerPersons.erase(key);
    if (auto* target = _trigger.get()) target->TriggerExit(other, left);
    if (auto* ui = UITrigger.get()) ui->UITriggerExit();
  }

 protected:
  void onStart() override { _trigger = detail::findTarget(*this, triggerTarget.get()); }

 private:
  CRANKSET_STORED(preTime, layer, mustStop, triggerTarget, UI);
};

}  // namespace Pelmar
