/*
 * Connects EventManager's typed events with visual-scripting graphs in both directions. At start
 * the trigger registers seven free functions, and each passes its event on to the bus under a text
 * hook name. Event units build the same text in hook(), so the two sides meet only through equal
 * strings. Action units go the other way: run() raises an EventManager event, whose listeners, the
 * forwarders among them, finish before the flow continues at "outputTrigger".
 */
#include "toolkit/foundation/event_units/event_units.h"

#include "engine/core/transform.h"

namespace Pelmar {

using namespace engine::vscript;

namespace {

// The forwarding listeners, one of each per process (free functions: adding one again makes the
// same listener run twice).
void forwardGameType(bool b) { bus::trigger("EventManagerGameType", b); }
// The text after "EventManager" has to equal the enumerator's declared name, because
// EventMangerUnitBool::hook() builds its name from that. Renaming one side alone still compiles,
// but the graph no longer hears the event.
void forwardGameWinOrFail(bool b) { bus::trigger("EventManagerGameWinOrFail", b); }
void forwardGamePause(bool b) { bus::trigger("EventManagerGamePause", b); }
void forwardPlayerDeath(bool b) { bus::trigger("EventManagerPlayerDeath", b); }
// The event carries no value, so a constant true stands in for it; the listening unit declares a
// Bool "result" for every event type.
void forwardGameNext() { bus::trigger("EventManagerGameNext", true); }
void forwardGameLevelUp() { bus::trigger("EventManagerGameLevelUp", true); }
// The scene name becomes part of the hook: raising with "Shop" triggers
// "EventManagerSceneChangeShop", which a unit whose `type` is "Shop" listens to. The flag travels
// as the value.
void forwardSceneChange(const std::string& name, bool b) { bus::trigger("EventManagerSceneChange" + name, b); }

// An enumeration value's declared name, or its number for a value outside the table.
template <class E>
std::string nameOf(E value) {
  // An empty name means the value is not registered. A stored 9, for example, gives "9" and so the
  // hook "EventManager9", which no forwarder here triggers.
  const std::string_view name = engine::types::enumName(value);
  return name.empty() ? std::to_string(static_cast<long long>(value)) : std::string(name);
}

}  // namespace

void EventManagerTrigger::onStart() {
  if (Instance() != this) return;  // a second trigger in the scene is on its way out
  EventManager::GameType.add(&forwardGameType);
  EventManager::GameWinOrFail.add(&forwardGameWinOrFail);
  EventManager::GamePause.add(&forwardGamePause);
  EventManager::PlayerDeath.add(&forwardPlayerDeath);
  EventManager::GameNext.add(&forwardGameNext);
  EventManager::GameLevelUp.add(&forwardGameLevelUp);
  EventManager::SceneChange.add(&forwardSceneChange);
}

// ---------------------------------------------------------------------------------------------
// Event units

void EventMangerUnitBool::declare(Declare& d) {
  d.title("Event Manager Unit Bool").category("Pelmar");
  d.setting("type", type);
  // `result` is inherited from EventUnit, which is why the unit classes here assign it without
  // declaring it.
  result = d.valueOut("result", Type::Bool);
}
// With `type` GamePause this gives "EventManagerGamePause", the name forwardGamePause triggers.
// The name follows `type` as it stands at the time of the call.
Hook EventMangerUnitBool::hook() const { return {HookScope::Bus, "EventManager" + nameOf(type)}; }

void EventMangerUnitSceneChange::declare(Declare& d) {
  d.title("Event Manager SceneChange").category("Pelmar");
  d.setting("type", type);
  result = d.valueOut("result", Type::Bool);
}
Hook EventMangerUnitSceneChange::hook() const { return {HookScope::Bus, "EventManagerSceneChange" + type}; }

void EvtUnitString::declare(Declare& d) {
  d.title("EvtUnitString").category("Pelmar");
  d.setting("type", type);
  result = d.valueOut("result", Type::String);
}
Hook EvtUnitString::hook() const {
  switch (type) {
    case EvtStringType::Level:
      return {HookScope::Bus, EvtNames::UnitLevelString};
    case EvtStringType::Money:
      return {HookScope::Bus, EvtNames::UnitMoneyString};
  }
  // Reached only by a value that is neither enumerator. Without a default case, a compiler that
  // checks switches can point out an enumerator added later.
  return {HookScope::Bus, "Test"};
}

void EvtUnitTransform::declare(Declare& d) {
  d.title("EvtUnitTransform").category("Pelmar");
  result = d.valueOut("result", Type::Transform);
}
Hook EvtUnitTransform::hook() const { return {HookScope::Bus, EvtNames::UnitTransform}; }

// ---------------------------------------------------------------------------------------------
// Action units

namespace {
// Fills the caller's port members by reference, so the three action units share the same port
// names.
void declareTriggerPorts(Declare& d, ControlIn& in, ControlOut& out) {
  in = d.controlIn("inputTrigger", true);
  out = d.controlOut("outputTrigger", true);
}
}  // namespace

void EventManagerBoolUnits::declare(Declare& d) {
  d.title("EventManager Bool Trigger").category("Pelmar");
  d.setting("type", type);
  declareTriggerPorts(d, inputTrigger, outputTrigger);
  myValue = d.valueIn("myValue", Type::Bool, true);
}

// The incoming port is left unnamed because the unit has a single control input. A `type` outside
// the enumeration raises nothing, and the flow still continues.
ControlOut EventManagerBoolUnits::run(Flow& flow, ControlIn) {
  switch (type) {
    case EventManagerType::GameType:
      EventManager::GameType.raise(flow.readBool(*this, myValue));
      break;
    case EventManagerType::GamePause:
      EventManager::GamePause.raise(flow.readBool(*this, myValue));
      break;
    case EventManagerType::GameWinOrFail:
      EventManager::GameWinOrFail.raise(flow.readBool(*this, myValue));
      break;
    case EventManagerType::PlayerDeath:
      EventManager::PlayerDeath.raise(flow.readBool(*this, myValue));
      break;
    // This case and the next skip readBool, so whatever is wired to "myValue" is not read for
    // them.
    case EventManagerType::GameNext:
      EventManager::GameNext.raise();
      break;
    case EventManagerType::GameLevelUp:
      EventManager::GameLevelUp.raise();
      break;
  }
  return outputTrigger;
}

void EventManagerSceneChangeTrigger::declare(Declare& d) {
  d.title("EventManager SceneChange Trigger").category("Pelmar");
  d.setting("type", type);
  declareTriggerPorts(d, inputTrigger, outputTrigger);
  myValue = d.valueIn("myValue", Type::Bool, true);
}

ControlOut EventManagerSceneChangeTrigger::run(Flow& flow, ControlIn) {
  // `type` is both the scene name given to C++ listeners and the suffix forwardSceneChange
  // appends, so an event unit with the same text is addressed.
  EventManager::SceneChange.raise(type, flow.readBool(*this, myValue));
  return outputTrigger;
}

void EventManagerTransformUnits::declare(Declare& d) {
  d.title("EventManagerTransformUnits").category("Pelmar");
  d.setting("type", type);
  declareTriggerPorts(d, inputTrigger, outputTrigger);
  myValue = d.valueIn("myValue", Type::Transform);
}

ControlOut EventManagerTransformUnits::run(Flow& flow, ControlIn) {
  // An unset "myValue" raises the event with no transform, as an empty field would.
  auto transform = [&]() -> engine::Transform* {
    // The port is tested for an object before it is read as a transform. The lambda runs only
    // inside a matching case, so an unknown `type` reads nothing.
    return flow.read(*this, myValue).asObject() ? flow.readTransform(*this, myValue) : nullptr;
  };
  switch (type) {
    case EventManagerType::EnemyDeath:
      EventManager::EnemyDeath.raise(transform());
      break;
    case EventManagerType::EnemyInfo:
      EventManager::EnemyInfo.raise(transform());
      break;
    case EventManagerType::PlayerInfo:
      EventManager::PlayerInfo.raise(transform());
      break;
  }
  return outputTrigger;
}

}  // namespace Pelmar
