#pragma once
// EventManager in graphs: EventManagerTrigger forwards some of EventManager's events to the
// visual-scripting bus under fixed hook names, event units start graph flows on those hooks, and
// action units raise EventManager's events from a graph. All units are in the category "Pelmar".
//
// Hook names the trigger forwards (value passed):
//   GameType "EventManagerGameType" (b), GameWinOrFail "EventManagerGameWinOrFail" (b),
//   GamePause "EventManagerGamePause" (b), PlayerDeath "EventManagerPlayerDeath" (b),
//   GameNext "EventManagerGameNext" (true), GameLevelUp "EventManagerGameLevelUp" (true),
//   SceneChange(name, b) "EventManagerSceneChange" + name (b).
// Nothing triggers "UnitLevelString", "UnitMoneyString" or "UnitTransform": game code or graphs
// raise them on the bus with a text or a transform.
//
// Include this header in the program that loads graphs naming these units (it registers them).
// Costs: a forwarded raise is one bus trigger (SceneChange builds its hook name, one string).
#include <string>

#include "engine/vscript/vscript.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar {

/// Forwards EventManager's events to the bus. Its first-frame step adds the forwarding
/// listeners, created once per process, to the events; a later trigger (in a later scene) adds
/// the same listeners again, so each forwarded raise then reaches the bus once per trigger that
/// ran. The listeners are never removed.
class EventManagerTrigger : public Singleton<EventManagerTrigger> {
 protected:
  void onStart() override;
};

/// The hook names nothing in the toolkit triggers.
struct EvtNames {
  static inline const std::string UnitLevelString = "UnitLevelString";
  static inline const std::string UnitMoneyString = "UnitMoneyString";
  static inline const std::string UnitTransform = "UnitTransform";
};

enum class EvtStringType { Level = 0, Money = 1 };

/// "EventManager Bool Trigger": raises the bool event of `type` (GameNext and GameLevelUp take
/// no value and do not read "myValue"), then continues at "outputTrigger".
class EventManagerBoolUnits : public engine::vscript::ActionUnit {
 public:
  enum class EventManagerType {
    GameType = 0,
    GameNext = 1,
    GamePause = 2,
    GameLevelUp = 3,
    GameWinOrFail = 4,
    PlayerDeath = 5
  };
  EventManagerType type = EventManagerType::GameType;
  engine::vscript::ControlIn inputTrigger;
  engine::vscript::ControlOut outputTrigger;
  engine::vscript::ValueIn myValue;
  void declare(engine::vscript::Declare& d) override;

 protected:
  engine::vscript::ControlOut run(engine::vscript::Flow& flow, engine::vscript::ControlIn in) override;
};

/// "Event Manager Unit Bool": listens to "EventManager" + the name of `type`.
class EventMangerUnitBool : public engine::vscript::EventUnit {
 public:
  EventManagerBoolUnits::EventManagerType type = EventManagerBoolUnits::EventManagerType::GameType;
  void declare(engine::vscript::Declare& d) override;
  engine::vscript::Hook hook() const override;
};

/// "Event Manager SceneChange": listens to "EventManagerSceneChange" + `type`.
class EventMangerUnitSceneChange : public engine::vscript::EventUnit {
 public:
  std::string type;
  void declare(engine::vscript::Declare& d) override;
  engine::vscript::Hook hook() const override;
};

/// "EvtUnitString": listens to "UnitLevelString" (Level), "UnitMoneyString" (Money) or, for any
/// other value, "Test".
class EvtUnitString : public engine::vscript::EventUnit {
 public:
  EvtStringType type = EvtStringType::Level;
  void declare(engine::vscript::Declare& d) override;
  engine::vscript::Hook hook() const override;
};

/// "EvtUnitTransform": listens to "UnitTransform".
class EvtUnitTransform : public engine::vscript::EventUnit {
 public:
  void declare(engine::vscript::Declare& d) override;
  engine::vscript::Hook hook() const override;
};

/// "EventManager SceneChange Trigger": raises SceneChange(`type`, "myValue").
class EventManagerSceneChangeTrigger : public engine::vscript::ActionUnit {
 public:
  std::string type;
  engine::vscript::ControlIn inputTrigger;
  engine::vscript::ControlOut outputTrigger;
  engine::vscript::ValueIn myValue;
  void declare(engine::vscript::Declare& d) override;

 protected:
  engine::vscript::ControlOut run(engine::vscript::Flow& flow, engine::vscript::ControlIn in) override;
};

/// "EventManagerTransformUnits": raises EnemyDeath, EnemyInfo or PlayerInfo with "myValue".
class EventManagerTransformUnits : public engine::vscript::ActionUnit {
 public:
  enum class EventManagerType { EnemyDeath = 0, EnemyInfo = 1, PlayerInfo = 2 };
  EventManagerType type = EventManagerType::EnemyDeath;
  engine::vscript::ControlIn inputTrigger;
  engine::vscript::ControlOut outputTrigger;
  engine::vscript::ValueIn myValue;
  void declare(engine::vscript::Declare& d) override;

 protected:
  engine::vscript::ControlOut run(engine::vscript::Flow& flow, engine::vscript::ControlIn in) override;
};

CRANKSET_REGISTER_ENUM(EvtStringType, Level, Money);
CRANKSET_REGISTER_ENUM(EventManagerBoolUnits::EventManagerType, GameType, GameNext, GamePause, GameLevelUp,
                       GameWinOrFail, PlayerDeath);
CRANKSET_REGISTER_ENUM(EventManagerTransformUnits::EventManagerType, EnemyDeath, EnemyInfo, PlayerInfo);
CRANKSET_REGISTER_CLASS(EventManagerTrigger, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EventMangerUnitBool, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EventMangerUnitSceneChange, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EvtUnitString, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EvtUnitTransform, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EventManagerBoolUnits, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EventManagerSceneChangeTrigger, "com.pelmar.tools");
CRANKSET_REGISTER_UNIT(EventManagerTransformUnits, "com.pelmar.tools");

}  // namespace Pelmar
