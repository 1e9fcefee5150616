/*
 * Matches registered classes to the value names of an enumeration, words the errors and the log
 * line of the state machine templates, and filters animator notifications by state name. The
 * templates call the first group while they build a table or change state; the throwing helpers
 * leave by exception, so the caller's step stops there. The two animator behaviours work apart
 * from those tables: each compares the hash of the state entered or left with the names it knows,
 * and raises its event only on a match with a subscriber present.
 */
#include "toolkit/foundation/state_machine/state_machine.h"

#include "toolkit/foundation/common/common.h"

namespace Pelmar::detail {

std::vector<std::pair<size_t, const engine::types::ClassInfo*>> matchClasses(std::string_view prefix,
                                                                             const std::vector<std::string>& names,
                                                                             std::string_view module) {
  // Registered names leave anonymous namespaces out; so does the prefix, however it was spelt.
  const std::string portablePrefix = engine::portableName(prefix);
  // The view now points into the local string, so that string must stay alive and unchanged for
  // the whole search.
  prefix = portablePrefix;
  std::vector<std::pair<size_t, const engine::types::ClassInfo*>> out;
  for (const engine::types::ClassInfo* info : engine::types::classes(module)) {
    const std::string_view full = info->qualifiedName;
    // A class named exactly like the prefix is skipped because no value name would remain. An
    // empty prefix lets every named class through, with its full name as the remainder.
    if (full.size() <= prefix.size() || full.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = full.substr(prefix.size());
    // The whole remainder must equal a name: with prefix "Mode" and names Walk, Jump, class
    // "ModeJump" leaves "Jump" and gives index 1, while "ModeJumpHigh" matches nothing. If a name
    // occurs twice, the first index wins.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == rest) {
        out.emplace_back(i, info);
        break;
      }
  }
  return out;
}

std::string gameModule() { return CommonPelmar::LoadCheck().name; }

// The change code calls this before it stores the new value, so `from` is still the state being
// left.
std::string changeText(std::string_view from, std::string_view to) {
  std::string text = "Change type from \"";
  text += "<color=#00FFFF>";
  text += from;
  text += "</color>";
  text += "\" to \"";
  text += "<color=#00FF00>";
  text += to;
  text += "</color>";
  text += "\" .";
  return text;
}

void missingState(std::string_view enumName, std::string_view value, std::string_view prefix) {
  throw std::out_of_range("no state for " + std::string(enumName) + "::" + std::string(value) +
                          " as the initial state: no class named \"" + std::string(prefix) + std::string(value) +
                          "\" is registered (CRANKSET_REGISTER_STATE), or set the host's prefixName or autoName");
}

// Callers pass whether the name list is non-empty, so an enumeration registered without names is
// refused too.
void requireEnum(bool registered, std::string_view enumName) {
  if (!registered)
    throw std::invalid_argument("enumeration " + std::string(enumName) + " is not registered (CRANKSET_REGISTER_ENUM)");
}

void cannotMake(const engine::types::ClassInfo& info) {
  throw std::runtime_error("cannot create an instance of " + info.qualifiedName +
                           ": it is abstract or has no parameterless constructor");
}

void notAState(const engine::types::ClassInfo& info, std::string_view stateType) {
  throw InvalidCastException("Unable to cast object of type '" + info.qualifiedName + "' to type '" +
                             std::string(stateType) + "'");
}

}  // namespace Pelmar::detail

namespace Pelmar {

void SingleStateMachineBehaviour::onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo,
                                               int layerIndex) {
  // Hashed before the check below, which reads this field; a clipName changed since the last
  // notification thus counts at once.
  _animatorIndex = static_cast<int>(engine::nameHash(clipName));
  engine::StateBehaviour::onStateEnter(animator, stateInfo, layerIndex);
  if (Valid(animator, stateInfo, layerIndex) && !OnStateEnterEvent.empty())
    OnStateEnterEvent.raise(static_cast<int>(stateInfo.shortNameHash), clipName);
}

void SingleStateMachineBehaviour::onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo,
                                              int layerIndex) {
  // The name is read afresh here, so if clipName changed while the state ran, its exit is judged
  // by the new name and may go unreported although its entry was reported.
  _animatorIndex = static_cast<int>(engine::nameHash(clipName));
  engine::StateBehaviour::onStateExit(animator, stateInfo, layerIndex);
  if (Valid(animator, stateInfo, layerIndex) && !OnStateExitEvent.empty())
    OnStateExitEvent.raise(static_cast<int>(stateInfo.shortNameHash), clipName);
}

// Layer and animator play no part: a state with this short name matches on any layer.
bool SingleStateMachineBehaviour::Valid(engine::Animator&, const engine::AnimatorStateInfo& stateInfo, int) const {
  return _animatorIndex == static_cast<int>(stateInfo.shortNameHash);
}

// Callers get the shared table itself, so a name added through it is reported by every listener.
std::unordered_map<int, std::string>& StateMachineBehaviorListener::States() {
  static std::unordered_map<int, std::string> states;  // made empty at first use
  return states;
}

StateMachineBehaviorListener::StateMachineBehaviorListener() : clipName("Idle") {
  for (const char* name : {"Idle", "Bash", "Punching", "Dead", "Dying backwards"}) AddState(name);
}

// Writing by key makes repeated construction harmless: the same five entries are overwritten, not
// added again.
void StateMachineBehaviorListener::AddState(const std::string& stateName) {
  States()[static_cast<int>(engine::nameHash(stateName))] = stateName;
}

void StateMachineBehaviorListener::onStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo,
                                                int layerIndex) {
  engine::StateBehaviour::onStateEnter(animator, stateInfo, layerIndex);
  // The check must come first, since at() throws for a hash not in the table. Handlers receive a
  // reference to the stored name, so they must not erase that entry while they use it.
  if (Valid(animator, stateInfo, layerIndex) && !OnStateEnterEvent.empty())
    OnStateEnterEvent.raise(static_cast<int>(stateInfo.shortNameHash),
                            States().at(static_cast<int>(stateInfo.shortNameHash)));
}

void StateMachineBehaviorListener::onStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& stateInfo,
                                               int layerIndex) {
  engine::StateBehaviour::onStateExit(animator, stateInfo, layerIndex);
  if (Valid(animator, stateInfo, layerIndex) && !OnStateExitEvent.empty())
    OnStateExitEvent.raise(static_cast<int>(stateInfo.shortNameHash),
                           States().at(static_cast<int>(stateInfo.shortNameHash)));
}

bool StateMachineBehaviorListener::Valid(engine::Animator&, const engine::AnimatorStateInfo& stateInfo, int) const {
  return States().count(static_cast<int>(stateInfo.shortNameHash)) != 0;
}

}  // namespace Pelmar
