// Running graphs: flows, waits, the bus, custom events, errors at run time and lifetimes.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/vscript/vscript.h"

using namespace engine;
using namespace engine::vscript;

namespace {

constexpr double kFrame = 1.0 / 60;

// Parses a document that the test expects to be valid. A failure is recorded with the parser's
// message and gives null, because the result holds no graph to dereference then.
std::shared_ptr<const Graph> load(const std::string& text) {
  Graph::LoadResult r = Graph::parse(text, "test.json");
  EXPECT_TRUE(r) << r.error();
  return r ? *r : nullptr;
}

// Attaches a graph to an object and returns the component, which goes away with that object. Event
// units listen to the bus from here on, while OnStart waits for the first frame.
GraphComponent* run(GameObject* o, const std::string& text) {
  auto* g = o->add<GraphComponent>();
  EXPECT_TRUE(g->setGraph(load(text)));
  return g;
}

TEST(Flows, StartLoopAndBranchWriteVariables) {
  Runtime rt;
  // The loop adds 1, 2 and 3.5 to sum, then leaves through exit to the branch. The branch pulls
  // its condition through cmp and the variable read only when it is entered, so it sees 6.5 > 6. A
  // condition worked out before the loop would compare 0 with 6 and leave big false.
  auto* g = run(GameObject::create("a"), R"({"version": 1,
    "variables": [{"name": "sum", "type": "Float", "value": 0}, {"name": "big", "type": "Bool", "value": false}],
    "units": [
      {"id": "start", "type": "OnStart"},
      {"id": "each", "type": "ForEach", "inputs": {"list": [1, 2, 3.5]}},
      {"id": "add", "type": "AddToVariable", "settings": {"name": "sum"}},
      {"id": "sum", "type": "GetVariable", "settings": {"name": "sum"}},
      {"id": "cmp", "type": "Compare", "settings": {"op": "Greater"}, "inputs": {"b": 6}},
      {"id": "if", "type": "Branch"},
      {"id": "yes", "type": "SetVariable", "settings": {"name": "big"}, "inputs": {"value": true}}],
    "controls": [["start.trigger", "each.enter"], ["each.body", "add.enter"], ["each.exit", "if.enter"],
                 ["if.true", "yes.enter"]],
    "values": [["each.item", "add.amount"], ["sum.value", "cmp.a"], ["cmp.result", "if.condition"]]})");
  EXPECT_EQ(g->variable("sum"), Value(0.0f));  // nothing runs before the first frame
  rt.frame(kFrame);
  EXPECT_EQ(g->variable("sum"), Value(6.5f));
  EXPECT_EQ(g->variable("big"), Value(true));
  // One entry for each list item, which shows that the body ran three times and not once with a
  // total.
  EXPECT_EQ(g->instance()->unit("add")->entries(), 3u);
}

TEST(Flows, WaitSecondsPausesThenContinues) {
  Runtime rt;
  auto* g = run(GameObject::create("a"), R"({"version": 1,
    "variables": [{"name": "done", "type": "Bool", "value": false}],
    "units": [{"id": "start", "type": "OnStart"}, {"id": "wait", "type": "WaitSeconds", "inputs": {"seconds": 0.5}},
              {"id": "set", "type": "SetVariable", "settings": {"name": "done"}, "inputs": {"value": true}}],
    "controls": [["start.trigger", "wait.enter"], ["wait.exit", "set.enter"]]})");
  // 25 frames are about 0.42 s, short of the 0.5 s wait, and the 10 more below bring it to about
  // 0.58 s. The margin on both sides keeps rounding of the frame time, or a wait that starts
  // within the first frame, from deciding the result.
  for (int i = 0; i < 25; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("done"), Value(false));
  for (int i = 0; i < 10; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("done"), Value(true));
}

// Counts the raises of Ping in n and keeps the latest value in last, which has type Any because
// the test sends both text and numbers. The amount of add is left unset, so each raise counts as
// 1.
constexpr const char* kCountOnHook = R"({"version": 1,
    "variables": [{"name": "n", "type": "Int", "value": 0}, {"name": "last", "type": "Any"}],
    "units": [{"id": "hook", "type": "OnHook", "settings": {"name": "Ping"}},
              {"id": "add", "type": "AddToVariable", "settings": {"name": "n"}},
              {"id": "keep", "type": "SetVariable", "settings": {"name": "last"}}],
    "controls": [["hook.trigger", "add.enter"], ["add.exit", "keep.enter"]],
    "values": [["hook.result", "keep.value"]]})";

TEST(Bus, TriggerStartsEveryEnabledListenerWithTheValue) {
  Runtime rt;
  auto* a = run(GameObject::create("a"), kCountOnHook);
  auto* b = run(GameObject::create("b"), kCountOnHook);
  std::vector<std::string> heard;
  // Declared after heard, so it is destroyed before the vector its lambda writes to.
  HookCallback cpp("Ping", [&](const Value& v) { heard.push_back(v.toText()); });
  // No frame runs anywhere in this test: the listeners' flows finish inside the trigger call, so
  // the variables can be checked right after it.
  bus::trigger("Ping", "hello");
  EXPECT_EQ(a->variable("n"), Value(1));
  EXPECT_EQ(b->variable("last"), Value("hello"));
  EXPECT_EQ(heard, std::vector<std::string>{"hello"});

  b->setEnabled(false);  // disabled: its event units stop listening
  bus::trigger("Ping", 2);
  EXPECT_EQ(a->variable("n"), Value(2));
  EXPECT_EQ(b->variable("n"), Value(1));
  b->setEnabled(true);
  bus::trigger("Ping", 3);
  // The count is 2 and not 3: the raise sent while b was disabled is lost, not kept for later.
  EXPECT_EQ(b->variable("n"), Value(2));
  // The graph must leave the bus at once, without waiting for a frame. The pointer a dangles after
  // this line and must not be used again.
  destroyImmediate(a->gameObject());
  EXPECT_EQ(bus::listenerCount("Ping"), 2u);  // b and the callback
}

TEST(CustomEvents, ReachOnlyTheirObjectWithArguments) {
  Runtime rt;
  const char* doc = R"({"version": 1,
    "variables": [{"name": "shown", "type": "String", "value": ""}],
    "units": [{"id": "show", "type": "CustomEvent", "settings": {"name": "ShowUI"}},
              {"id": "set", "type": "SetVariable", "settings": {"name": "shown"}}],
    "controls": [["show.trigger", "set.enter"]], "values": [["show.arg0", "set.value"]]})";
  auto* a = run(GameObject::create("a"), doc);
  auto* b = run(GameObject::create("b"), doc);
  // Both objects run the same document, so b staying empty shows that the event is addressed by
  // object. The HideUI raise that follows goes to the right object under another name and must not
  // overwrite the text.
  bus::triggerCustom(a->gameObject(), "ShowUI", {Value("UIMap")});
  bus::triggerCustom(a->gameObject(), "HideUI", {Value("Other")});
  EXPECT_EQ(a->variable("shown"), Value("UIMap"));
  EXPECT_EQ(b->variable("shown"), Value(""));
  std::vector<Value> args;
  // The span only refers to the arguments, so the callback copies them into a vector that outlives
  // the call.
  HookCallback listener(b->gameObject(), "HideUI", [&](std::span<const Value> s) { args.assign(s.begin(), s.end()); });
  bus::triggerCustom(b->gameObject(), "HideUI", {Value("UIMap"), Value(2)});
  // The extra parentheses stop the macro from taking the comma inside the braces as an argument
  // separator.
  EXPECT_EQ(args, (std::vector<Value>{"UIMap", 2}));
}

TEST(Flows, AFailingUnitEndsItsFlowAndOthersGoOn) {
  Runtime rt;
  // Has to exist before the frame runs, or the error logged there would be missed.
  log::Capture capture;
  auto* g = run(GameObject::create("a"), R"({"version": 1,
    "variables": [{"name": "after", "type": "Int", "value": 0}, {"name": "other", "type": "Int", "value": 0}],
    "units": [{"id": "start", "type": "OnStart"}, {"id": "div", "type": "Arithmetic", "settings": {"op": "Divide"}},
              {"id": "pos", "type": "SetPosition", "inputs": {"target": "Nowhere"}},
              {"id": "add", "type": "AddToVariable", "settings": {"name": "after"}},
              {"id": "start2", "type": "OnStart"},
              {"id": "add2", "type": "AddToVariable", "settings": {"name": "other"}}],
    "controls": [["start.trigger", "pos.enter"], ["pos.exit", "add.enter"], ["start2.trigger", "add2.enter"]]})");
  rt.frame(kFrame);
  // The target names no existing object, so pos fails and its exit is not followed: after stays 0.
  // The second OnStart begins a flow of its own and still adds 1 to other.
  EXPECT_EQ(g->variable("after"), Value(0));
  EXPECT_EQ(g->variable("other"), Value(1));
  EXPECT_EQ(g->instance()->errorCount(), 1);
  EXPECT_TRUE(capture.contains("unit \"pos\" (SetPosition): input \"target\" is an empty reference"))
      << capture.lines()[0].text;
}

TEST(Flows, WaitsDieWithTheirObject) {
  Runtime rt;
  const char* doc = R"({"version": 1, "units": [
      {"id": "start", "type": "OnStart"}, {"id": "wait", "type": "WaitSeconds", "inputs": {"seconds": 0.1}},
      {"id": "hook", "type": "TriggerHook", "settings": {"name": "Late"}}],
    "controls": [["start.trigger", "wait.enter"], ["wait.exit", "hook.enter"]]})";
  auto* o = GameObject::create("a");
  run(o, doc);
  auto* kept = GameObject::create("b");
  run(kept, doc);
  int late = 0;
  HookCallback cb("Late", [&](const Value&) { ++late; });
  // Lets both graphs reach their wait, so that the destroy below hits a wait already under way and
  // not a graph that has yet to start.
  rt.frame(kFrame);
  destroy(o);
  // 20 frames are about 0.33 s, well past the 0.1 s wait. A count of 2 would mean that the wait
  // outlived its object, and 0 that the surviving graph was stopped as well.
  for (int i = 0; i < 20; ++i) rt.frame(kFrame);
  EXPECT_EQ(late, 1);  // only the graph on the object that lives
}

TEST(Flows, UnitsSetTheObjectsPositionActiveFlag) {
  Runtime rt;
  // Not parented to the other object: the graph's target finds it by its name.
  auto* child = GameObject::create("Child");
  auto* o = GameObject::create("a");
  run(o, R"({"version": 1, "units": [
      {"id": "start", "type": "OnStart"},
      {"id": "vec", "type": "VectorArithmetic", "settings": {"op": "Scale"}, "inputs": {"a": [1, 2, 3], "scale": 2}},
      {"id": "pos", "type": "SetPosition"},
      {"id": "off", "type": "SetActive", "inputs": {"target": "Child", "active": false}}],
    "controls": [["start.trigger", "pos.enter"], ["pos.exit", "off.enter"]],
    "values": [["vec.result", "pos.position"]]})");
  rt.frame(kFrame);
  // The pos unit sets no target and so moves the graph's own object. Its position is pulled from
  // vec, [1, 2, 3] scaled by 2.
  EXPECT_EQ(o->transform()->localPosition(), Vec3(2, 4, 6));
  EXPECT_FALSE(child->activeSelf());
}

// Hostile graphs at run time: a hook that raises itself, a custom event raised on its own object
// and a ring of branches end their flow with an error naming the units; the game goes on.
struct RunawayGraph {
  const char* what;
  const char* document;
  std::vector<const char*> message;  // every piece must appear in the error
};

// Holds no shared state, since the test body builds a fresh runtime and log capture for each row.
class RunawayGraphs : public ::testing::TestWithParam<RunawayGraph> {};

TEST_P(RunawayGraphs, EndTheirFlowWithAnErrorNamingTheUnits) {
  const RunawayGraph& c = GetParam();
  Runtime rt;
  log::Capture capture;
  auto* g = run(GameObject::create("a"), c.document);
  rt.frame(kFrame);
  // One error for the whole nest, not one per level. In the row with two raises per flow, a
  // failure that ended only the deepest flow would let each outer level go on to r2, doubling the
  // work at each of 32 levels.
  EXPECT_EQ(g->instance()->errorCount(), 1) << c.what;
  // Fatal on purpose: the messages below read the first captured line, which exists only if
  // something was logged.
  ASSERT_EQ(capture.count(log::Level::Error), 1) << c.what;
  for (const char* piece : c.message) EXPECT_TRUE(capture.contains(piece)) << c.what << ": " << capture.lines()[0].text;
  rt.frame(kFrame);  // the next frame runs (and ends) the flows again
  // The count adds up over frames, and an error does not switch the graph off: OnUpdate starts the
  // flow again.
  EXPECT_EQ(g->instance()->errorCount(), 2) << c.what;
}

// Each row starts from OnUpdate, so the failure can be repeated frame after frame. The first two
// rows nest one raise inside another and meet the depth limit of 32. The ring of branches raises
// nothing and so gains no depth; only the limit on steps in a frame ends it.
INSTANTIATE_TEST_SUITE_P(
    Table, RunawayGraphs,
    ::testing::Values(
        RunawayGraph{"hook that triggers itself",
                     R"({"version": 1, "units": [{"id": "on", "type": "OnHook", "settings": {"name": "Page1"}},
                         {"id": "raise", "type": "TriggerHook", "settings": {"name": "Page1"}},
                         {"id": "tick", "type": "OnUpdate"}, {"id": "first", "type": "TriggerHook", "settings": {"name": "Page1"}}],
                       "controls": [["on.trigger", "raise.enter"], ["tick.trigger", "first.enter"]]})",
                     {"unit \"on\" (OnHook) was raised 32 deep", "last by unit \"raise\" (TriggerHook)"}},
        RunawayGraph{"custom event raised on its own object, twice a flow",
                     R"({"version": 1, "units": [{"id": "ev", "type": "CustomEvent", "settings": {"name": "Again"}},
                         {"id": "r1", "type": "TriggerCustomEvent", "settings": {"name": "Again"}},
                         {"id": "r2", "type": "TriggerCustomEvent", "settings": {"name": "Again"}},
                         {"id": "tick", "type": "OnUpdate"}, {"id": "first", "type": "TriggerCustomEvent", "settings": {"name": "Again"}}],
                       "controls": [["ev.trigger", "r1.enter"], ["r1.exit", "r2.enter"], ["tick.trigger", "first.enter"]]})",
                     {"unit \"ev\" (CustomEvent) was raised 32 deep", "last by unit \"r1\" (TriggerCustomEvent)"}},
        RunawayGraph{"ring of branches",
                     R"({"version": 1, "units": [{"id": "tick", "type": "OnUpdate"},
                         {"id": "b1", "type": "Branch", "inputs": {"condition": true}},
                         {"id": "b2", "type": "Branch", "inputs": {"condition": true}}],
                       "controls": [["tick.trigger", "b1.enter"], ["b1.true", "b2.enter"], ["b2.true", "b1.enter"]]})",
                     {"1000000 steps in one frame", "unit \"b1\" (Branch), unit \"b2\" (Branch)"}}));

// The counterpart to the depth limit: raising B from within A's listener is only two levels, so it
// must finish within the same frame and log no error.
TEST(Flows, HooksRaisedFromFlowsStillNestAFewDeep) {
  Runtime rt;
  log::Capture capture;
  auto* g = run(GameObject::create("a"), R"({"version": 1,
    "variables": [{"name": "n", "type": "Int", "value": 0}],
    "units": [{"id": "start", "type": "OnStart"}, {"id": "raiseA", "type": "TriggerHook", "settings": {"name": "A"}},
              {"id": "onA", "type": "OnHook", "settings": {"name": "A"}}, {"id": "raiseB", "type": "TriggerHook", "settings": {"name": "B"}},
              {"id": "onB", "type": "OnHook", "settings": {"name": "B"}}, {"id": "add", "type": "AddToVariable", "settings": {"name": "n"}}],
    "controls": [["start.trigger", "raiseA.enter"], ["onA.trigger", "raiseB.enter"], ["onB.trigger", "add.enter"]]})");
  rt.frame(kFrame);
  EXPECT_EQ(g->variable("n"), Value(1));
  EXPECT_EQ(capture.count(log::Level::Error), 0);
}

}  // namespace
