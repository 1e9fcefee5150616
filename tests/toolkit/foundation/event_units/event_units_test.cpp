/*
 * Checks the graph units that link the static EventManager events with the named hooks on the bus,
 * in both directions. Event units listen to a hook whose name is built from their settings, action
 * units raise an EventManager event, and EventManagerTrigger forwards raised events to the hooks.
 * Forwarding begins with a trigger's first frame and outlives the trigger, so tests that count
 * forwarded calls depend on how many triggers ran before in the process.
 */
#include "toolkit/foundation/event_units/event_units.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"

using namespace engine;
using namespace engine::vscript;
using namespace Pelmar;

namespace {

constexpr double kFrame = 1.0 / 60;

// Parses the graph and attaches it to the object. A bad document fails the test but still returns
// a component, without a graph, so callers can use the pointer.
GraphComponent* run(GameObject* o, const std::string& text) {
  Graph::LoadResult r = Graph::parse(text, "test.json");
  EXPECT_TRUE(r) << r.error();
  auto* g = o->add<GraphComponent>();
  if (r) {
    EXPECT_TRUE(g->setGraph(*r));
  }
  return g;
}

struct Declared {
  const char* type;
  const char* title;
  UnitKind kind;
  std::vector<std::string> settings;
  std::vector<std::string> ports;  // control ins, control outs, value ins, value outs
};

TEST(EventUnits, DeclareTheirTitlesCategoriesAndPorts) {
  const Declared table[] = {
      {"EventMangerUnitBool", "Event Manager Unit Bool", UnitKind::Event, {"type"}, {"trigger", "result"}},
      {"EventMangerUnitSceneChange", "Event Manager SceneChange", UnitKind::Event, {"type"}, {"trigger", "result"}},
      {"EvtUnitString", "EvtUnitString", UnitKind::Event, {"type"}, {"trigger", "result"}},
      {"EvtUnitTransform", "EvtUnitTransform", UnitKind::Event, {}, {"trigger", "result"}},
      {"EventManagerBoolUnits",
       "EventManager Bool Trigger",
       UnitKind::Action,
       {"type"},
       {"inputTrigger", "outputTrigger", "myValue"}},
      {"EventManagerSceneChangeTrigger",
       "EventManager SceneChange Trigger",
       UnitKind::Action,
       {"type"},
       {"inputTrigger", "outputTrigger", "myValue"}},
      {"EventManagerTransformUnits",
       "EventManagerTransformUnits",
       UnitKind::Action,
       {"type"},
       {"inputTrigger", "outputTrigger", "myValue"}},
  };
  for (const Declared& d : table) {
    auto layout = UnitFactory::describe(d.type);
    ASSERT_TRUE(layout) << d.type;
    EXPECT_EQ(layout->title, d.title);
    EXPECT_EQ(layout->category, "Pelmar");
    EXPECT_EQ(layout->kind, d.kind) << d.type;
    std::vector<std::string> settings, ports;
    for (auto& s : layout->settings) settings.push_back(s.name);
    // Joins the four port lists in the order the table uses; a row such as inputTrigger,
    // outputTrigger, myValue reads as control in, control out, value in.
    for (auto* list : {&layout->controlIns, &layout->controlOuts, &layout->valueIns, &layout->valueOuts})
      for (auto& p : *list) ports.push_back(p.name);
    EXPECT_EQ(settings, d.settings) << d.type;
    EXPECT_EQ(ports, d.ports) << d.type;
  }
  auto boolTrigger = *UnitFactory::describe("EventManagerBoolUnits");
  EXPECT_TRUE(boolTrigger.controlIns[0].hiddenLabel);
  EXPECT_TRUE(boolTrigger.controlOuts[0].hiddenLabel);
  EXPECT_EQ(boolTrigger.valueIns[0].defaultValue, Value(true));
  EXPECT_EQ(UnitFactory::describe("EventManagerTransformUnits")->valueIns[0].type, Type::Transform);
  EXPECT_TRUE(UnitFactory::describe("EventManagerTransformUnits")->valueIns[0].defaultValue.isNone());
  // The order is compared as well as the names.
  EXPECT_EQ(
      boolTrigger.settings[0].enumNames,
      (std::vector<std::string>{"GameType", "GameNext", "GamePause", "GameLevelUp", "GameWinOrFail", "PlayerDeath"}));
  EXPECT_EQ(EvtNames::UnitLevelString, "UnitLevelString");
  EXPECT_EQ(EvtNames::UnitMoneyString, "UnitMoneyString");
  EXPECT_EQ(EvtNames::UnitTransform, "UnitTransform");
}

TEST(EventUnits, HookNamesFollowTheirSettings) {
  const std::pair<const char*, const char*> table[] = {
      {R"({"type": "EventMangerUnitBool", "settings": {"type": "GamePause"}})", "EventManagerGamePause"},
      {R"({"type": "EventMangerUnitBool", "settings": {"type": "PlayerDeath"}})", "EventManagerPlayerDeath"},
      {R"({"type": "EventMangerUnitSceneChange", "settings": {"type": "Menu"}})", "EventManagerSceneChangeMenu"},
      {R"({"type": "EvtUnitString", "settings": {"type": "Level"}})", "UnitLevelString"},
      {R"({"type": "EvtUnitString", "settings": {"type": "Money"}})", "UnitMoneyString"},
      {R"({"type": "EvtUnitString", "settings": {"type": 7}})", "Test"},  // outside the table
      {R"({"type": "EvtUnitTransform"})", "UnitTransform"},
  };
  Runtime rt;
  for (auto [unit, hook] : table) {
    // Splices an id into the unit's text: unit + 1 skips the opening brace, so {"type":
    // "EvtUnitTransform"} becomes {"id": "e", "type": "EvtUnitTransform"}.
    const std::string doc = std::string(R"({"version": 1, "units": [)") + "{\"id\": \"e\", " + (unit + 1) + "]}";
    auto* g = run(GameObject::create("a"), doc);
    // The unit listens as soon as its graph is set, with no frame run in between.
    EXPECT_EQ(bus::listenerCount(hook), 1u) << unit;
    // Destroying the object must take its listener off the hook at once; otherwise the second row
    // of a repeated hook would count 2.
    destroyImmediate(g->gameObject());
    EXPECT_EQ(bus::listenerCount(hook), 0u) << unit;
  }
}

// The forwarding listeners stay for the whole process, so everything that depends on how many
// triggers ran is in this one test.
TEST(EventManagerTrigger, ForwardsToTheHooksOncePerTriggerThatRan) {
  Runtime rt;
  std::vector<std::string> heard;
  // Declared after heard, so the callbacks, which hold a reference to that list, are destroyed
  // before it.
  std::vector<std::unique_ptr<HookCallback>> ears;
  for (const char* hook :
       {"EventManagerGameType", "EventManagerGameWinOrFail", "EventManagerGamePause", "EventManagerPlayerDeath",
        "EventManagerGameNext", "EventManagerGameLevelUp", "EventManagerSceneChangeMenu", "EventManagerSceneChange"})
    ears.push_back(std::make_unique<HookCallback>(
        hook, [&heard, hook](const Value& v) { heard.push_back(std::string(hook) + "=" + v.toText()); }));
  // The order of these raises is the order expected in the list below.
  auto raiseAll = [] {
    EventManager::GameType.raise(true);
    EventManager::GameWinOrFail.raise(false);
    EventManager::GamePause.raise(true);
    EventManager::PlayerDeath.raise(false);
    EventManager::GameNext.raise();
    EventManager::GameLevelUp.raise();
    EventManager::SceneChange.raise("Menu", false);
  };
  raiseAll();
  EXPECT_TRUE(heard.empty());  // nothing forwards before a trigger's first frame

  auto* first = GameObject::create("Trigger");
  first->add<EventManagerTrigger>();
  // The first frame is what installs the forwarding; adding the component is not enough.
  rt.frame(kFrame);
  raiseAll();
  // Seven entries from eight ears: a scene change goes to the hook with the scene's name appended,
  // and the bare EventManagerSceneChange hook hears nothing. Events raised without a value arrive
  // as true.
  const std::vector<std::string> once = {"EventManagerGameType=true",        "EventManagerGameWinOrFail=false",
                                         "EventManagerGamePause=true",       "EventManagerPlayerDeath=false",
                                         "EventManagerGameNext=true",        "EventManagerGameLevelUp=true",
                                         "EventManagerSceneChangeMenu=false"};
  EXPECT_EQ(heard, once);

  // A graph unit of the scene-change hook hears only its own name's changes, with the value.
  auto* g = run(GameObject::create("g"), R"({"version": 1,
    "variables": [{"name": "menu", "type": "Int", "value": 0}, {"name": "last", "type": "Bool", "value": true}],
    "units": [{"id": "e", "type": "EventMangerUnitSceneChange", "settings": {"type": "Menu"}},
              {"id": "add", "type": "AddToVariable", "settings": {"name": "menu"}},
              {"id": "set", "type": "SetVariable", "settings": {"name": "last"}}],
    "controls": [["e.trigger", "add.enter"], ["add.exit", "set.enter"]], "values": [["e.result", "set.value"]]})");
  // Only this raise matches, as names are compared whole and with their case. The counter
  // therefore goes from 0 to 1, and last, which starts as true, turns false only if the raised
  // value travels through the graph.
  EventManager::SceneChange.raise("Menu", false);
  EventManager::SceneChange.raise("MenuX", true);
  EventManager::SceneChange.raise("menu", true);
  EXPECT_EQ(g->variable("menu"), Value(1));
  EXPECT_EQ(g->variable("last"), Value(false));

  // A trigger in a later scene adds the same listeners again: each raise reaches the bus twice.
  destroyImmediate(first);
  GameObject::create("Trigger2")->add<EventManagerTrigger>();
  rt.frame(kFrame);
  // The scene changes raised for the graph also reached the ears, so the list is emptied before
  // counting.
  heard.clear();
  EventManager::GameNext.raise();
  EXPECT_EQ(heard, (std::vector<std::string>{"EventManagerGameNext=true", "EventManagerGameNext=true"}));
}

TEST(EventUnits, ActionUnitsRaiseEventManagersEvents) {
  Runtime rt;
  int next = 0;
  std::vector<bool> types;
  std::vector<std::string> scenes;
  std::vector<Transform*> enemies;
  // The handles are kept because these events are static and outlive the test, while the handlers
  // capture its local variables by reference.
  auto h1 = EventManager::GameNext.add([&] { ++next; });
  auto h2 = EventManager::GameType.add([&](bool b) { types.push_back(b); });
  auto h3 = EventManager::SceneChange.add([&](const std::string& s, bool b) { scenes.push_back(s + (b ? "+" : "-")); });
  auto h4 = EventManager::EnemyInfo.add([&](Transform* t) { enemies.push_back(t); });
  auto* o = GameObject::create("Enemy");
  // The units form one chain from OnStart, so a unit that failed to pass control on would silence
  // those after it. The unit "type" has no setting and falls back to GameType. The unit "odd" has
  // a setting outside the table, raises nothing that is heard here and still lets "scene" run.
  run(o, R"({"version": 1, "units": [{"id": "s", "type": "OnStart"},
    {"id": "next", "type": "EventManagerBoolUnits", "settings": {"type": "GameNext"}, "inputs": {"myValue": false}},
    {"id": "type", "type": "EventManagerBoolUnits", "inputs": {"myValue": false}},
    {"id": "odd", "type": "EventManagerBoolUnits", "settings": {"type": 9}},
    {"id": "scene", "type": "EventManagerSceneChangeTrigger", "settings": {"type": "Shop"}},
    {"id": "enemy", "type": "EventManagerTransformUnits", "settings": {"type": "EnemyInfo"}, "inputs": {"myValue": "self"}}],
    "controls": [["s.trigger", "next.inputTrigger"], ["next.outputTrigger", "type.inputTrigger"],
                 ["type.outputTrigger", "odd.inputTrigger"], ["odd.outputTrigger", "scene.inputTrigger"],
                 ["scene.outputTrigger", "enemy.inputTrigger"]]})");
  rt.frame(kFrame);
  EXPECT_EQ(next, 1);  // GameNext whatever "myValue" holds
  EXPECT_EQ(types, std::vector<bool>{false});
  // The plus sign stands for true, which is the value used when "myValue" has no input.
  EXPECT_EQ(scenes, std::vector<std::string>{"Shop+"});
  // The input "self" resolves to the transform of the object that carries the graph.
  EXPECT_EQ(enemies, std::vector<Transform*>{o->transform()});
  // Without these removals a later raise in the same process would call handlers whose captured
  // variables are gone.
  EventManager::GameNext.remove(h1);
  EventManager::GameType.remove(h2);
  EventManager::SceneChange.remove(h3);
  EventManager::EnemyInfo.remove(h4);
}

}  // namespace
