#pragma once
// State machines keyed by an enumeration. A state is a plain object derived from StateBase; a
// machine holds one state object per enumeration value, made by class name from the value's
// name through the engine's type registry, and changing the value exits the old state object
// and enters the new one. Three hosts carry a machine:
//   StateMachineBase<E, S, Owner>   a machine that is itself a state (machines nest);
//   SingletonState<E, S>            a component driving its machine from the frame and contacts;
//   SingletonStateSetting<E, S, A>  the same on a component with a settings asset.
// Two animator state behaviours report when the animator enters or leaves named states:
// SingleStateMachineBehaviour (one name) and StateMachineBehaviorListener (a fixed table).
//
// Sections (in this order; each opens with a ruled comment):
//   States            StateOwner, StateBase, StateNormalBase
//   Tables            StateTable, InvalidCastException
//   Building tables   PelmarExtensions::ToDictionary, ToClass
//   Nested machines   StateMachineBase (a machine that is a state)
//   Component hosts   SingletonState, SingletonStateSetting
//   Animator states   SingleStateMachineBehaviour, StateMachineBehaviorListener
//
//   enum class Mode { Walk, Jump, Rest };
//   CRANKSET_REGISTER_ENUM(Mode, Walk, Jump, Rest);
//   class Actor : public SingletonState<Mode, StateBase> { void SetDefault() override {} };
//   class ModeWalk : public StateNormalBase<Actor> {               // global namespace
//     void StateEnter(StateOwner owner) override { StateNormalBase::StateEnter(owner); ... }
//   };
//   CRANKSET_REGISTER_STATE(ModeWalk, "com.pelmar");              // found as prefix + "Walk"
//
// Class names. A state class is looked up by its full name as C++ spells it, anonymous
// namespaces left out (engine::portableName): the prefix followed by the value's name ("Mode" +
// "Walk" = "ModeWalk"; with a namespace "Pelmar::Mode" + "Walk" = "Pelmar::ModeWalk"; an
// enumeration nested in class Actor has the full name "Actor::Mode", so its states are classes
// nested in Actor). A component host's empty prefix (its default) looks the bare value names up
// outside any namespace and, when no class has one, takes the enumeration's full name as the
// prefix, as autoName does; a host whose initial value then has no class throws
// std::out_of_range when it wakes, naming the class it looked for. The table is built in two passes: the toolkit's own
// classes (module "com.pelmar.tools") and the engine's (module "engine"), then the game module
// (CommonPelmar::LoadCheck: "com.pelmar", or the main module), whose classes replace those of
// the first pass. A value without a class has no entry. Register states with
// CRANKSET_REGISTER_STATE (made as StateBase) or CRANKSET_REGISTER_CLASS (made as themselves).
//
// Changing state (ChangeType): a change to the value already held does nothing unless forced;
// otherwise the old state's StateExit, then (hosts with showLog) one log line, then the new
// value and state object, then the new state's StateEnter. A value without a table entry throws
// std::out_of_range before anything changes: no exit, the value and the current state stay.
//
// Costs: building a table makes one object per found class (at the activation step or Init);
// a change is two virtual calls and a scan of the values (no allocation, no text work unless
// showLog); forwarding is one virtual call. Main thread only.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/animation/controller.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/core/type_name.h"
#include "engine/core/type_registry.h"
#include "engine/physics/types.h"
#include "engine/serialize/stored.h"
#include "toolkit/foundation/singleton/singleton.h"

// ---------------------------------------------------------------------------------------------
// States

/// The owner a machine hands to its states: any object, with its type kept, so that a state asks
/// for it as the type it expects (`owner.as<Actor>()`, null when the owner is no Actor).
class StateOwner {
 public:
  StateOwner() = default;
  StateOwner(std::nullptr_t) {}
  template <class O>
  StateOwner(O* object) : object_(const_cast<std::remove_cv_t<O>*>(object)), type_(&typeid(O)) {
    if (!object) {
      object_ = nullptr;
      return;
    }
    if constexpr (std::is_base_of_v<engine::Object, O>)
      engineObject_ = const_cast<engine::Object*>(static_cast<const engine::Object*>(object));
    throwAs_ = [](void* p) { throw static_cast<O*>(p); };
  }

  /// The owner as a T: itself when it is a T, or a T it derives from; else null. Exact types and
  /// engine objects answer at once; other class hierarchies take a slower general check (some
  /// microseconds).
  template <class T>
  T* as() const {
    if (!object_) return nullptr;
    if (*type_ == typeid(T)) return static_cast<T*>(object_);
    if constexpr (std::is_class_v<T>) {
      if (engineObject_) return dynamic_cast<T*>(engineObject_);
      try {
        throwAs_(object_);
      } catch (T* typed) {
        return typed;
      } catch (...) {
      }
    }
    return nullptr;
  }
  /// The owner when it is a script component, else null.
  engine::Component* component() const {
    return engineObject_ ? dynamic_cast<engine::Component*>(engineObject_) : nullptr;
  }
  void* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void* object_ = nullptr;
  const std::type_info* type_ = nullptr;
  engine::Object* engineObject_ = nullptr;  // set when the owner derives from engine::Object
  void (*throwAs_)(void*) = nullptr;        // throws the owner as its own pointer type
};

/// A state: a plain object (no component). Every operation but StateEnter does nothing here.
class StateBase {
 public:
  virtual ~StateBase() = default;
  /// The state becomes current; `state` is the owner the machine passes.
  virtual void StateEnter(StateOwner state) = 0;
  /// Once per frame while current (when the host forwards it).
  virtual void StateUpdate(StateOwner state) { (void)state; }
  /// The state stops being current.
  virtual void StateExit(StateOwner state) { (void)state; }
  virtual void ColliderHit(StateOwner state, engine::physics::Collider* other) { (void)state, (void)other; }
  virtual void ColliderHit(StateOwner state, const engine::physics::ControllerColliderHit& other) {
    (void)state, (void)other;
  }
  /// A step-wise routine (start it with Component::startRoutine); this one ends at once.
  virtual engine::Routine StepRoutine() { co_return; }
  virtual void CollisionEnter(const engine::physics::Collision& collision) { (void)collision; }
  virtual void CollisionExit(const engine::physics::Collision& other) { (void)other; }
  virtual void TriggerEnter(engine::physics::Collider* other) { (void)other; }
  virtual void TriggerExit(engine::physics::Collider* other) { (void)other; }
  virtual void TriggerStay(engine::physics::Collider* other) { (void)other; }
  virtual void ControllerHit(const engine::physics::ControllerColliderHit& hit) { (void)hit; }
  virtual void StateEnable() {}
  virtual void StateDisable() {}
};

/// Registers a state class of `module` so that a machine can make it by name.
#define CRANKSET_REGISTER_STATE(T, module) CRANKSET_REGISTER_CLASS_AS(T, ::StateBase, module)

/// A state that keeps its owner (as a T1) and hears messages sent through StateEvent while it
/// is current.
template <class T1>
class StateNormalBase : public StateBase {
 public:
  /// A message to the state: (method name, target). Raise it to talk to the state; while the
  /// state is current StateEventCall hears it (one subscription per entry, one removed per exit).
  engine::Event<const std::string&, const std::any&> StateEvent;

  /// Self = the owner when it is a T1, else empty. With an owner, transform = its transform
  /// when it is a script component, else empty (without one, transform keeps its value). Then
  /// subscribes StateEventCall to StateEvent.
  void StateEnter(StateOwner state) override {
    T1* owner = state.as<T1>();
    Self = owner;
    if (owner) {
      engine::Component* component = state.component();
      transform = component ? component->transform() : nullptr;
    }
    StateEvent.add(this, &StateNormalBase::StateEventCall);
  }
  /// Removes one subscription of StateEventCall.
  void StateExit(StateOwner state) override {
    (void)state;
    StateEvent.remove(this, &StateNormalBase::StateEventCall);
  }

 protected:
  /// Engine objects are held by checked reference (empty once destroyed), others by pointer.
  using SelfRef = std::conditional_t<std::is_base_of_v<engine::Object, T1>, engine::Ref<T1>, T1*>;

  /// Handles the messages of StateEvent; nothing here.
  virtual void StateEventCall(const std::string& methodName, const std::any& target) {
    (void)methodName;
    (void)target;
  }
  T1* SelfPtr() const {
    if constexpr (std::is_base_of_v<engine::Object, T1>)
      return Self.get();
    else
      return Self;
  }

  SelfRef Self{};
  engine::Ref<engine::Transform> transform;
};

namespace Pelmar {

// ---------------------------------------------------------------------------------------------
// Tables

/// A machine's table: one state object per value name that has a class. Keyed by name (as
/// stored) with a quick lookup by value for changes.
template <class E, class S>
class StateTable {
 public:
  /// The state object under `name`, or null.
  S* find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
  }
  /// The state object of `value`, or null.
  S* find(E value) const {
    const long long v = static_cast<long long>(value);
    if (v >= 0 && v < static_cast<long long>(dense_.size())) return dense_[size_t(v)];
    for (const auto& [key, state] : sparse_)
      if (key == value) return state;
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  size_t size() const { return byName_.size(); }
  const std::map<std::string, std::unique_ptr<S>, std::less<>>& entries() const { return byName_; }

  /// Stores `state` under the value and its name, replacing (and deleting) what was there.
  void set(E value, const std::string& name, std::unique_ptr<S> state) {
    S* raw = state.get();
    byName_[name] = std::move(state);
    const long long v = static_cast<long long>(value);
    if (v >= 0 && v < kDenseLimit) {
      if (dense_.size() <= size_t(v)) dense_.resize(size_t(v) + 1, nullptr);
      dense_[size_t(v)] = raw;
      return;
    }
    for (auto& [key, old] : sparse_)
      if (key == value) {
        old = raw;
        return;
      }
    sparse_.emplace_back(value, raw);
  }

 private:
  static constexpr long long kDenseLimit = 256;
  std::map<std::string, std::unique_ptr<S>, std::less<>> byName_;
  std::vector<S*> dense_;                 // values 0..255, by value
  std::vector<std::pair<E, S*>> sparse_;  // any other value
};

/// Thrown when a class found by name is not a state of the host's type.
class InvalidCastException : public std::bad_cast {
 public:
  explicit InvalidCastException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace detail {
/// The classes of `module` whose full name is `prefix` followed by one of `names`, each with the
/// index of its name, in registration order.
std::vector<std::pair<size_t, const engine::types::ClassInfo*>> matchClasses(std::string_view prefix,
                                                                             const std::vector<std::string>& names,
                                                                             std::string_view module);
/// The game module a table's second pass searches (CommonPelmar::LoadCheck).
std::string gameModule();
/// "Change type from \"<cyan>old</color>\" to \"<green>new</color>\" ."
std::string changeText(std::string_view from, std::string_view to);
/// Throws std::out_of_range: a host's initial value `value` of enumeration `enumName` has no
/// state class (it looked for `prefix` + `value`).
[[noreturn]] void missingState(std::string_view enumName, std::string_view value, std::string_view prefix);
/// Throws std::invalid_argument unless `registered`.
void requireEnum(bool registered, std::string_view enumName);
[[noreturn]] void cannotMake(const engine::types::ClassInfo& info);
[[noreturn]] void notAState(const engine::types::ClassInfo& info, std::string_view stateType);

// A new object of the class as an S: registered as S itself, or as a StateBase that is an S.
template <class S>
std::unique_ptr<S> make(const engine::types::ClassInfo& info) {
  if (!info.make) cannotMake(info);
  if (info.base == std::type_index(typeid(S))) return engine::types::create<S>(info);
  if (info.base == std::type_index(typeid(StateBase))) {
    std::unique_ptr<StateBase> state = engine::types::create<StateBase>(info);
    if (S* typed = dynamic_cast<S*>(state.get())) {
      state.release();
      return std::unique_ptr<S>(typed);
    }
  }
  notAState(info, engine::qualifiedTypeName<S>());
}
}  // namespace detail

}  // namespace Pelmar

// ---------------------------------------------------------------------------------------------
// Building tables

namespace Pelmar::PelmarExtensions {

// Pelmar::detail is named in full here: collections.h (which extensions.h includes) opens a
// PelmarExtensions::detail of its own, which an unqualified detail:: would find first.

/// One entry per declared name of the enumeration T (registered with CRANKSET_REGISTER_ENUM),
/// keyed by the name, each holding TM's empty value. Throws std::invalid_argument for an
/// enumeration nobody registered.
template <class T, class TM>
std::map<std::string, TM> ToDictionary() {
  static_assert(std::is_enum_v<T>, "ToDictionary is keyed by an enumeration");
  const auto& names = engine::types::enumNames<T>();
  Pelmar::detail::requireEnum(!names.empty(), engine::qualifiedTypeName<T>());
  std::map<std::string, TM> out;
  for (const std::string& n : names) out.emplace(n, TM{});
  return out;
}

/// The state table of enumeration T with state type TM and class-name prefix `prefix` (see the
/// top of this header). Throws InvalidCastException for a found class that is not a TM,
/// std::runtime_error for one that cannot be made without arguments, std::invalid_argument for
/// an unregistered enumeration.
template <class T, class TM>
StateTable<T, TM> ToClass(std::string_view prefix) {
  static_assert(std::is_enum_v<T>, "a state table is keyed by an enumeration");
  const auto& names = engine::types::enumNames<T>();
  const std::vector<T> values = engine::types::enumValues<T>();
  Pelmar::detail::requireEnum(!names.empty(), engine::qualifiedTypeName<T>());
  StateTable<T, TM> table;
  auto pass = [&](std::string_view module) {
    for (const auto& [i, info] : Pelmar::detail::matchClasses(prefix, names, module))
      table.set(values[i], names[i], Pelmar::detail::make<TM>(*info));
  };
  pass("com.pelmar.tools");
  pass("engine");
  pass(Pelmar::detail::gameModule());
  return table;
}

}  // namespace Pelmar::PelmarExtensions

namespace Pelmar::detail {

// The change shared by the three hosts (see the top of this header).
template <class E, class S>
void changeType(E& currentState, S*& Current, const StateTable<E, S>& table, StateOwner owner, E type, bool forced,
                bool showLog) {
  if (!forced && currentState == type) return;
  S* next = table.find(type);
  if (!next)
    throw std::out_of_range("no state for " + std::string(engine::qualifiedTypeName<E>()) +
                            "::" + std::string(engine::types::enumName(type)) + " (value " +
                            std::to_string(static_cast<long long>(type)) + ")");
  if (Current) Current->StateExit(owner);
  if (showLog) engine::log::info(changeText(engine::types::enumName(currentState), engine::types::enumName(type)));
  currentState = type;
  Current = next;
  Current->StateEnter(owner);
}

}  // namespace Pelmar::detail

// ---------------------------------------------------------------------------------------------
// Nested machines

/// A machine that is itself a state, so machines nest. Its owner (T3) is any object; it passes
/// Self to its states. Call Init to build its table and enter the current value.
template <class T1, class T2, class T3>
class StateMachineBase : public StateNormalBase<T3> {
  static_assert(std::is_enum_v<T1>, "a machine is keyed by an enumeration");
  static_assert(std::is_base_of_v<StateBase, T2>, "a machine's states derive from StateBase");

 public:
  /// The current state object; null until Init.
  T2* Current = nullptr;

  T1 CurrentState() const { return currentState; }
  /// Changes state (nothing when the value is already current).
  void CurrentState(T1 value) { ChangeType(value, false); }

  /// Builds the table with the class-name prefix `name` (empty: the full name of T1) and enters
  /// the current value (forced, so the initial value is entered; nothing to exit yet).
  void Init(std::string_view name = {}) {
    const std::string prefix = name.empty() ? engine::portableTypeName<T1>() : std::string(name);
    stateDict = Pelmar::PelmarExtensions::ToClass<T1, T2>(prefix);
    ChangeType(currentState, true);
  }

  void StateUpdate(StateOwner state) override {
    if (Current) Current->StateUpdate(state);
  }
  /// Forwards the exit to the current state, and drops the StateEvent subscription this
  /// machine's own entry made (entries would pile up subscriptions otherwise).
  void StateExit(StateOwner state) override {
    StateNormalBase<T3>::StateExit(state);
    if (Current) Current->StateExit(state);
  }
  void ColliderHit(StateOwner state, engine::physics::Collider* other) override {
    if (Current) Current->ColliderHit(state, other);
  }
  using StateBase::ColliderHit;  // the controller-hit form is not forwarded
  engine::Routine StepRoutine() override { co_return; }
  void CollisionEnter(const engine::physics::Collision& collision) override {
    if (Current) Current->CollisionEnter(collision);
  }
  void CollisionExit(const engine::physics::Collision& other) override {
    if (Current) Current->CollisionExit(other);
  }
  void TriggerEnter(engine::physics::Collider* other) override {
    if (Current) Current->TriggerEnter(other);
  }
  void TriggerExit(engine::physics::Collider* other) override {
    if (Current) Current->TriggerExit(other);
  }
  void TriggerStay(engine::physics::Collider* other) override {
    if (Current) Current->TriggerStay(other);
  }
  void ControllerHit(const engine::physics::ControllerColliderHit& hit) override {
    if (Current) Current->ControllerHit(hit);
  }

  const Pelmar::StateTable<T1, T2>& States() const { return stateDict; }

 private:
  void ChangeType(T1 type, bool forced) {
    Pelmar::detail::changeType(currentState, Current, stateDict, StateOwner(this->SelfPtr()), type, forced, false);
  }

  T1 currentState{};
  Pelmar::StateTable<T1, T2> stateDict;
};

// ---------------------------------------------------------------------------------------------
// Component hosts

namespace Pelmar::detail {

// What the two component hosts share: fields, table building and the forwarding.
template <class T, class TM, class Base>
class StateHost : public Base,
                  public engine::physics::TriggerListener,
                  public engine::physics::CollisionListener,
                  public engine::physics::ControllerHitListener {
  static_assert(std::is_enum_v<T>, "a machine is keyed by an enumeration");
  static_assert(std::is_base_of_v<StateBase, TM>, "a machine's states derive from StateBase");

 public:
  StateHost() = default;
  /// A copy (instantiate) takes the authored fields; it builds its own table at its activation.
  StateHost(const StateHost& other)
      : Base(other),
        showLog(other.showLog),
        autoName(other.autoName),
        prefixName(other.prefixName),
        currentState(other.currentState) {}

  /// Log every change (one information line).
  bool showLog = false;
  /// The current state object; null until the first frame.
  TM* Current = nullptr;

  /// Take the class-name prefix from the enumeration's full name (at the activation step).
  bool autoName = false;
  /// The class-name prefix; empty: see the class names at the top of this header. Read at the
  /// activation step: set it before adding the host to an active object.
  std::string prefixName;

  T CurrentState() const { return currentState; }
  /// Changes state (nothing when the value is already current).
  void CurrentState(T value) { ChangeType(value, false); }
  const StateTable<T, TM>& States() const { return stateDict; }

 protected:
  /// Activation step: builds the table (see the class names at the top of this header) and
  /// throws std::out_of_range when the initial value has no state class.
  void onWake() override {
    if (autoName) prefixName = engine::portableTypeName<T>();
    stateDict = Pelmar::PelmarExtensions::ToClass<T, TM>(prefixName);
    if (!autoName && prefixName.empty() && stateDict.size() == 0)
      stateDict = Pelmar::PelmarExtensions::ToClass<T, TM>(engine::portableTypeName<T>());
    if (!stateDict.find(currentState))
      missingState(engine::portableTypeName<T>(), engine::types::enumName(currentState),
                   autoName || !prefixName.empty() ? prefixName : engine::portableTypeName<T>());
  }
  /// First-frame step: enters the initial value (forced).
  void onStart() override { ChangeType(currentState, true); }
  void onUpdate() override {
    if (Current) Current->StateUpdate(StateOwner(this));
  }
  void onTriggerEnter(engine::physics::Collider* other) override {
    if (Current) Current->TriggerEnter(other);
  }
  void onTriggerExit(engine::physics::Collider* other) override {
    if (Current) Current->TriggerExit(other);
  }
  void onTriggerStay(engine::physics::Collider* other) override {
    if (Current) Current->TriggerStay(other);
  }
  void onCollisionEnter(const engine::physics::Collision& collision) override {
    if (Current) Current->CollisionEnter(collision);
  }
  void onCollisionExit(const engine::physics::Collision& collision) override {
    if (Current) Current->CollisionExit(collision);
  }
  void onEnable() override {
    if (Current) Current->StateEnable();
  }
  void onDisable() override {
    if (Current) Current->StateDisable();
  }

  /// The current value; as stored by the author, the initial state.
  T currentState{};

 private:
  void onControllerColliderHit(const engine::physics::ControllerColliderHit& hit) override {
    if (Current) Current->ControllerHit(hit);
  }
  void ChangeType(T type, bool forced) {
    changeType(currentState, Current, stateDict, StateOwner(this), type, forced, showLog);
  }

  StateTable<T, TM> stateDict;

 public:
  CRANKSET_STORED(autoName, prefixName, currentState, showLog);
};

}  // namespace Pelmar::detail

/// A component hosting a machine keyed by T with states of type TM, driven by the frame and its
/// object's contacts. Not a singleton despite its name: every component has its own machine.
/// The deriving class fills SetDefault (an authoring command).
template <class T, class TM>
class SingletonState : public Pelmar::detail::StateHost<T, TM, Pelmar::ComponentHasDefault> {
 protected:
  /// Nothing to fill by default, so a host can be added as it is (add<SingletonState<E, S>>()).
  void SetDefault() override {}
};

/// The same host on a component with a settings asset of type T2 (ComponentSetting).
template <class T, class T1, class T2>
class SingletonStateSetting : public Pelmar::detail::StateHost<T, T1, Pelmar::ComponentSetting<T2>> {
  using Host = Pelmar::detail::StateHost<T, T1, Pelmar::ComponentSetting<T2>>;

 private:  // this host keeps its enable and disable handlers to itself
  using Host::onDisable;
  using Host::onEnable;
};

// ---------------------------------------------------------------------------------------------
// Animator states

namespace Pelmar {

/// An animator state behaviour that reports the animator entering or leaving the state named
/// clipName (default "Idle"; read again at every notification).
class SingleStateMachineBehaviour : public engine::StateBehaviour {
 public:
  std::string clipName = "Idle";
  /// (the state's short-name hash, clipName)
  engine::Event<int, const std::string&> OnStateEnterEvent;
  engine::Event<int, const std::string&> OnStateExitEvent;

  void onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) override;
  void onStateUpdate(engine::Animator&, const engine::AnimatorStateInfo&, int) override {}
  void onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) override;
  void onStateMove(engine::Animator&, const engine::AnimatorStateInfo&, int) override {}
  void onStateIK(engine::Animator&, const engine::AnimatorStateInfo&, int) override {}

 private:
  bool Valid(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) const;
  int _animatorIndex = 0;
};

/// An animator state behaviour that reports the animator entering or leaving any state of a
/// fixed table: "Idle", "Bash", "Punching", "Dead" and "Dying backwards". The animator makes it
/// (AnimatorState::addBehaviour<StateMachineBehaviorListener>()).
class StateMachineBehaviorListener : public engine::StateBehaviour {
 public:
  /// Not used by the listener.
  std::string clipName;
  /// (the state's short-name hash, the name stored for it in States)
  engine::Event<int, const std::string&> OnStateEnterEvent;
  engine::Event<int, const std::string&> OnStateExitEvent;
  /// Name hash to state name, one table per process; every construction writes the five names.
  static std::unordered_map<int, std::string>& States();

  void onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) override;
  void onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) override;

 private:
  friend class engine::AnimatorState;  // the animator makes it
  StateMachineBehaviorListener();
  static void AddState(const std::string& stateName);
  bool Valid(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo, int layerIndex) const;
};

}  // namespace Pelmar
