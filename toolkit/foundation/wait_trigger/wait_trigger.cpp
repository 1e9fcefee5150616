/*
 * Implements two kinds of trigger zone that delay their signal to an IWaitTrigger until a person
 * has waited. WaitTrigger is driven by a routine: entering stores the person and starts it, and
 * leaving stops it by name. WaitTriggerOnStop has no routine; its repeated stay calls count down
 * one clock per person kept in a map. Both look up their target once in onStart but fetch the
 * display again on contact, and both skip whichever of the two is absent.
 */
#include "toolkit/foundation/wait_trigger/wait_trigger.h"

#include "engine/core/time.h"
#include "engine/serialize/serialize.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/foundation/extensions/extensions.h"

namespace Pelmar {

CRANKSET_STORED_COMPONENT(WaitTrigger);
CRANKSET_STORED_COMPONENT(WaitTriggerOnStop);

using engine::physics::Collider;

IWaitTriggerPerson* FindPerson(const Collider* other) {
  if (!other || !other->gameObject()) return nullptr;
  return other->gameObject()->component<IWaitTriggerPerson>();
}

namespace detail {

InterfaceRef<IWaitTrigger> findTarget(engine::Component& zone, engine::Transform* triggerTarget) {
  engine::Transform* where = triggerTarget ? triggerTarget : zone.transform();
  return InterfaceRef<IWaitTrigger>(where->gameObject()->component<IWaitTrigger>());
}

InterfaceRef<IWaitTriggerUI> findDisplay(engine::Transform* ui) {
  if (!ui) return {};
  return InterfaceRef<IWaitTriggerUI>(ui->gameObject()->component<IWaitTriggerUI>());
}

bool inMask(uint32_t mask, const Collider* other) { return other && PelmarExtensions::CompareLayer(mask, other); }

// The trigger calls come right after a physics step, where the frame time reads the fixed step.
float stepTime() { return engine::Time::inPhysicsStep() ? engine::Time::deltaTime() : engine::Time::fixedDeltaTime(); }

}  // namespace detail

// ---- WaitTrigger -------------------------------------------------------------------------

void WaitTrigger::onStart() { _trigger = detail::findTarget(*this, triggerTarget.get()); }

void WaitTrigger::onTriggerEnter(Collider* other) {
  if (!detail::inMask(layer, other)) return;
  triggerPerson = InterfaceRef<IWaitTriggerPerson>(FindPerson(other));
  if (!triggerPerson) return;
  UITrigger = detail::findDisplay(UI.get());
  cache = other;
  // The routine reads triggerPerson, UITrigger and cache, so they are set first. The name must
  // match the one Exit passes to stopRoutine.
  startRoutine("WaitPersonOverEnd", WaitPersonOverEnd());
}

engine::Routine WaitTrigger::WaitPersonOverEnd() {
  if (!triggerPerson) co_return;
  if (auto* ui = UITrigger.get()) ui->UITriggerEnter(waitTime);
  if (auto* target = _trigger.get()) target->TriggerBefore(waitTime);
  co_await *CommonPelmar::GetWait(waitTime);
  // The person may have been destroyed during the wait, so the reference is tested again.
  // Resetting it after firing makes a later Exit fail its comparison, so the target gets no
  // TriggerExit for a completed wait.
  if (triggerPerson) {
    if (auto* ui = UITrigger.get()) ui->UITriggerExit();
    if (auto* target = _trigger.get()) target->TriggerEnter(cache.get());
    triggerPerson.reset();
    cache.reset();
  }
}

void WaitTrigger::onTriggerExit(Collider* other) { Exit(other); }

void WaitTrigger::Exit(Collider* other) {
  if (!detail::inMask(layer, other)) return;
  IWaitTriggerPerson* person = FindPerson(other);
  // Someone who was replaced by a later arrival no longer matches and must not cancel that
  // person's wait.
  if (!person || InterfaceRef<IWaitTriggerPerson>(person) != triggerPerson) return;
  stopRoutine("WaitPersonOverEnd");
  if (auto* ui = UITrigger.get()) ui->UITriggerExit();
  if (auto* target = _trigger.get()) target->TriggerExit(other, 0);
  triggerPerson.reset();
  cache.reset();
}

// ---- WaitTriggerOnStop -------------------------------------------------------------------

void WaitTriggerOnStop::onStart() { _trigger = detail::findTarget(*this, triggerTarget.get()); }

void WaitTriggerOnStop::onEnable() {
  triggerPersonsTime.clear();
  triggerPersons.clear();
  _triggered = false;
}

void WaitTriggerOnStop::onTriggerStay(Collider* other) {
  // A person destroyed inside the zone never leaves it: forget them as if they had.
  if (detail::forgetDestroyed(triggerPersonsTime, triggerPersons)) _triggered = false;
  if (!detail::inMask(layer, other)) return;
  IWaitTriggerPerson* person = FindPerson(other);
  if (!person || person->GetSpeed() > 0) return;
  UITrigger = detail::findDisplay(UI.get());
  const PersonKey key(person);
  if (!triggerPersonsTime.count(key)) {
    if (auto* ui = UITrigger.get()) ui->UITriggerEnter(preTime);
    if (auto* target = _trigger.get()) target->TriggerBefore(preTime);
    triggerPersonsTime[key] = preTime;
    triggerPersons[key] = other;
  }
  float& t = triggerPersonsTime[key];
  // The clock is tested before it is reduced, so firing comes one call after it runs out. With
  // preTime 0.25 and a step of 0.02, the 13th call leaves about -0.01 and the 14th fires. A
  // preTime of 0 fires on first contact.
  if (t > 0) {
    t -= detail::stepTime();
    return;
  }
  // With triggerOnce the clock is not refilled and stays at or below zero, so _triggered alone
  // blocks further firing.
  if (!triggerOnce) {
    t = preTime;
  } else if (_triggered) {
    return;
  }
  _triggered = true;
  if (auto* target = _trigger.get()) target->TriggerEnter(other);
  if (auto* ui = UITrigger.get()) ui->UITriggerOver();
}

void WaitTriggerOnStop::onTriggerExit(Collider* other) {
  if (!detail::inMask(layer, other)) return;
  IWaitTriggerPerson* person = FindPerson(other);
  if (!person) return;
  const PersonKey key(person);
  auto it = triggerPersonsTime.find(key);
  // Persons who never stood still here have no clock, so they leave without any calls.
  if (it == triggerPersonsTime.end()) return;
  _triggered = false;
  // The time left can be zero or slightly negative, because the last step may overshoot.
  if (auto* target = _trigger.get()) target->TriggerExit(other, it->second);
  if (auto* ui = UITrigger.get()) ui->UITriggerExit();
  triggerPersonsTime.erase(key);
  triggerPersons.erase(key);
}

}  // namespace Pelmar
