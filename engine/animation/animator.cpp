/*
 * Plays a controller's layered state machines on a Transform hierarchy: an update steps the
 * layers, notifies state behaviours, samples clips into weighted sums and writes the blended pose
 * to the bones. AnimationSystem drives the registered animators once per frame with scaled or
 * unscaled time. State changes queue entries in events_, and dispatch sends them once the layer's
 * fields are settled, because a behaviour may call play, crossFade or setController. generation_
 * rises when the controller is set or bones are rebound, and loops that call behaviours compare it
 * before using layers_ again. Layer slots and bone bindings are filled on demand, so states added
 * to a controller later are picked up.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_REGISTER_ENUM(AnimatorUpdateMode, Normal, UnscaledTime);
CRANKSET_STORED_COMPONENT(Animator);

// Accepts either the short name or the full path, by hash. An invalid info matches no name.
bool AnimatorStateInfo::isName(std::string_view name) const {
  uint32_t h = nameHash(name);
  return valid() && (h == shortNameHash || h == fullPathHash);
}

// ---- lifetime ------------------------------------------------------------------------------

Animator::Animator(const Animator& other)
    : Component(other),
      controller_(other.controller_),
      speed_(other.speed_),
      updateMode_(other.updateMode_),
      keepStateOnDisable_(other.keepStateOnDisable_),
      bonesBound_(other.bonesBound_),
      bones_(other.bones_),
      boneByPath_(other.boneByPath_),
      layers_(other.layers_),
      parameters_(other.parameters_) {
  // Registration, queued events, past warnings and generation_ are absent from the list above, so
  // the copy does not inherit them from the source.
  ensureLayers();  // the copy's own state behaviours
}

// Needed for an animator destroyed while still registered, which would leave a dangling pointer in
// the system. The Runtime may already be gone at that point, so it is checked before current() is
// used.
Animator::~Animator() {
  if (systemIndex_ >= 0 && Runtime::exists())
    if (auto* system = Runtime::current().findService<AnimationSystem>()) system->remove(this);
}

// Registers for updates. From the second enabling on, the layers restart in their default states
// unless keepStateOnDisable_ is set; parameter values are kept either way.
void Animator::onEnable() {
  Runtime::current().service<AnimationSystem>().add(this);
  if (enabledBefore_ && !keepStateOnDisable_)
    for (int i = 0; i < layerCount(); ++i) resetLayer(i);
  enabledBefore_ = true;
}

void Animator::onDisable() {
  if (auto* system = Runtime::current().findService<AnimationSystem>()) system->remove(this);
}

// ---- binding -------------------------------------------------------------------------------

void Animator::setController(std::shared_ptr<AnimatorController> controller) {
  // Raised before layers_ is cleared, so that if a behaviour made this call, the loops in
  // dispatch, notifyPlaying and update stop when it returns instead of indexing the old layers.
  ++generation_;
  controller_ = std::move(controller);
  layers_.clear();
  parameters_.clear();
  // Warnings are remembered per hash, so a new controller must start with an empty list or its own
  // missing names could go unreported.
  warned_.clear();
  bonesBound_ = false;
  if (!controller_) return;
  // Values are copied from the defaults, so the setters change this animator alone and not the
  // shared controller.
  for (const auto& p : controller_->parameters())
    parameters_.push_back({p.hash, p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
  ensureLayers();
}

// Looks the bone paths up again after the hierarchy has changed, including paths that were not
// found before. Layer states and times carry on. Called from a behaviour during update, it ends
// that update early, as generation_ has changed.
void Animator::rebind() {
  ++generation_;
  bonesBound_ = false;
  resolveBones();
}

// Paths that were never found have no entry in bones_, and bones whose transform is gone are not
// counted.
size_t Animator::boundBoneCount() const {
  return size_t(std::count_if(bones_.begin(), bones_.end(), [](const Bone& b) { return bool(b.transform); }));
}

// Brings the runtime slots up to the size of the controller's layers and states. It only adds, so
// calling it again keeps current states, weights and behaviours; update, play and crossFade call
// it before they index layers_.
void Animator::ensureLayers() {
  if (!controller_) {
    layers_.clear();
    return;
  }
  const auto& layers = controller_->layers();
  while (layers_.size() < layers.size()) {
    size_t index = layers_.size();
    layers_.emplace_back();
    // The base layer has full weight whatever its definition says; only layers above it use the
    // default weight.
    layers_.back().weight = index == 0 ? 1.0f : clamp01(layers[index].defaultWeight);
    resetLayer(int(index));
  }
  for (size_t li = 0; li < layers.size(); ++li) {
    auto& states = layers_[li].states;
    const auto& defs = layers[li].states();
    // Slots run parallel to the controller's states, so one state index serves both lists.
    if (states.size() < defs.size()) states.resize(defs.size());
    for (size_t si = 0; si < defs.size(); ++si) {
      // Missing behaviours are made from the factory at the same position. With one item and three
      // factories, factories 1 and 2 run and item 0 keeps its data.
      auto& items = states[si].behaviours.items;
      const auto& factories = defs[si].behaviourFactories();
      while (items.size() < factories.size()) items.push_back(factories[items.size()]());
    }
  }
}

// Puts a layer at the start of its default state and drops a running transition without sending
// Exit. The layer's weight and bindings stay as they are.
void Animator::resetLayer(int index) {
  LayerRuntime& L = layers_[size_t(index)];
  // -1 means no state, which stepLayer and the pose code skip.
  int initial = controller_ ? controller_->layers()[size_t(index)].defaultState() : -1;
  L.current = {initial, 0, 0};
  L.next = {};
  L.inTransition = false;
  L.sourceIsSnapshot = false;
  // Enter is only marked here, since the callers in ensureLayers and onEnable do not dispatch.
  // stepLayer or startTransition sends it later, and switchNow drops it.
  L.enterPending = initial >= 0;
  L.transitionTime = 0;
  L.transitionDuration = 0;
}

void Animator::resolveBones() {
  // Bones bound before keep their rest pose: their transforms may show an animated pose now.
  previousBones_.clear();
  // The old bones are kept by path for the length of this call, so that boneIndex can take over
  // their rest values.
  for (auto& b : bones_) previousBones_.emplace(b.path, std::move(b));
  bones_.clear();
  boneByPath_.clear();
  // Must be set before the loop below: binding calls resolveBones while the flag is false, and the
  // two would call each other without end.
  bonesBound_ = true;
  // Cached curve-to-bone lists hold indexes into the bones_ just cleared, so they must be built
  // anew.
  for (auto& layer : layers_)
    for (auto& state : layer.states) state.resolved = false;
  // Binds all states now, not when first played, so that the rest pose of their bones is read
  // before this animator moves them.
  if (controller_)
    for (size_t li = 0; li < layers_.size(); ++li)
      for (size_t si = 0; si < layers_[li].states.size(); ++si) binding(int(li), int(si));
  previousBones_.clear();
}

// Returns the index in bones_ for a path, adding the bone on first use. Clips that name the same
// path share one index, which is what lets their values blend.
int Animator::boneIndex(const std::string& path) {
  if (auto it = boneByPath_.find(path); it != boneByPath_.end()) return it->second;
  Transform* t = transform()->find(path);
  if (!t) {
    // A miss is cached too, so a path used by many clips is searched for once until the next
    // rebind.
    boneByPath_.emplace(path, -1);
    return -1;
  }
  Bone bone;
  bone.path = path;
  bone.transform = t;
  auto old = previousBones_.find(path);
  // The old rest pose counts only if the path still leads to the same Transform; a different
  // object there gives its own values.
  if (old != previousBones_.end() && old->second.transform.get() == t) {
    bone.restPosition = old->second.restPosition;
    bone.restRotation = old->second.restRotation;
    bone.restScale = old->second.restScale;
  } else {
    // A newly found bone takes its present local pose as the rest pose, to which it returns when
    // no playing clip covers it.
    bone.restPosition = t->localPosition();
    bone.restRotation = t->localRotation();
    bone.restScale = t->localScale();
  }
  bones_.push_back(std::move(bone));
  int index = int(bones_.size() - 1);
  boneByPath_.emplace(path, index);
  return index;
}

// Returns the curve-to-bone list of a state, rebuilding it when the state's clip has been
// replaced. The reference points into the layer's state list, so it must not be held across a call
// that may grow that list.
Animator::StateBinding& Animator::binding(int layer, int state) {
  if (!bonesBound_) resolveBones();
  StateBinding& b = layers_[size_t(layer)].states[size_t(state)];
  const AnimatorState& def = controller_->layers()[size_t(layer)].states()[size_t(state)];
  if (b.resolved && b.clip == def.clip.get()) return b;
  b.resolved = true;
  b.clip = def.clip.get();
  b.boneOfCurve.clear();
  if (b.clip)
    for (const BoneCurves& curves : b.clip->bones()) {
      // The index is stored even when it is -1, so that entry c of boneOfCurve belongs to entry c
      // of the clip's bones.
      int index = boneIndex(curves.path);
      b.boneOfCurve.push_back(index);
      if (index < 0) continue;
      // Channels gather over the bound states. If one clip turns a bone and another moves it, both
      // channels are written in either state, and the one not covered returns to rest.
      uint8_t& channels = bones_[size_t(index)].channels;
      if (!curves.position.empty()) channels |= kPosition;
      if (!curves.rotation.empty()) channels |= kRotation;
      if (!curves.scale.empty()) channels |= kScale;
    }
  return b;
}

// ---- parameters ----------------------------------------------------------------------------

void Animator::warnOnce(uint32_t key, const std::string& text) const {
  // The list lasts until setController clears it, so a bad name used in every frame is logged
  // once.
  if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
  warned_.push_back(key);
  log::warning(text);
}

// Searches without a warning and gives null when the hash is unknown. hasParameter and the
// transition code use it directly; the setters and getters go through parameter.
Animator::ParameterValue* Animator::findParameter(uint32_t hash) const {
  for (auto& p : parameters_)
    if (p.hash == hash) return &p;
  return nullptr;
}

// Finds a parameter and checks its type. A missing one or a wrong type is reported once and gives
// null, on which setters do nothing and getters return 0 or false.
Animator::ParameterValue* Animator::parameter(uint32_t hash, AnimatorParameterType type, std::string_view name) const {
  ParameterValue* p = findParameter(hash);
  if (p && p->type == type) return p;
  // Indexed by the enum's value, so the order must follow AnimatorParameterType.
  static constexpr const char* kTypeNames[] = {"float", "int", "bool", "trigger"};
  // The name shown is the caller's if given, else the one the controller knows for the hash, else
  // the number itself.
  std::string shown(name);
  if (shown.empty() && controller_) shown = controller_->nameOf(hash);
  if (shown.empty()) shown = fmt::format("#{}", hash);
  warnOnce(hash, p ? fmt::format("Animator on '{0}': parameter '{1}' is not a {2}", gameObject()->name(), shown,
                                 kTypeNames[int(type)])
                   : fmt::format("Animator on '{0}': no parameter '{1}'", gameObject()->name(), shown));
  return nullptr;
}

using Type = AnimatorParameterType;

// In these pairs the name form hashes its argument and also passes the text on for the warning;
// the hash form saves the hashing for callers that keep the hash.
void Animator::setFloat(std::string_view name, float value) {
  if (auto* p = parameter(nameHash(name), Type::Float, name)) p->f = value;
}
void Animator::setFloat(uint32_t hash, float value) {
  if (auto* p = parameter(hash, Type::Float)) p->f = value;
}
float Animator::getFloat(std::string_view name) const {
  auto* p = parameter(nameHash(name), Type::Float, name);
  return p ? p->f : 0.0f;
}
float Animator::getFloat(uint32_t hash) const {
  auto* p = parameter(hash, Type::Float);
  return p ? p->f : 0.0f;
}
void Animator::setInteger(std::string_view name, int value) {
  if (auto* p = parameter(nameHash(name), Type::Int, name)) p->i = value;
}
void Animator::setInteger(uint32_t hash, int value) {
  if (auto* p = parameter(hash, Type::Int)) p->i = value;
}
int Animator::getInteger(std::string_view name) const {
  auto* p = parameter(nameHash(name), Type::Int, name);
  return p ? p->i : 0;
}
int Animator::getInteger(uint32_t hash) const {
  auto* p = parameter(hash, Type::Int);
  return p ? p->i : 0;
}
void Animator::setBool(std::string_view name, bool value) {
  if (auto* p = parameter(nameHash(name), Type::Bool, name)) p->b = value;
}
void Animator::setBool(uint32_t hash, bool value) {
  if (auto* p = parameter(hash, Type::Bool)) p->b = value;
}
bool Animator::getBool(std::string_view name) const {
  auto* p = parameter(nameHash(name), Type::Bool, name);
  return p && p->b;
}
bool Animator::getBool(uint32_t hash) const {
  auto* p = parameter(hash, Type::Bool);
  return p && p->b;
}
// A trigger is stored in the same field as a bool. It stays set over frames until a transition
// that tests it starts or resetTrigger clears it.
void Animator::setTrigger(std::string_view name) {
  if (auto* p = parameter(nameHash(name), Type::Trigger, name)) p->b = true;
}
void Animator::setTrigger(uint32_t hash) {
  if (auto* p = parameter(hash, Type::Trigger)) p->b = true;
}
void Animator::resetTrigger(std::string_view name) {
  if (auto* p = parameter(nameHash(name), Type::Trigger, name)) p->b = false;
}
void Animator::resetTrigger(uint32_t hash) {
  if (auto* p = parameter(hash, Type::Trigger)) p->b = false;
}
bool Animator::isTriggerSet(std::string_view name) const {
  auto* p = parameter(nameHash(name), Type::Trigger, name);
  return p && p->b;
}
bool Animator::isTriggerSet(uint32_t hash) const {
  auto* p = parameter(hash, Type::Trigger);
  return p && p->b;
}
bool Animator::hasParameter(uint32_t hash) const { return findParameter(hash) != nullptr; }

// The conditions are joined by "and", so an empty list holds; chooseTransition accepts such a
// transition only if it has an exit time.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
  using Mode = AnimatorCondition::Mode;
  for (const AnimatorCondition& c : t.conditions) {
    const ParameterValue* p = findParameter(c.parameter);
    if (!p) {
      std::string name = controller_->nameOf(c.parameter);
      warnOnce(c.parameter,
               fmt::format("Animator on '{0}': a transition to '{1}' tests a missing parameter {2}",
                           gameObject()->name(), t.destination, name.empty() ? fmt::format("#{}", c.parameter) : name));
      return false;
    }
    // A condition whose mode does not fit the parameter's type fails without a warning: Greater on
    // a bool, for example, blocks the transition.
    bool numeric = p->type == Type::Float || p->type == Type::Int;
    float value = p->type == Type::Float ? p->f : float(p->i);
    bool holds = false;
    switch (c.mode) {
      case Mode::Greater:
        // Integers are compared with the threshold cut to a whole number: a threshold of 2.5
        // counts as 2, so 3 passes and 2 does not.
        holds = numeric && (p->type == Type::Int ? p->i > int(c.threshold) : value > c.threshold);
        break;
      case Mode::Less:
        holds = numeric && (p->type == Type::Int ? p->i < int(c.threshold) : value < c.threshold);
        break;
      case Mode::Equals:
        // Equality is tested on integers only; a float parameter fails both Equals and NotEqual.
        holds = p->type == Type::Int && p->i == int(c.threshold);
        break;
      case Mode::NotEqual:
        holds = p->type == Type::Int && p->i != int(c.threshold);
        break;
      case Mode::IsTrue:
        // Triggers are read like bools, so an unset trigger satisfies IsFalse.
        holds = (p->type == Type::Bool || p->type == Type::Trigger) && p->b;
        break;
      case Mode::IsFalse:
        holds = (p->type == Type::Bool || p->type == Type::Trigger) && !p->b;
        break;
    }
    if (!holds) return false;
  }
  return true;
}

// Called only for the transition that starts, so a trigger tested by a rejected one stays set.
// Parameters are shared by the layers, so a trigger used up by one layer is no longer seen by the
// layers stepped after it.
void Animator::consumeTriggers(const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions)
    if (ParameterValue* p = findParameter(c.parameter); p && p->type == AnimatorParameterType::Trigger) p->b = false;
}

// ---- state machine -------------------------------------------------------------------------

float Animator::stateSpeed(const AnimatorState& s) const {
  // The factor stays 1 when no speed parameter is named or it is missing or not a float. A speed
  // of 2 with a parameter of 0.5 gives 1.
  float k = 1;
  if (!s.speedParameter.empty()) {
    const ParameterValue* p = findParameter(nameHash(s.speedParameter));
    if (p && p->type == AnimatorParameterType::Float) k = p->f;
  }
  return s.speed * k;
}

// The info is a copy of the moment: a behaviour that receives it still reads the same values after
// the layer has moved on. No state gives an empty info.
AnimatorStateInfo Animator::infoFor(int layer, const Playing& p) const {
  if (!controller_ || p.state < 0) return {};
  const AnimatorState& s = controller_->layers()[size_t(layer)].states()[size_t(p.state)];
  AnimatorStateInfo info;
  info.fullPathHash = s.fullPathHash();
  info.shortNameHash = s.nameHash();
  info.normalizedTime = p.normalizedTime;
  info.length = s.duration();
  info.speed = stateSpeed(s);
  info.loop = s.loop();
  return info;
}

// Turns seconds into a share of the state's length: 0.5 s at speed 1 in a 2 s state adds 0.25.
// Looping states count on past 1, so 2.25 is a quarter into the third pass; others stop at 0 or 1.
void Animator::advance(Playing& p, const AnimatorState& s, float dt) const {
  p.previousNormalizedTime = p.normalizedTime;
  p.normalizedTime += dt * stateSpeed(s) / s.duration();
  if (!s.loop()) p.normalizedTime = std::clamp(p.normalizedTime, 0.0f, 1.0f);
}

bool Animator::exitTimeReached(const Playing& p, const AnimatorState& s, float exitTime) const {
  // Time stops at 1 here, so a later exit time is treated as 1. Once reached the test stays true,
  // and conditions may come true afterwards.
  if (!s.loop()) return p.normalizedTime >= std::min(exitTime, 1.0f);
  // Ordered so that the test also works for a state played backwards.
  float lo = std::min(p.previousNormalizedTime, p.normalizedTime);
  float hi = std::max(p.previousNormalizedTime, p.normalizedTime);
  // An exit time below 1 is met once per pass. For 0.75 and a step from 1.7 to 1.8, the floors of
  // 1.05 and 0.95 are 1 and 0, so it was crossed. From 1.8 to 1.9 both are 1, and it was not.
  if (exitTime < 1) return std::floor(hi - exitTime) > std::floor(lo - exitTime);
  // From 1 up the exit time is a point on the total count, met only in the step that crosses it:
  // 2.5 is met halfway through the third pass.
  return lo < exitTime && hi >= exitTime;
}

// Picks the first usable transition, trying the any-state list before the current state's own,
// each in list order. destination is written only when one is found. The layer must have a current
// state.
const AnimatorTransition* Animator::chooseTransition(int layer, int& destination, bool conditionsOnly) const {
  const AnimatorLayer& def = controller_->layers()[size_t(layer)];
  const LayerRuntime& L = layers_[size_t(layer)];
  const AnimatorState& current = def.states()[size_t(L.current.state)];
  auto usable = [&](const AnimatorTransition& t, bool anyState) {
    // With neither a condition nor an exit time there is nothing to start it, so it is ignored.
    if (t.conditions.empty() && !t.hasExitTime) return false;
    if (conditionsOnly && t.hasExitTime) return false;
    int dest = def.stateIndex(t.destinationHash);
    if (dest < 0) {
      warnOnce(t.destinationHash, fmt::format("Animator on '{0}': transition to a missing state '{1}' in layer '{2}'",
                                              gameObject()->name(), t.destination, def.name()));
      return false;
    }
    // Without this test an any-state transition on a bool would restart its own destination again
    // and again while the bool is true.
    if (anyState && dest == L.current.state && !t.canTransitionToSelf) return false;
    if (t.hasExitTime && !exitTimeReached(L.current, current, t.exitTime)) return false;
    if (!conditionsHold(t)) return false;
    destination = dest;
    return true;
  };
  for (const auto& t : def.anyStateTransitions())
    if (usable(t, true)) return &t;
  for (const auto& t : current.transitions())
    if (usable(t, false)) return &t;
  return nullptr;
}

// Moves one layer on by dt and queues the resulting events; the caller dispatches them.
void Animator::stepLayer(int layer, float dt) {
  LayerRuntime& L = layers_[size_t(layer)];
  const AnimatorLayer& def = controller_->layers()[size_t(layer)];
  if (L.current.state < 0 && def.defaultState() >= 0) resetLayer(layer);  // states added since binding
  if (L.current.state < 0) return;
  // The first Enter goes out before transitions are looked at, so a state left in its first frame
  // still gets Enter before Exit.
  if (L.enterPending) {
    L.enterPending = false;
    events_.push_back({Event::Enter, layer, L.current.state, infoFor(layer, L.current)});
  }
  // A transition on conditions alone (a trigger, a parameter) starts before the layer advances,
  // so the state it leads to plays this frame's time: what is set before the animator's pass
  // takes effect in that frame. Exit times are tested after the advance, on the time just played.
  // One transition per layer and frame.
  bool started = false;
  if (!L.inTransition) started = startChosenTransition(layer, true);
  // When the source is a snapshot its pose is frozen, so the time of the state it stands for is
  // held too.
  if (!(L.inTransition && L.sourceIsSnapshot)) advance(L.current, def.states()[size_t(L.current.state)], dt);
  if (L.inTransition) {
    advance(L.next, def.states()[size_t(L.next.state)], dt);
    // Absolute, so a blend also ends when the animator runs backwards. With a duration of 0.25 s
    // and steps of 0.1 s it ends in the third step, at 0.3.
    L.transitionTime += std::abs(dt);
    if (L.transitionTime < L.transitionDuration) return;  // no new transition while blending
    // The blend is over and the incoming state takes over with its time kept. It got Enter when
    // the blend began; the old state gets Exit only now, so both were active in between.
    Playing old = L.current;
    L.current = L.next;
    L.next = {};
    L.inTransition = false;
    L.sourceIsSnapshot = false;
    events_.push_back({Event::Exit, layer, old.state, infoFor(layer, old)});
  }
  // This pass also considers exit times, and tests the state that is current after a finished
  // blend.
  if (!started) startChosenTransition(layer, false);
}

bool Animator::startChosenTransition(int layer, bool conditionsOnly) {
  int destination = -1;
  const AnimatorTransition* t = chooseTransition(layer, destination, conditionsOnly);
  if (!t) return false;
  // Cleared before the switch, so the same trigger cannot start another transition in a later
  // frame.
  consumeTriggers(*t);
  if (t->duration <= 0)
    switchNow(layer, destination, t->offset);
  else
    startTransition(layer, destination, t->duration, t->offset);
  return true;
}

// Begins a blend to destination, with seconds above 0; both callers send shorter ones to switchNow
// or play. offset is the normalized time at which the new state starts.
void Animator::startTransition(int layer, int destination, float seconds, float offset) {
  LayerRuntime& L = layers_[size_t(layer)];
  // A layer that was reset but not yet stepped still owes its Enter, which must come before the
  // Exit sent when the blend ends.
  if (L.enterPending) {
    L.enterPending = false;
    events_.push_back({Event::Enter, layer, L.current.state, infoFor(layer, L.current)});
  }
  // Only crossFade can arrive here during a blend, as stepLayer starts nothing until the running
  // one is done.
  if (L.inTransition) {
    // Interrupted: blend on from the pose reached; the state fading out leaves now and the one
    // that was fading in becomes the (frozen) source.
    L.snapshot = L.lastPose;
    L.sourceIsSnapshot = true;
    events_.push_back({Event::Exit, layer, L.current.state, infoFor(layer, L.current)});
    L.current = L.next;
  } else if (destination == L.current.state) {
    // Fading a state into itself starts from the last pose shown, held still, while the state
    // plays anew from the offset.
    L.snapshot = L.lastPose;
    L.sourceIsSnapshot = true;
  } else {
    L.sourceIsSnapshot = false;
  }
  // The previous time is set to the offset as well, so the part that was skipped does not count as
  // crossing an exit time.
  L.next = {destination, offset, offset};
  L.inTransition = true;
  L.transitionTime = 0;
  L.transitionDuration = seconds;
  events_.push_back({Event::Enter, layer, destination, infoFor(layer, L.next)});
}

// Cuts to a state at once, ending a running blend. Only events are queued; the caller dispatches.
void Animator::switchNow(int layer, int destination, float normalizedTime) {
  LayerRuntime& L = layers_[size_t(layer)];
  // No Exit is sent for a state whose Enter is still pending, so behaviours see the two in pairs.
  if (L.current.state >= 0 && !L.enterPending)
    events_.push_back({Event::Exit, layer, L.current.state, infoFor(layer, L.current)});
  // The incoming state had its Enter when the blend started, so it needs an Exit as well.
  if (L.inTransition) events_.push_back({Event::Exit, layer, L.next.state, infoFor(layer, L.next)});
  const AnimatorState& s = controller_->layers()[size_t(layer)].states()[size_t(destination)];
  if (!s.loop()) normalizedTime = std::clamp(normalizedTime, 0.0f, 1.0f);
  L.current = {destination, normalizedTime, normalizedTime};
  L.next = {};
  L.inTransition = false;
  L.sourceIsSnapshot = false;
  L.enterPending = false;
  L.transitionTime = 0;
  events_.push_back({Event::Enter, layer, destination, infoFor(layer, L.current)});
}

// A negative layerHint searches the layers in order and takes the first match; otherwise only that
// layer is tried. layer and state are left untouched on failure.
bool Animator::findState(uint32_t hash, int layerHint, int& layer, int& state) const {
  if (!controller_) return false;
  const auto& layers = controller_->layers();
  for (size_t li = 0; li < layers.size(); ++li) {
    if (layerHint >= 0 && int(li) != layerHint) continue;
    int s = layers[li].stateIndex(hash);
    if (s >= 0) {
      layer = int(li);
      state = s;
      return true;
    }
  }
  return false;
}

void Animator::play(std::string_view state, int layer, float normalizedTime) {
  int li = 0, si = 0;
  ensureLayers();
  if (!findState(nameHash(state), layer, li, si)) {
    warnOnce(nameHash(state), fmt::format("Animator on '{0}': no state '{1}' to play", gameObject()->name(), state));
    return;
  }
  // The switch, its events and the new pose all happen inside this call, so bones read right
  // afterwards already show the state if the animator is active and enabled.
  switchNow(li, si, normalizedTime);
  dispatch();
  if (canWritePose()) evaluateAndWrite();
}

void Animator::play(uint32_t stateHash, int layer, float normalizedTime) {
  // The hash is turned back into a name, because the name form does the work; a hash unknown to
  // the controller is reported and ignored.
  std::string name = controller_ ? controller_->nameOf(stateHash) : std::string();
  if (name.empty()) {
    warnOnce(stateHash,
             fmt::format("Animator on '{0}': no state with hash {1} to play", gameObject()->name(), stateHash));
    return;
  }
  play(std::string_view(name), layer, normalizedTime);
}

void Animator::crossFade(std::string_view state, float seconds, int layer, float normalizedOffset) {
  // Written as a negation so that NaN also goes to play, along with zero and negative times.
  if (!(seconds > 0)) {
    play(state, layer, normalizedOffset);
    return;
  }
  int li = 0, si = 0;
  ensureLayers();
  if (!findState(nameHash(state), layer, li, si)) {
    warnOnce(nameHash(state),
             fmt::format("Animator on '{0}': no state '{1}' to cross-fade to", gameObject()->name(), state));
    return;
  }
  // No pose is written here: the blend begins at weight 0 and first shows with the next update.
  startTransition(li, si, seconds, normalizedOffset);
  dispatch();
}

void Animator::crossFade(uint32_t stateHash, float seconds, int layer, float normalizedOffset) {
  std::string name = controller_ ? controller_->nameOf(stateHash) : std::string();
  if (name.empty()) {
    warnOnce(stateHash, fmt::format("Animator on '{0}': no state with hash {1} to cross-fade to", gameObject()->name(),
                                    stateHash));
    return;
  }
  crossFade(std::string_view(name), seconds, layer, normalizedOffset);
}

// Runs one frame in a fixed order: step the layers, notify Update, write the pose, then notify
// Move and IK. The last two come after the write, so bone changes made there are not overwritten
// until the next pose.
void Animator::update(float deltaSeconds) {
  if (!controller_) return;
  ensureLayers();
  const uint32_t generation = generation_;
  const float dt = deltaSeconds * speed_;
  for (int li = 0; li < layerCount(); ++li) {
    stepLayer(li, dt);
    // Sent after each layer, so a parameter set by a behaviour in a lower layer already counts
    // when the next layer picks its transition.
    dispatch();
    if (generation != generation_) return;  // a notification changed the controller
  }
  notifyPlaying(Notify::Update);
  if (generation != generation_) return;
  if (canWritePose()) evaluateAndWrite();
  notifyPlaying(Notify::Move);
  if (generation != generation_) return;
  notifyPlaying(Notify::IK);
}

// ---- notifications -------------------------------------------------------------------------

void Animator::dispatch() {
  if (events_.empty()) return;
  // Taken out first: a notification may play or cross-fade, which queues and sends its own.
  std::vector<Event> events;
  events.swap(events_);
  const uint32_t generation = generation_;
  for (const Event& e : events) {
    for (size_t k = 0;; ++k) {
      // Tested before each call, as the behaviour just run may have replaced the controller and
      // with it the lists indexed below.
      if (generation != generation_) return;
      // Looked up again each time: a behaviour may call play, whose ensureLayers can grow the
      // state lists and leave an older reference dangling.
      auto& items = layers_[size_t(e.layer)].states[size_t(e.state)].behaviours.items;
      if (k >= items.size()) break;
      StateBehaviour* b = items[k].get();
      if (e.kind == Event::Enter)
        b->onStateEnter(*this, e.info, e.layer);
      else
        b->onStateExit(*this, e.info, e.layer);
    }
  }
}

void Animator::notifyPlaying(Notify which) {
  struct Target {
    int layer, state;
    AnimatorStateInfo info;
  };
  // Collected before the first call, so a behaviour that changes state does not alter who is
  // notified in this round. During a blend both states are included.
  std::vector<Target> targets;
  for (int li = 0; li < layerCount(); ++li) {
    const LayerRuntime& L = layers_[size_t(li)];
    // IK is sent only for layers that ask for it.
    if (which == Notify::IK && !controller_->layers()[size_t(li)].ikPass) continue;
    for (const Playing* p : {&L.current, &L.next})
      if (p->state >= 0 && !L.states[size_t(p->state)].behaviours.items.empty())
        targets.push_back({li, p->state, infoFor(li, *p)});
  }
  const uint32_t generation = generation_;
  for (const Target& t : targets)
    for (size_t k = 0;; ++k) {
      if (generation != generation_) return;
      auto& items = layers_[size_t(t.layer)].states[size_t(t.state)].behaviours.items;
      if (k >= items.size()) break;
      StateBehaviour* b = items[k].get();
      switch (which) {
        case Notify::Update:
          b->onStateUpdate(*this, t.info, t.layer);
          break;
        case Notify::Move:
          b->onStateMove(*this, t.info, t.layer);
          break;
        case Notify::IK:
          b->onStateIK(*this, t.info, t.layer);
          break;
      }
    }
}

// ---- pose ----------------------------------------------------------------------------------

bool Animator::canWritePose() const { return isActiveAndEnabled(); }

// Adds a state's sampled clip to accum_ at the given weight. Sums and weights are kept apart per
// channel, and evaluateLayer divides them later, since not all clips cover the same channels.
void Animator::accumulate(int layer, const Playing& p, float weight) {
  if (weight <= 0 || p.state < 0) return;
  const AnimatorState& s = controller_->layers()[size_t(layer)].states()[size_t(p.state)];
  if (!s.clip) return;
  // Must not bring in new bones at this point, as accum_ is already sized; evaluateAndWrite binds
  // the playing states beforehand.
  const StateBinding& b = binding(layer, p.state);
  const AnimationClip& clip = *s.clip;
  float n = p.normalizedTime;
  // A looping clip uses the fraction, so 2.25 samples at 0.25 of its length; others hold their
  // first or last frame.
  float phase = clip.loop() ? n - std::floor(n) : std::clamp(n, 0.0f, 1.0f);
  float t = phase * clip.length();
  const auto& curves = clip.bones();
  for (size_t c = 0; c < curves.size() && c < b.boneOfCurve.size(); ++c) {
    int bone = b.boneOfCurve[c];
    if (bone < 0) continue;
    const BoneCurves& bc = curves[c];
    Accum& a = accum_[size_t(bone)];
    if (!bc.position.empty()) {
      a.position += sampleCurve(bc.position, t, bc.interpolation) * weight;
      a.weight.x += weight;
    }
    if (!bc.rotation.empty()) {
      Quat q = sampleCurve(bc.rotation, t, bc.interpolation);
      Vec4 v(q.x, q.y, q.z, q.w);
      // q and -q are the same rotation, but added with opposite signs they would cancel out, so
      // the sample is turned to the side of the sum.
      if (glm::dot(v, a.rotation) < 0) v = -v;
      a.rotation += v * weight;
      a.weight.y += weight;
    }
    if (!bc.scale.empty()) {
      a.scale += sampleCurve(bc.scale, t, bc.interpolation) * weight;
      a.weight.z += weight;
    }
  }
}

void Animator::accumulateSnapshot(const std::vector<LayerPose>& snapshot, float weight) {
  if (weight <= 0) return;
  // Bones bound after the snapshot was taken have no entry in it and are left out.
  size_t n = std::min(snapshot.size(), accum_.size());
  for (size_t i = 0; i < n; ++i) {
    const LayerPose& s = snapshot[i];
    Accum& a = accum_[i];
    if (s.coverage.x > 0) {
      // The stored value is scaled by how far it was covered: coverage 0.5 at weight 0.4 adds a
      // weight of 0.2, so a partly covered bone does not gain influence by being frozen.
      a.position += s.position * (weight * s.coverage.x);
      a.weight.x += weight * s.coverage.x;
    }
    if (s.coverage.y > 0) {
      Vec4 v(s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w);
      if (glm::dot(v, a.rotation) < 0) v = -v;
      a.rotation += v * (weight * s.coverage.y);
      a.weight.y += weight * s.coverage.y;
    }
    if (s.coverage.z > 0) {
      a.scale += s.scale * (weight * s.coverage.z);
      a.weight.z += weight * s.coverage.z;
    }
  }
}

// Blends what the layer plays into lastPose, then mixes that over pose_, which holds the rest pose
// and the layers below.
void Animator::evaluateLayer(int layer) {
  LayerRuntime& L = layers_[size_t(layer)];
  std::fill(accum_.begin(), accum_.end(), Accum{});
  if (L.current.state >= 0) {
    if (L.inTransition) {
      float w = L.transitionDuration > 0 ? clamp01(L.transitionTime / L.transitionDuration) : 1.0f;
      if (L.sourceIsSnapshot)
        accumulateSnapshot(L.snapshot, 1 - w);
      else
        accumulate(layer, L.current, 1 - w);
      accumulate(layer, L.next, w);
    } else {
      accumulate(layer, L.current, 1);
    }
  }
  const size_t n = bones_.size();
  // Kept per layer without the layer weight, as startTransition may need it as the frozen source
  // of a later blend.
  L.lastPose.resize(n);
  const float layerWeight = layer == 0 ? 1.0f : L.weight;
  for (size_t i = 0; i < n; ++i) {
    const Accum& a = accum_[i];
    LayerPose& out = L.lastPose[i];
    LayerPose& below = pose_[i];
    // Coverage is the share of the layer that moves this channel. If only the incoming clip has
    // the bone and the blend is at 0.25, the division below gives that clip's full value and the
    // mix applies a quarter of it.
    out.coverage = glm::min(a.weight, Vec3(1));
    if (a.weight.x > 0) {
      out.position = a.position / a.weight.x;
      below.position = glm::mix(below.position, out.position, layerWeight * out.coverage.x);
    }
    if (a.weight.y > 0) {
      float len = glm::length(a.rotation);
      // A sum close to zero has no usable direction, so the identity rotation replaces a division
      // by almost nothing.
      Vec4 v = len > 1e-6f ? a.rotation / len : Vec4(0, 0, 0, 1);
      out.rotation = Quat(v.w, v.x, v.y, v.z);
      float k = layerWeight * out.coverage.y;
      if (k >= 1) {
        below.rotation = out.rotation;
      } else if (k > 0) {
        // Turned to the same side first, so the interpolation takes the short way round.
        Quat target = glm::dot(below.rotation, out.rotation) < 0 ? -out.rotation : out.rotation;
        below.rotation = glm::normalize(slerp(below.rotation, target, k));
      }
    }
    if (a.weight.z > 0) {
      out.scale = a.scale / a.weight.z;
      below.scale = glm::mix(below.scale, out.scale, layerWeight * out.coverage.z);
    }
  }
}

void Animator::evaluateAndWrite() {
  if (!controller_) return;
  if (!bonesBound_) resolveBones();
  // Bindings first: a state added since the last update may bring new bones.
  for (int li = 0; li < layerCount(); ++li) {
    const LayerRuntime& L = layers_[size_t(li)];
    for (const Playing* p : {&L.current, &L.next})
      if (p->state >= 0) binding(li, p->state);
  }
  // Counted after the bindings, which may have added bones; the scratch lists must match bones_
  // for the indexes to fit.
  const size_t n = bones_.size();
  accum_.resize(n);
  pose_.resize(n);
  // Starts from rest each time, so a channel that no playing clip covers returns to its rest value
  // instead of keeping the last one.
  for (size_t i = 0; i < n; ++i) {
    const Bone& b = bones_[i];
    pose_[i] = LayerPose{b.restPosition, b.restRotation, b.restScale, Vec3(0)};
  }
  // From the base upwards, since a layer mixes over the result of those before it.
  for (int li = 0; li < layerCount(); ++li) evaluateLayer(li);
  for (size_t i = 0; i < n; ++i) {
    const Bone& b = bones_[i];
    if (!b.channels) continue;
    Transform* t = b.transform.get();
    if (!t) continue;  // destroyed since binding
    // Only channels found in some bound clip are written, which leaves the others free for game
    // code to set.
    if (b.channels & kPosition) t->setLocalPosition(pose_[i].position);
    if (b.channels & kRotation) t->setLocalRotation(pose_[i].rotation);
    if (b.channels & kScale) t->setLocalScale(pose_[i].scale);
  }
}

// ---- reading -------------------------------------------------------------------------------

int Animator::layerIndex(std::string_view name) const { return controller_ ? controller_->layerIndex(name) : -1; }

float Animator::layerWeight(int layer) const {
  // An index out of range reads as 0, and the base layer as 1.
  if (layer < 0 || layer >= layerCount()) return 0;
  return layer == 0 ? 1.0f : layers_[size_t(layer)].weight;
}

void Animator::setLayerWeight(int layer, float weight) {
  // The base layer's weight is fixed, so setting it is ignored, as is an index out of range.
  if (layer <= 0 || layer >= layerCount()) return;
  layers_[size_t(layer)].weight = clamp01(weight);
}

// During a blend this is still the state fading out; nextStateInfo gives the one fading in.
AnimatorStateInfo Animator::currentStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  return infoFor(layer, layers_[size_t(layer)].current);
}

AnimatorStateInfo Animator::nextStateInfo(int layer) const {
  if (layer < 0 || layer >= layerCount() || !layers_[size_t(layer)].inTransition) return {};
  return infoFor(layer, layers_[size_t(layer)].next);
}

bool Animator::isInTransition(int layer) const {
  return layer >= 0 && layer < layerCount() && layers_[size_t(layer)].inTransition;
}

float Animator::transitionProgress(int layer) const {
  if (!isInTransition(layer)) return 0;
  const LayerRuntime& L = layers_[size_t(layer)];
  // The same share that evaluateLayer gives the incoming state: 0.1 s into a 0.4 s blend is 0.25.
  return L.transitionDuration > 0 ? clamp01(L.transitionTime / L.transitionDuration) : 1.0f;
}

std::string Animator::currentStateName(int layer) const {
  auto info = currentStateInfo(layer);
  // A valid info implies a controller, as infoFor returns an empty one without it.
  return info.valid() ? controller_->nameOf(info.shortNameHash) : std::string();
}

std::string Animator::nextStateName(int layer) const {
  auto info = nextStateInfo(layer);
  return info.valid() ? controller_->nameOf(info.shortNameHash) : std::string();
}

std::string Animator::resolveHash(uint32_t hash) const {
  return controller_ ? controller_->nameOf(hash) : std::string();
}

std::vector<std::shared_ptr<const AnimationClip>> Animator::clips() const {
  return controller_ ? controller_->clips() : std::vector<std::shared_ptr<const AnimationClip>>{};
}

// ---- system --------------------------------------------------------------------------------

void AnimationSystem::add(Animator* a) {
  // systemIndex_ is the animator's place in animators_, negative when it is not registered, so
  // adding twice does nothing.
  if (a->systemIndex_ >= 0) return;
  a->systemIndex_ = int32_t(animators_.size());
  animators_.push_back(a);
}

void AnimationSystem::remove(Animator* a) {
  int32_t index = a->systemIndex_;
  if (index < 0) return;
  a->systemIndex_ = -1;
  // During the pass a removed entry becomes null instead of being filled from the end; otherwise
  // the last animator could move to a place already visited and miss its update.
  if (iterating_) {
    animators_[size_t(index)] = nullptr;
    holes_ = true;
    return;
  }
  Animator* last = animators_.back();
  animators_[size_t(index)] = last;
  // Skipped when the removed animator was itself the last one, so its index stays -1.
  if (last && last != a) last->systemIndex_ = index;
  animators_.pop_back();
}

void AnimationSystem::onAfterUpdate() {
  iterating_ = true;
  const float scaled = Time::deltaTime();
  const float unscaled = Time::unscaledDeltaTime();
  // Goes by index and reads the size again each time, since behaviours may enable animators and
  // make the list grow. Those added during the pass are updated in it too.
  for (size_t i = 0; i < animators_.size(); ++i)
    if (Animator* a = animators_[i]) a->update(a->updateMode_ == AnimatorUpdateMode::UnscaledTime ? unscaled : scaled);
  iterating_ = false;
  if (holes_) {
    // Closes the gaps in order and renumbers: A, null, C becomes A, C, with C now at index 1.
    size_t w = 0;
    for (Animator* a : animators_)
      if (a) {
        a->systemIndex_ = int32_t(w);
        animators_[w++] = a;
      }
    animators_.resize(w);
    holes_ = false;
  }
}

size_t AnimationSystem::animatorCount() const {
  // Entries removed during a running pass are still in the list as null and must not be counted.
  return size_t(std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a != nullptr; }));
}

}  // namespace engine
