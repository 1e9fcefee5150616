/*
 * Drives page, yield and random-pick nodes through small JSON graphs on a real Runtime. A test
 * builds the graph text, run() parses it and attaches it to an object, and the test then steps
 * frames and reads the graph's variables back. The "exits" counter shows when and how often a node
 * let its flow go on, and log::Capture shows what a failing node or a bad path reported. Where
 * objects are made, the Runtime is declared before them.
 */
#include "toolkit/foundation/graph_nodes/graph_nodes.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::vscript;
using namespace Pelmar;

namespace {

// Waits in the tests are counted in frames of this length: 0.25 s is 15 frames, 0.5 s is 30.
constexpr double kFrame = 1.0 / 60;

GraphComponent* run(GameObject* o, const std::string& text) {
  Graph::LoadResult r = Graph::parse(text, "test.json");
  EXPECT_TRUE(r) << r.error();
  // The component is added and returned even when parsing failed, so callers get a non-null
  // pointer; the failure is already recorded by the EXPECT above, which lets the function go on to
  // its return.
  auto* g = o->add<GraphComponent>();
  if (r) {
    EXPECT_TRUE(g->setGraph(*r));
  }
  return g;
}

// A page under a 1080 x 1920 canvas; the graph runs on the page.
struct Page {
  // Members are initialised in declaration order, so canvas must stay above page, whose
  // initialiser reads canvas->transform().
  GameObject* canvas = GameObject::create("Canvas");
  GameObject* page = GameObject::create("Page", canvas->transform());
  Page() {
    canvas->add<ui::Canvas>();
    canvas->add<ui::CanvasScaler>()->referenceResolution = {1080, 1920};
  }
};

// A page node entered at start, with a counter of the flows that leave at "exit".
std::string pageGraph(const std::string& node, const std::string& settings, const std::string& inputs) {
  // node is placed between quotes, while settings and inputs are pasted in as raw JSON and must be
  // complete objects, "{}" when there is nothing to give. The flow runs s.trigger, page.enter,
  // page.exit, count.enter, so "exits" stays 0 until the node lets the flow leave.
  return R"({"version": 1, "variables": [{"name": "exits", "type": "Int", "value": 0}],
    "units": [{"id": "s", "type": "OnStart"},
              {"id": "page", "type": ")" +
         node + R"(", "settings": )" + settings + R"(, "inputs": )" + inputs + R"(},
              {"id": "count", "type": "AddToVariable", "settings": {"name": "exits"}}],
    "controls": [["s.trigger", "page.enter"], ["page.exit", "count.enter"]]})";
}

TEST(PageNodes, PageOffsetsComeFromTheCanvasReferenceResolution) {
  Runtime rt;
  Page p;
  // The offset is one full reference width in x for Left and Right and one full height in y for
  // Top and Bottom; Left and Top are the positive directions.
  EXPECT_EQ(DoPageMove::GetType(p.page->transform(), MoveType::Left), Vec3(1080, 0, 0));
  EXPECT_EQ(DoPageMove::GetType(p.page->transform(), MoveType::Right), Vec3(-1080, 0, 0));
  EXPECT_EQ(DoPageMove::GetType(p.page->transform(), MoveType::Top), Vec3(0, 1920, 0));
  EXPECT_EQ(DoPageMove::GetType(p.page->transform(), MoveType::Bottom), Vec3(0, -1920, 0));
  // A value outside the enumeration gives no offset instead of failing.
  EXPECT_EQ(DoPageMove::GetType(p.page->transform(), MoveType(7)), Vec3(0));
}

TEST(PageNodes, MoveOutImmediatelyContinuesAtOnceAndAgainWhenTheTweenEnds) {
  Runtime rt;
  Page p;
  auto* g = run(
      p.page, pageGraph("DoPageMove", R"({"type": "Left"})", R"({"target": "self", "InOrOut": false, "time": 0.25})"));
  // The inputs leave "immediately" out, and the flow still leaves in the same frame that enters
  // the node.
  rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(1));
  // With these 14 frames 15 have run, 0.25 s in all, and the second exit is not there yet. The 6
  // frames that follow leave a margin, so the test does not depend on the exact frame in which the
  // tween ends.
  for (int i = 0; i < 14; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(1));
  for (int i = 0; i < 6; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(2));
  EXPECT_EQ(p.page->transform()->localPosition(), Vec3(1080, 0, 0));
}

TEST(PageNodes, ScaleOutShrinksToZeroAndFadeInCompletes) {
  Runtime rt;
  Page p;
  // 0.1 s is 6 frames and the fade's 0.2 s is 12, so the 20 frames run below outlast both tweens.
  auto* scale = run(p.page, pageGraph("DoPageScale", R"({"type": "Out", "ease": "OutBack"})",
                                      R"({"target": "self", "immediately": false, "time": 0.1})"));
  auto* other = GameObject::create("Other", p.canvas->transform());
  // Starting from 0 makes the final alpha of 1 proof that the fade ran.
  other->add<ui::CanvasGroup>()->alpha = 0;
  auto* fade = run(
      other, pageGraph("DoPageFade", R"({"type": "In"})", R"({"target": "self", "immediately": false, "time": 0.2})"));
  // With "immediately" false nothing leaves in the entering frame, unlike in the move test above.
  rt.frame(kFrame);
  EXPECT_EQ(scale->variable("exits"), Value(0));
  EXPECT_EQ(fade->variable("exits"), Value(0));
  for (int i = 0; i < 20; ++i) rt.frame(kFrame);
  EXPECT_EQ(scale->variable("exits"), Value(1));
  EXPECT_EQ(p.page->transform()->localScale(), Vec3(0));
  EXPECT_EQ(fade->variable("exits"), Value(1));  // the fade's flow goes on once it completes
  EXPECT_EQ(other->component<ui::CanvasGroup>()->alpha, 1.0f);
}

TEST(PageNodes, AMissingTargetOrGroupFailsNamingTheUnit) {
  Runtime rt;
  log::Capture capture;
  Page p;
  // The two failures differ: here no target is given at all, while the fade below has a target
  // that lacks the ui::CanvasGroup it works on. In both cases the flow stops at the node, so
  // "exits" stays 0.
  auto* g = run(p.page, pageGraph("DoPageMove", "{}", "{}"));
  auto* f = run(GameObject::create("Bare"), pageGraph("DoPageFade", "{}", R"({"target": "self"})"));
  rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(0));
  EXPECT_EQ(f->variable("exits"), Value(0));
  EXPECT_TRUE(capture.contains("unit \"page\" (DoPageMove): input \"target\" is an empty reference"));
  EXPECT_TRUE(capture.contains("unit \"page\" (DoPageFade): \"Bare\" has no canvas group"));
}

// A target named by a path is looked up when a flow reads it; one that names nothing when the
// graph is set up is reported then, with the unit, the input and the path.
TEST(PageNodes, ATargetPathThatNamesNothingIsReportedWhenTheGraphIsSetUp) {
  Runtime rt;
  Page p;
  log::Capture capture;
  // No frame is run in this test, so whatever is captured comes from setGraph() inside run(). The
  // unknown path below is a log entry and not a refusal, since run() also expects setGraph() to
  // succeed.
  run(p.page, pageGraph("DoPageMove", "{}", R"({"target": "Canvas/Page"})"));
  EXPECT_FALSE(capture.contains("no object"));
  run(p.page, pageGraph("DoPageMove", "{}", R"({"target": "Canvas/Pgae"})"));
  EXPECT_TRUE(capture.contains(
      "graph \"test.json\": unit \"page\": input \"target\": no object \"Canvas/Pgae\" in the scene yet"));
}

TEST(YieldNode, ATypeOutsideItsTableFailsTheLoad) {
  // The setting is checked while parsing, so no Runtime or object is needed. 7 is refused and 2
  // accepted; the tests below give the type by name or leave it out.
  Graph::LoadResult r = Graph::parse(pageGraph("YieldNode", R"({"type": 7})", "{}"), "test.json");
  EXPECT_FALSE(r);
  EXPECT_NE(r.error().find("setting \"type\": 7 is none of"), std::string::npos) << r.error();
  EXPECT_TRUE(Graph::parse(pageGraph("YieldNode", R"({"type": 2})", "{}"), "test.json"));
}

TEST(YieldNode, AnIterationOfThreePausesThreeTimes) {
  Runtime rt;
  auto* g = run(GameObject::create("a"),
                pageGraph("YieldNode", R"({"type": "Enumerator"})", R"({"enumerator": [1, "two", null]})"));
  rt.frame(kFrame);  // enters and pauses for the first element
  for (int i = 0; i < 2; ++i) {
    rt.frame(kFrame);
    EXPECT_EQ(g->variable("exits"), Value(0));
  }
  // Entering took frame 1 and the pauses held through frame 3, so the flow leaves in frame 4.
  rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(1));
  EXPECT_EQ(UnitFactory::describe("YieldNode")->category, "Pelmar/Time");
}

TEST(YieldNode, WaitsForItsWaitObject) {
  Runtime rt;
  auto* g = run(GameObject::create("a"), pageGraph("YieldNode", "{}", R"({"instruction": 0.5})"));
  // The wait of 0.5 s is 30 frames: after 25 the flow is still held, after 35 it has left.
  for (int i = 0; i < 25; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(0));
  for (int i = 0; i < 10; ++i) rt.frame(kFrame);
  EXPECT_EQ(g->variable("exits"), Value(1));
}

TEST(ListRandom, PicksAnElementAndFailsOnAnEmptyList) {
  Runtime rt;
  log::Capture capture;
  // "pick" has no control link; its result is pulled through the value link when "set" runs. LIST
  // is a placeholder that with() replaces, so this text is not valid JSON by itself.
  const char* doc = R"({"version": 1, "variables": [{"name": "got", "type": "Any"}],
    "units": [{"id": "s", "type": "OnStart"}, {"id": "pick", "type": "ListRandom", "inputs": {"list": LIST}},
              {"id": "set", "type": "SetVariable", "settings": {"name": "got"}}],
    "controls": [["s.trigger", "set.enter"]], "values": [["pick.one", "set.value"]]})";
  auto with = [&](const char* list) {
    std::string text = doc;
    // The search is case-sensitive, so it passes over "ListRandom" and lands on the placeholder,
    // whose 4 characters are replaced.
    text.replace(text.find("LIST"), 4, list);
    return text;
  };
  auto* g = run(GameObject::create("a"), with("[\"x\", \"y\", \"z\"]"));
  auto* empty = run(GameObject::create("b"), with("[]"));
  rt.frame(kFrame);
  const Value got = g->variable("got");
  EXPECT_TRUE(got == Value("x") || got == Value("y") || got == Value("z")) << got.describe();
  // The failed pick stops the store as well: "got" has no initial value and still has none.
  EXPECT_TRUE(empty->variable("got").isNone());
  EXPECT_TRUE(capture.contains("unit \"pick\" (ListRandom): index 0 is out of range"));
  EXPECT_EQ(UnitFactory::describe("ListRandom")->title, "RandomList");
}

}  // namespace
