/*
 * Passes a component's state changes, delayed calls and routines on to the current Runtime and its
 * scheduler; the component itself stores only its flags. Each scheduler call carries the component
 * pointer, and names travel as a nameHash() value. A null hash pointer means that no name narrows
 * the call, which is how the overloads without a name cover everything the component has.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scheduler.h"

namespace engine {

Component::Component() { kind_ = ObjectKind::Component; }
// Only the enabled flag is taken over. Owner, type, step slot and the woken and started flags keep
// their defaults, so a copy begins unattached.
Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {
  kind_ = ObjectKind::Component;
}
Component::~Component() = default;

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

void Component::setEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // Reached only on a real change. Without an owner the flag is just stored and the runtime is not
  // told.
  if (owner_) Runtime::current().componentEnabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
  // Turns false as soon as destruction is requested, although the object stays valid until the
  // frame ends.
  return enabled_ && owner_ && owner_->activeInHierarchy() && !isDestroyRequested();
}

void Component::invoke(std::string_view method, float delay, std::function<void()> fn) {
  // A rate of 0 makes this a single call.
  Runtime::current().scheduler().addDelayed(this, nameHash(method), delay, 0, std::move(fn));
}

void Component::invokeRepeating(std::string_view method, float delay, float rate, std::function<void()> fn) {
  Runtime::current().scheduler().addDelayed(this, nameHash(method), delay, rate, std::move(fn));
}

void Component::cancelInvoke(std::string_view method) {
  uint32_t h = nameHash(method);
  Runtime::current().scheduler().cancelDelayed(this, &h);
}

void Component::cancelInvoke() { Runtime::current().scheduler().cancelDelayed(this, nullptr); }

bool Component::isInvoking(std::string_view method) const {
  uint32_t h = nameHash(method);
  return Runtime::current().scheduler().hasDelayed(this, &h);
}

bool Component::isInvoking() const { return Runtime::current().scheduler().hasDelayed(this, nullptr); }

RoutineHandle Component::startRoutine(Routine routine) {
  return Runtime::current().scheduler().start(this, nullptr, std::move(routine));
}

RoutineHandle Component::startRoutine(std::string_view name, Routine routine) {
  uint32_t h = nameHash(name);
  return Runtime::current().scheduler().start(this, &h, std::move(routine));
}

void Component::stopRoutine(RoutineHandle handle) {
  // An empty handle must stop here: a null name with id 0 is the very call stopAllRoutines()
  // makes.
  if (handle) Runtime::current().scheduler().stop(this, nullptr, handle.id);
}

void Component::stopRoutine(std::string_view name) {
  uint32_t h = nameHash(name);
  Runtime::current().scheduler().stop(this, &h, 0);
}

void Component::stopAllRoutines() { Runtime::current().scheduler().stop(this, nullptr, 0); }

}  // namespace engine
