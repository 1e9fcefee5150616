#pragma once
// The Animator component: plays an AnimatorController on the bones under its object.
//
// When it binds a controller (on wake, on setController, on rebind) it resolves every bone path
// of the controller's clips to a transform under its object once, keeps them as Ref<Transform>
// and remembers each bone's local pose then as its rest pose. A channel (position, rotation or
// scale of a bone) that some clip of the controller animates is written every update: from the
// playing clips, or the rest pose where none of them animates it. Other channels are never
// touched. A path that names no transform is skipped.
//
// Frame: enabled animators on active objects are updated by AnimationSystem in the frame's
// after-update phase (after the per-frame steps, delayed calls and routines, before the late
// steps), so a late step sees this frame's pose and may adjust it. Time is scaled game time
// unless the update mode is UnscaledTime; the animator's speed multiplies it. A disabled
// animator leaves the bones alone (physics or code may drive them).
//
// Transitions: one on conditions alone (a trigger, a parameter) is tested before its layer
// advances, so a parameter set before the animator's pass (in an update step, a routine, between
// frames) switches that frame and the new state plays that frame's time; one with an exit time
// is tested after the advance. A layer starts at most one transition a frame, none while blending.
//
// Layers blend in order: each layer's pose overrides the layers below with the layer's weight,
// on the channels its playing clips animate. Within a layer a cross-fade blends the outgoing and
// the incoming state linearly over the transition's seconds.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/animation/controller.h"
#include "engine/core/component.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/serialize/stored.h"

namespace engine {

enum class AnimatorUpdateMode : uint8_t {
  Normal,        // scaled game time (slow motion slows the animation)
  UnscaledTime,  // real time (menus that animate while the game is paused)
};

/// What a layer is playing. Empty (all zero) for a layer without a state.
struct AnimatorStateInfo {
  uint32_t fullPathHash = 0;   // nameHash("<layer>.<state>")
  uint32_t shortNameHash = 0;  // nameHash("<state>")
  /// 0 at the start, 1 after one pass; above 1 once a looping state repeats. A non-looping
  /// state stops at 1 (or at 0 when it plays backwards).
  float normalizedTime = 0;
  float length = 0;  // seconds of one pass (AnimatorState::duration)
  float speed = 0;   // state speed times its speed parameter
  bool loop = false;
  /// True when `name` is this state's short name or full path.
  bool isName(std::string_view name) const;
  bool valid() const { return shortNameHash != 0; }
};

class Animator : public Component {
 public:
  Animator() = default;
  /// Copies settings, controller, parameters and playback; bone references inside a copied
  /// hierarchy point to the copies. State behaviours are made afresh for the copy.
  Animator(const Animator& other);
  ~Animator() override;

  // ---- setup -------------------------------------------------------------------------------

  /// Plays `controller` from its default states, with its parameters at their defaults.
  void setController(std::shared_ptr<AnimatorController> controller);
  const std::shared_ptr<AnimatorController>& controller() const { return controller_; }
  /// Resolves the bone paths again (after the hierarchy under the object changed). Rest poses
  /// of bones already bound are kept.
  void rebind();
  /// Bones the controller's clips name that were found.
  size_t boundBoneCount() const;

  /// Multiplies the time of every layer; 0 freezes, negative plays backwards.
  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }
  AnimatorUpdateMode updateMode() const { return updateMode_; }
  void setUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }
  /// When false (the default) re-enabling the animator restarts every layer from its default
  /// state; when true it continues where it stopped.
  bool keepStateOnDisable() const { return keepStateOnDisable_; }
  void setKeepStateOnDisable(bool keep) { keepStateOnDisable_ = keep; }

  // ---- parameters --------------------------------------------------------------------------
  // By name or by name hash. An unknown name, or a parameter of another type, is logged once
  // per animator and name and changes nothing (getters then give 0 / false).

  void setFloat(std::string_view name, float value);
  void setFloat(uint32_t hash, float value);
  float getFloat(std::string_view name) const;
  float getFloat(uint32_t hash) const;
  void setInteger(std::string_view name, int value);
  void setInteger(uint32_t hash, int value);
  int getInteger(std::string_view name) const;
  int getInteger(uint32_t hash) const;
  void setBool(std::string_view name, bool value);
  void setBool(uint32_t hash, bool value);
  bool getBool(std::string_view name) const;
  bool getBool(uint32_t hash) const;
  /// Sets a trigger; it stays set until a transition that tests it fires, or resetTrigger.
  void setTrigger(std::string_view name);
  void setTrigger(uint32_t hash);
  void resetTrigger(std::string_view name);
  void resetTrigger(uint32_t hash);
  bool isTriggerSet(std::string_view name) const;
  bool isTriggerSet(uint32_t hash) const;
  bool hasParameter(uint32_t hash) const;

  // ---- playing -----------------------------------------------------------------------------
  // A state is named by its short name or its full path ("Base Layer.Idle"), or by the hash of
  // either. layer -1 means the first layer that has the state. An unknown state is logged and
  // changes nothing.

  /// Switches to the state at once and writes the pose in this call (when the animator is
  /// enabled and on an active object); `normalizedTime` is where the state starts.
  void play(std::string_view state, int layer = -1, float normalizedTime = 0);
  void play(uint32_t stateHash, int layer = -1, float normalizedTime = 0);
  /// Blends from what the layer shows now to the state over `seconds` (<= 0: play at once).
  /// Interrupting a cross-fade blends on from the pose it had reached.
  void crossFade(std::string_view state, float seconds, int layer = -1, float normalizedOffset = 0);
  void crossFade(uint32_t stateHash, float seconds, int layer = -1, float normalizedOffset = 0);

  /// Advances the state machines by `deltaSeconds` (before speed) and writes the pose (only
  /// when enabled on an active object). The animation system calls it every frame; tools and
  /// tests may call it directly.
  void update(float deltaSeconds);

  // ---- reading -----------------------------------------------------------------------------

  int layerCount() const { return int(layers_.size()); }
  /// Index of the layer of this name, or -1.
  int layerIndex(std::string_view name) const;
  float layerWeight(int layer) const;
  /// Weight 0..1 (clamped) of a layer above the first.
  void setLayerWeight(int layer, float weight);

  /// The state the layer plays (the outgoing one during a cross-fade).
  AnimatorStateInfo currentStateInfo(int layer) const;
  /// The incoming state during a cross-fade; empty otherwise.
  AnimatorStateInfo nextStateInfo(int layer) const;
  bool isInTransition(int layer) const;
  /// Progress 0..1 of the layer's cross-fade; 0 when there is none.
  float transitionProgress(int layer) const;
  std::string currentStateName(int layer) const;
  std::string nextStateName(int layer) const;
  /// The name behind a state, layer, parameter or clip hash of the controller; empty if unknown.
  std::string resolveHash(uint32_t hash) const;
  /// The controller's clips (names and lengths); empty without a controller.
  std::vector<std::shared_ptr<const AnimationClip>> clips() const;

  /// The first state behaviour of type B made for this animator, or nullptr.
  template <class B>
  B* behaviour() const {
    for (const auto& layer : layers_)
      for (const auto& state : layer.states)
        for (const auto& b : state.behaviours.items)
          if (auto* typed = dynamic_cast<B*>(b.get())) return typed;
    return nullptr;
  }
  template <class B>
  std::vector<B*> behaviours() const {
    std::vector<B*> out;
    for (const auto& layer : layers_)
      for (const auto& state : layer.states)
        for (const auto& b : state.behaviours.items)
          if (auto* typed = dynamic_cast<B*>(b.get())) out.push_back(typed);
    return out;
  }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class AnimationSystem;

  enum Channel : uint8_t { kPosition = 1, kRotation = 2, kScale = 4 };
  enum class Notify : uint8_t { Update, Move, IK };

  struct Bone {
    std::string path;
    Ref<Transform> transform;
    Vec3 restPosition{0};
    Quat restRotation{1, 0, 0, 0};
    Vec3 restScale{1};
    uint8_t channels = 0;  // channels some bound clip animates
  };
  /// A pose with a per-channel coverage 0..1 (how much of it comes from clips).
  struct LayerPose {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1};
    Vec3 coverage{0};  // position, rotation, scale
  };
  /// State behaviour instances; a copy starts empty and is refilled from the controller.
  struct Behaviours {
    std::vector<std::unique_ptr<StateBehaviour>> items;
    Behaviours() = default;
    Behaviours(const Behaviours&) {}
    Behaviours& operator=(const Behaviours&) {
      items.clear();
      return *this;
    }
    Behaviours(Behaviours&&) = default;
    Behaviours& operator=(Behaviours&&) = default;
  };
  struct StateBinding {
    bool resolved = false;
    const AnimationClip* clip = nullptr;  // the clip the bones were resolved for
    std::vector<int32_t> boneOfCurve;     // bone index per BoneCurves of the clip, -1 = missing
    Behaviours behaviours;
  };
  struct Playing {
    int state = -1;
    float normalizedTime = 0;
    float previousNormalizedTime = 0;
  };
  struct LayerRuntime {
    Playing current;
    Playing next;
    bool inTransition = false;
    bool sourceIsSnapshot = false;  // the cross-fade starts from a frozen pose, not a state
    bool enterPending = false;      // current state's onStateEnter not sent yet
    float transitionTime = 0;
    float transitionDuration = 0;
    float weight = 1;
    std::vector<StateBinding> states;
    std::vector<LayerPose> lastPose;  // per bone, as last evaluated
    std::vector<LayerPose> snapshot;  // per bone, source of an interrupted cross-fade
  };
  struct ParameterValue {
    uint32_t hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct Event {
    enum Kind : uint8_t { Enter, Exit } kind;
    int layer;
    int state;
    AnimatorStateInfo info;
  };
  struct Accum {
    Vec3 position{0};
    Vec4 rotation{0};
    Vec3 scale{0};
    Vec3 weight{0};
  };

  void ensureLayers();
  void resetLayer(int layer);
  void resolveBones();
  int boneIndex(const std::string& path);
  StateBinding& binding(int layer, int state);

  void warnOnce(uint32_t key, const std::string& text) const;
  ParameterValue* findParameter(uint32_t hash) const;
  /// The parameter, or nullptr after a warning; `name` (when known) makes the warning readable.
  ParameterValue* parameter(uint32_t hash, AnimatorParameterType type, std::string_view name = {}) const;
  bool conditionsHold(const AnimatorTransition& t) const;
  void consumeTriggers(const AnimatorTransition& t);
  bool findState(uint32_t hash, int layerHint, int& layer, int& state) const;

  AnimatorStateInfo infoFor(int layer, const Playing& p) const;
  float stateSpeed(const AnimatorState& s) const;
  void advance(Playing& p, const AnimatorState& s, float dt) const;
  bool exitTimeReached(const Playing& p, const AnimatorState& s, float exitTime) const;
  void stepLayer(int layer, float dt);
  const AnimatorTransition* chooseTransition(int layer, int& destination, bool conditionsOnly) const;
  /// Starts the transition chooseTransition picks; false when there is none.
  bool startChosenTransition(int layer, bool conditionsOnly);
  void startTransition(int layer, int destination, float seconds, float offset);
  void switchNow(int layer, int destination, float normalizedTime);

  void evaluateAndWrite();
  void evaluateLayer(int layer);
  void accumulate(int layer, const Playing& p, float weight);
  void accumulateSnapshot(const std::vector<LayerPose>& snapshot, float weight);
  void dispatch();
  void notifyPlaying(Notify which);
  bool canWritePose() const;

  std::shared_ptr<AnimatorController> controller_;
  float speed_ = 1;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
  bool keepStateOnDisable_ = false;
  // The controller is an asset set by code, not a stored field.
  CRANKSET_STORED(speed_, updateMode_, keepStateOnDisable_);
  bool bonesBound_ = false;
  bool enabledBefore_ = false;
  uint32_t generation_ = 0;  // bumped by setController and rebind, so notifications can tell

  std::vector<Bone> bones_;
  std::unordered_map<std::string, int32_t> boneByPath_;  // -1 for a path that names nothing
  std::unordered_map<std::string, Bone> previousBones_;  // only while resolving
  std::vector<LayerRuntime> layers_;
  mutable std::vector<ParameterValue> parameters_;
  mutable std::vector<uint32_t> warned_;
  std::vector<Event> events_;
  std::vector<Accum> accum_;     // scratch per bone
  std::vector<LayerPose> pose_;  // scratch per bone: the blended result

  int32_t systemIndex_ = -1;  // slot in AnimationSystem while enabled
};

/// Updates every enabled animator once per frame, in the after-update phase.
class AnimationSystem : public Service {
 public:
  ServiceOrder order() const override { return {ServicePhase::Update, 0}; }
  void onAfterUpdate() override;
  size_t animatorCount() const;

 private:
  friend class Animator;
  void add(Animator* a);
  void remove(Animator* a);
  std::vector<Animator*> animators_;  // nullptr where one left during a pass
  bool iterating_ = false;
  bool holes_ = false;
};

}  // namespace engine
