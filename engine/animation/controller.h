#pragma once
// Animator controllers: the asset an Animator plays. A controller has parameters and layers;
// each layer is a state machine of states (each with a clip or none), transitions between them
// and transitions from any state. Content builders make controllers in code and share them
// between animators by shared_ptr; every animator keeps its own parameter values and playback.
//
//   auto rider = std::make_shared<AnimatorController>("Rider");
//   rider->addTrigger("Win");
//   auto& base = rider->addLayer("Base Layer");
//   base.addState("Ride", rideClip);
//   base.addState("Cheering", cheerClip);
//   base.addAnyStateTransition("Cheering").when(AnimatorCondition::trigger("Win")).blend(0.2f);
//
// Names are hashed with engine::nameHash; a state's full path is "<layer name>.<state name>".
// States, layers and transitions live in deques, so references returned by the add calls stay
// valid while more are added.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/clip.h"
#include "engine/animation/fwd.h"
#include "engine/core/hash.h"

namespace engine {

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  uint32_t hash = 0;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;  // also the initial state of a trigger (false)
};

/// A test of one parameter; a transition fires when all its conditions hold.
struct AnimatorCondition {
  enum class Mode : uint8_t {
    Greater,   // float or int parameter > threshold
    Less,      // float or int parameter < threshold
    Equals,    // int parameter == threshold
    NotEqual,  // int parameter != threshold
    IsTrue,    // bool parameter true, or trigger set
    IsFalse,   // bool parameter false
  };
  Mode mode = Mode::IsTrue;
  uint32_t parameter = 0;  // name hash
  float threshold = 0;     // compared as an int for int parameters

  static AnimatorCondition greater(std::string_view name, float threshold) {
    return {Mode::Greater, nameHash(name), threshold};
  }
  static AnimatorCondition less(std::string_view name, float threshold) {
    return {Mode::Less, nameHash(name), threshold};
  }
  static AnimatorCondition equals(std::string_view name, int value) {
    return {Mode::Equals, nameHash(name), float(value)};
  }
  static AnimatorCondition notEqual(std::string_view name, int value) {
    return {Mode::NotEqual, nameHash(name), float(value)};
  }
  static AnimatorCondition isTrue(std::string_view name) { return {Mode::IsTrue, nameHash(name), 0}; }
  static AnimatorCondition isFalse(std::string_view name) { return {Mode::IsFalse, nameHash(name), 0}; }
  /// Holds while the trigger is set; the transition that fires on it clears the trigger.
  static AnimatorCondition trigger(std::string_view name) { return isTrue(name); }
};

/// A move from one state (or from any state) to `destination` in the same layer. A transition
/// with neither conditions nor exit time is never taken (it would fire at once, every time).
struct AnimatorTransition {
  std::string destination;
  uint32_t destinationHash = 0;  // nameHash(destination)
  std::vector<AnimatorCondition> conditions;
  /// With exit time, the transition also waits for the source's normalised time to reach
  /// `exitTime`: on a looping source an exitTime below 1 is met once per pass (when the pass
  /// crosses it), an exitTime of 1 or more once; a non-looping source meets it from then on.
  bool hasExitTime = false;
  float exitTime = 1;
  /// Cross-fade time in seconds of animator time (0 = switch at once).
  float duration = 0.25f;
  /// Normalised time at which the destination starts.
  float offset = 0;
  /// Any-state transitions only: may restart the state that is already playing.
  bool canTransitionToSelf = false;

  AnimatorTransition& when(AnimatorCondition condition) {
    conditions.push_back(condition);
    return *this;
  }
  AnimatorTransition& exitAt(float normalizedTime) {
    hasExitTime = true;
    exitTime = normalizedTime;
    return *this;
  }
  AnimatorTransition& blend(float seconds) {
    duration = seconds;
    return *this;
  }
  AnimatorTransition& startAt(float normalizedTime) {
    offset = normalizedTime;
    return *this;
  }
};

/// Receives notifications about one state of a controller. The controller holds a recipe; every
/// animator makes its own instances when it binds the controller (find them with
/// Animator::behaviour<T>()).
///
/// Order: a state that starts through a transition gets onStateEnter when the cross-fade starts
/// and the state it leaves gets onStateExit when the cross-fade ends; a switch at once (play, a
/// zero-time transition) sends the old state's onStateExit before the new state's onStateEnter.
/// onStateUpdate runs every animator update for each playing state, after the state's time has
/// advanced; onStateMove follows once the pose is written; onStateIK only on layers with
/// ikPass set, after onStateMove. The animator may be changed from inside a notification.
class StateBehaviour {
 public:
  virtual ~StateBehaviour() = default;
  virtual void onStateEnter(Animator& animator, const AnimatorStateInfo& state, int layerIndex);
  virtual void onStateUpdate(Animator& animator, const AnimatorStateInfo& state, int layerIndex);
  virtual void onStateExit(Animator& animator, const AnimatorStateInfo& state, int layerIndex);
  virtual void onStateMove(Animator& animator, const AnimatorStateInfo& state, int layerIndex);
  virtual void onStateIK(Animator& animator, const AnimatorStateInfo& state, int layerIndex);
};

class AnimatorState {
 public:
  AnimatorState(std::string name, uint32_t fullPathHash, std::shared_ptr<const AnimationClip> clip);

  const std::string& name() const { return name_; }
  uint32_t nameHash() const { return nameHash_; }
  uint32_t fullPathHash() const { return fullPathHash_; }

  /// The clip played, or none (the state then animates nothing and lasts 1 s).
  std::shared_ptr<const AnimationClip> clip;
  /// Playback rate; negative plays backwards.
  float speed = 1;
  /// When set, the float parameter of this name multiplies `speed`.
  std::string speedParameter;

  /// Seconds of one pass: the clip's length, or 1 s without a clip or for a still-pose clip of
  /// length 0 (so normalised time stays finite).
  float duration() const;
  bool loop() const { return clip && clip->loop(); }

  AnimatorTransition& addTransition(std::string_view destination);
  std::deque<AnimatorTransition>& transitions() { return transitions_; }
  const std::deque<AnimatorTransition>& transitions() const { return transitions_; }

  using BehaviourFactory = std::function<std::unique_ptr<StateBehaviour>()>;
  /// Attaches a behaviour of type B, made per animator from copies of `args`.
  template <class B, class... Args>
  AnimatorState& addBehaviour(Args... args) {
    static_assert(std::is_base_of_v<StateBehaviour, B>, "addBehaviour<B>: B must derive from StateBehaviour");
    behaviours_.push_back([=] { return std::unique_ptr<StateBehaviour>(new B(args...)); });
    return *this;
  }
  const std::vector<BehaviourFactory>& behaviourFactories() const { return behaviours_; }

 private:
  std::string name_;
  uint32_t nameHash_;
  uint32_t fullPathHash_;
  std::deque<AnimatorTransition> transitions_;
  std::vector<BehaviourFactory> behaviours_;
};

class AnimatorLayer {
 public:
  explicit AnimatorLayer(std::string name);

  const std::string& name() const { return name_; }
  uint32_t nameHash() const { return nameHash_; }

  /// Blend weight 0..1 over the layers below (the first layer always counts as 1). An upper
  /// layer overrides only the channels its playing clips animate.
  float defaultWeight = 1;
  /// Send onStateIK to the behaviours of this layer's states.
  bool ikPass = false;

  /// Adds a state; the first state added becomes the default. A name already in the layer
  /// is refused with a logged error and the existing state is returned.
  AnimatorState& addState(std::string_view name, std::shared_ptr<const AnimationClip> clip = nullptr);
  /// False (and logged) when there is no such state.
  bool setDefaultState(std::string_view name);
  int defaultState() const { return defaultState_; }

  /// A transition taken from whichever state is playing (checked before the state's own).
  AnimatorTransition& addAnyStateTransition(std::string_view destination);
  const std::deque<AnimatorTransition>& anyStateTransitions() const { return anyState_; }

  std::deque<AnimatorState>& states() { return states_; }
  const std::deque<AnimatorState>& states() const { return states_; }
  /// Index of the state whose short-name or full-path hash is `hash`, or -1.
  int stateIndex(uint32_t hash) const;
  AnimatorState* state(std::string_view name);

 private:
  std::string name_;
  uint32_t nameHash_;
  int defaultState_ = -1;
  std::deque<AnimatorState> states_;
  std::deque<AnimatorTransition> anyState_;
};

class AnimatorController {
 public:
  explicit AnimatorController(std::string name = "Controller");

  const std::string& name() const { return name_; }

  /// A layer name already in use is refused with a logged error and the existing layer returned.
  AnimatorLayer& addLayer(std::string_view name);
  std::deque<AnimatorLayer>& layers() { return layers_; }
  const std::deque<AnimatorLayer>& layers() const { return layers_; }
  /// Index of the layer of this name, or -1.
  int layerIndex(std::string_view name) const;

  // Parameters. A name already in use (or whose hash another name has) is refused with a logged
  // error; the call then returns false.
  bool addFloat(std::string_view name, float defaultValue = 0);
  bool addInt(std::string_view name, int defaultValue = 0);
  bool addBool(std::string_view name, bool defaultValue = false);
  bool addTrigger(std::string_view name);
  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  /// Index of the parameter with this name hash, or -1.
  int parameterIndex(uint32_t hash) const;

  /// Every distinct clip of every state, in layer and state order.
  std::vector<std::shared_ptr<const AnimationClip>> clips() const;
  /// Length in seconds of the first clip named `name`; 0 when there is none.
  float clipLength(std::string_view name) const;

  /// The name behind a hash: a state's short name or full path, a layer, a parameter or a clip;
  /// empty when the controller has no such name.
  std::string nameOf(uint32_t hash) const;

 private:
  bool addParameter(AnimatorParameter p);

  std::string name_;
  std::deque<AnimatorLayer> layers_;
  std::vector<AnimatorParameter> parameters_;
};

}  // namespace engine
