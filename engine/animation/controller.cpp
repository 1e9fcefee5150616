/*
 * Holds the description of a layered state machine: layers with their states and transitions, and
 * the parameters with their defaults. Names are turned into hashes when items are added, and
 * lookups walk the lists in order and return the first match. Adding a name that is already taken
 * logs an error and keeps the first item, so building can go on. Transition destinations are
 * stored without being looked up, so states may be added in any order.
 */
#include "engine/animation/controller.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

// The hooks do nothing by default, so a behaviour overrides just those it needs.
void StateBehaviour::onStateEnter(Animator&, const AnimatorStateInfo&, int) {}
void StateBehaviour::onStateUpdate(Animator&, const AnimatorStateInfo&, int) {}
void StateBehaviour::onStateExit(Animator&, const AnimatorStateInfo&, int) {}
void StateBehaviour::onStateMove(Animator&, const AnimatorStateInfo&, int) {}
void StateBehaviour::onStateIK(Animator&, const AnimatorStateInfo&, int) {}

// ---- states --------------------------------------------------------------------------------

AnimatorState::AnimatorState(std::string name, uint32_t fullPathHash, std::shared_ptr<const AnimationClip> c)
    : clip(std::move(c)), name_(std::move(name)), nameHash_(engine::nameHash(name_)), fullPathHash_(fullPathHash) {}

// The result is above 0 even for a state without a clip or with a still pose of length 0; both
// count as 1 second, so it can be divided by.
float AnimatorState::duration() const {
  if (clip && clip->length() > 0) return clip->length();
  return 1.0f;
}

AnimatorTransition& AnimatorState::addTransition(std::string_view destination) {
  // The destination need not exist yet, and a misspelt one is not reported here.
  AnimatorTransition& t = transitions_.emplace_back();
  t.destination = std::string(destination);
  t.destinationHash = engine::nameHash(destination);
  return t;
}

// ---- layers --------------------------------------------------------------------------------

AnimatorLayer::AnimatorLayer(std::string name) : name_(std::move(name)), nameHash_(engine::nameHash(name_)) {}

AnimatorState& AnimatorLayer::addState(std::string_view name, std::shared_ptr<const AnimationClip> clip) {
  uint32_t hash = engine::nameHash(name);
  // The lookup also compares full paths, and it compares hashes, so a different name with an equal
  // hash counts as taken. The new clip is then dropped, and whatever the caller sets on the
  // returned state changes the first one.
  if (int existing = stateIndex(hash); existing >= 0) {
    log::error("Animator layer '{0}': state '{1}' already exists; keeping the first", name_, name);
    return states_[size_t(existing)];
  }
  // The layer name is part of the path, as in "Base Layer.Idle", so states of the same short name
  // in two layers can be told apart.
  std::string fullPath = name_ + "." + std::string(name);
  states_.emplace_back(std::string(name), engine::nameHash(fullPath), std::move(clip));
  // The first state becomes the default, and adding more does not change that; setDefaultState
  // does.
  if (defaultState_ < 0) defaultState_ = 0;
  return states_.back();
}

bool AnimatorLayer::setDefaultState(std::string_view name) {
  // Accepts the short name or the full path. On failure the former default stays.
  int index = stateIndex(engine::nameHash(name));
  if (index < 0) {
    log::error("Animator layer '{0}': no state '{1}' to make the default", name_, name);
    return false;
  }
  defaultState_ = index;
  return true;
}

// Kept on the layer instead of on a single state; the destination is stored unchecked, as in
// addTransition.
AnimatorTransition& AnimatorLayer::addAnyStateTransition(std::string_view destination) {
  AnimatorTransition& t = anyState_.emplace_back();
  t.destination = std::string(destination);
  t.destinationHash = engine::nameHash(destination);
  return t;
}

int AnimatorLayer::stateIndex(uint32_t hash) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].nameHash() == hash || states_[i].fullPathHash() == hash) return int(i);
  return -1;
}

AnimatorState* AnimatorLayer::state(std::string_view name) {
  int index = stateIndex(engine::nameHash(name));
  return index < 0 ? nullptr : &states_[size_t(index)];
}

// ---- controller ----------------------------------------------------------------------------

AnimatorController::AnimatorController(std::string name) : name_(std::move(name)) {}

AnimatorLayer& AnimatorController::addLayer(std::string_view name) {
  // A repeated name returns the existing layer, so states added through the result join those
  // already there.
  if (int existing = layerIndex(name); existing >= 0) {
    log::error("Animator controller '{0}': layer '{1}' already exists; keeping the first", name_, name);
    return layers_[size_t(existing)];
  }
  return layers_.emplace_back(std::string(name));
}

int AnimatorController::layerIndex(std::string_view name) const {
  uint32_t hash = engine::nameHash(name);
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].nameHash() == hash) return int(i);
  return -1;
}

bool AnimatorController::addParameter(AnimatorParameter p) {
  // Computed here from the name, so a hash filled in by the caller is overwritten.
  p.hash = engine::nameHash(p.name);
  // Types do not separate names: after addFloat("Speed"), addInt("Speed") returns false and the
  // float stays. Two different names with one hash clash as well, which is why the message shows
  // both.
  if (int existing = parameterIndex(p.hash); existing >= 0) {
    log::error("Animator controller '{0}': parameter '{1}' clashes with '{2}'; refused", name_, p.name,
               parameters_[size_t(existing)].name);
    return false;
  }
  parameters_.push_back(std::move(p));
  return true;
}

bool AnimatorController::addFloat(std::string_view name, float value) {
  // Only the default that matches the type is filled in; the other fields keep their initial
  // values.
  AnimatorParameter p;
  p.name = std::string(name);
  p.type = AnimatorParameterType::Float;
  p.defaultFloat = value;
  return addParameter(std::move(p));
}

bool AnimatorController::addInt(std::string_view name, int value) {
  AnimatorParameter p;
  p.name = std::string(name);
  p.type = AnimatorParameterType::Int;
  p.defaultInt = value;
  return addParameter(std::move(p));
}

bool AnimatorController::addBool(std::string_view name, bool value) {
  AnimatorParameter p;
  p.name = std::string(name);
  p.type = AnimatorParameterType::Bool;
  p.defaultBool = value;
  return addParameter(std::move(p));
}

bool AnimatorController::addTrigger(std::string_view name) {
  // A trigger takes no default from the caller.
  AnimatorParameter p;
  p.name = std::string(name);
  p.type = AnimatorParameterType::Trigger;
  return addParameter(std::move(p));
}

int AnimatorController::parameterIndex(uint32_t hash) const {
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (parameters_[i].hash == hash) return int(i);
  return -1;
}

std::vector<std::shared_ptr<const AnimationClip>> AnimatorController::clips() const {
  std::vector<std::shared_ptr<const AnimationClip>> out;
  // Clips come in order of first use. A clip shared by several states is listed once, but the
  // comparison is by pointer, so two separate clips of the same name both appear.
  for (const auto& layer : layers_)
    for (const auto& state : layer.states())
      if (state.clip && std::find(out.begin(), out.end(), state.clip) == out.end()) out.push_back(state.clip);
  return out;
}

float AnimatorController::clipLength(std::string_view name) const {
  // The first clip of that name decides. A result of 0 can mean an unknown name or a still pose.
  for (const auto& clip : clips())
    if (clip->name() == name) return clip->length();
  return 0;
}

std::string AnimatorController::nameOf(uint32_t hash) const {
  // Layers and states are searched before parameters and clips. A name used for several of these
  // gives the same text whichever matches first.
  for (const auto& layer : layers_) {
    if (layer.nameHash() == hash) return layer.name();
    for (const auto& state : layer.states()) {
      if (state.nameHash() == hash) return state.name();
      // A state stores just the hash of its full path, so the text is put together again as
      // addState did.
      if (state.fullPathHash() == hash) return layer.name() + "." + state.name();
    }
  }
  for (const auto& p : parameters_)
    if (p.hash == hash) return p.name;
  // Clips carry no hash of their own, so each name is hashed during the search.
  for (const auto& clip : clips())
    if (engine::nameHash(clip->name()) == hash) return clip->name();
  return {};
}

}  // namespace engine
