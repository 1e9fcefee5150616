#pragma once
// Components: the behaviour attached to game objects.
//
// The frame calls, for every component that is enabled on an active object:
//   physics steps: onPhysicsStep() once per fixed step (Time::deltaTime() reads the fixed step);
//   onStart() once, before the component's first onUpdate();
//   onUpdate() every frame; then delayed calls, routines and tweens; then onLateUpdate().
// onWake() runs once, when the component first becomes part of an active object (inside the
// add call, or when its scene finishes building, or at its object's first activation).
// onEnable()/onDisable() run whenever the component starts or stops receiving steps.
// onDestroy() runs once for a component that was woken, when it or its object is destroyed.
//
// Within each step (first-frame onStart, onPhysicsStep, onUpdate, onLateUpdate) components run
// by their declared StepOrder: input readers, then game logic, then movers, then followers, and
// within a group by `order` (lower first); components of the same place run in the order they
// began receiving steps. So a tap read this frame moves its racer this frame, whatever order
// the builder added the two in.
//
// Destroying during a frame is deferred to the frame's end, so everything stays valid until
// then; adding a component during a frame runs its wake and enable at once and its first step
// on the next frame. Keep references to other objects as Ref<T>: they read as empty once the
// object is destroyed, and instantiate remaps them to the copies.
#include <functional>
#include <string_view>

#include "engine/core/fwd.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

namespace detail {
struct ComponentType;
}

/// The groups of a step, in the order they run (see StepOrder).
enum class StepGroup : uint8_t {
  Input,   // turns input or a decision into commands (the player's and the AI's controllers)
  Logic,   // the default: game rules, timers, UI state
  Motion,  // integrates speeds and moves objects, from this frame's commands
  Follow,  // reads where things moved to (cameras, markers, trails)
};
/// Where a component's steps run among the others'.
struct StepOrder {
  StepGroup group = StepGroup::Logic;
  int order = 0;  // within the group, lower first
  friend bool operator==(StepOrder, StepOrder) = default;
};

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return owner_; }
  Transform* transform() const;

  /// The component's own flag; a disabled component gets no steps.
  bool enabled() const { return enabled_; }
  void setEnabled(bool value);
  /// Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;
  /// The concrete class this component was made as (set by add and instantiate).
  const detail::ComponentType* componentType() const { return type_; }

  // Lookups on the owner (see GameObject).
  template <class T>
  T* component() const;
  template <class T>
  T* componentInChildren(bool includeInactive = false) const;
  template <class T>
  T* componentInParent(bool includeInactive = false) const;

  // Delayed calls by method name: run on scaled time, keep running while the object is
  // inactive, die silently with this component.
  /// Calls `fn` once after `delay` seconds.
  void invoke(std::string_view method, float delay, std::function<void()> fn);
  /// Calls `fn` after `delay` seconds, then every `rate` seconds (rate <= 0: only once).
  void invokeRepeating(std::string_view method, float delay, float rate, std::function<void()> fn);
  void cancelInvoke(std::string_view method);
  void cancelInvoke();
  bool isInvoking(std::string_view method) const;
  bool isInvoking() const;

  // Routines: stop when the object is deactivated or destroyed (not when only the component
  // is disabled), and never outlive this component.
  RoutineHandle startRoutine(Routine routine);
  RoutineHandle startRoutine(std::string_view name, Routine routine);
  void stopRoutine(RoutineHandle handle);
  void stopRoutine(std::string_view name);
  void stopAllRoutines();

  /// Feeds the state this component keeps beyond its object's transform (a body's simulated
  /// velocity, a racer's progress) to the run's state hash; by value, in a fixed order. The
  /// default feeds nothing: override it for state that decides what the game does next.
  virtual void hashState(StateHash& hash) const { (void)hash; }

 protected:
  Component();
  Component(const Component& other);

  virtual void onWake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onStart() {}
  virtual void onUpdate() {}
  virtual void onLateUpdate() {}
  virtual void onPhysicsStep() {}
  virtual void onDestroy() {}
  virtual void onApplicationPause(bool paused) { (void)paused; }
  /// Its place in every step; read once, when it first starts receiving steps.
  virtual StepOrder stepOrder() const { return {}; }

 private:
  friend class GameObject;
  friend class Runtime;
  friend GameObject* instantiate(const GameObject*, Transform*);

  GameObject* owner_ = nullptr;
  const detail::ComponentType* type_ = nullptr;
  int32_t stepIndex_ = -1;  // slot in the runtime's step list while receiving steps
  StepOrder stepOrder_;
  bool stepOrderRead_ = false;
  bool enabled_ = true;
  bool woken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
};

}  // namespace engine
