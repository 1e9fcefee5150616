// Graph documents: what a load refuses (and how it says so), and the round trip.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/vscript/vscript.h"

using namespace engine::vscript;

namespace {

// One document that must be refused. The error is matched in pieces, so the wording between them
// can change without breaking the row, while the unit, port or value it names cannot go missing.
struct BadGraph {
  const char* what;
  const char* document;
  std::vector<const char*> message;  // every piece must appear in the error
};

class BadGraphs : public ::testing::TestWithParam<BadGraph> {};

TEST_P(BadGraphs, FailWithAMessageNamingTheUnitAndPort) {
  const BadGraph& c = GetParam();
  Graph::LoadResult r = Graph::parse(c.document, "bad.json");
  // Fatal, because there is an error text to read only when the load failed.
  ASSERT_FALSE(r) << c.what;
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the document's name.
  EXPECT_EQ(r.error().rfind("bad.json: ", 0), 0u) << r.error();
  for (const char* piece : c.message)
    EXPECT_NE(r.error().find(piece), std::string::npos) << c.what << ": " << r.error();
}

// A ring of value reads is refused at load because each read would wait on the other. A ring of
// control connections does load, as the branch ring in the flow tests shows, and is stopped only
// while running. The 1e39 rows are valid JSON and fit a double, but exceed the largest float,
// about 3.4e38, so the check has to come where the number is narrowed.
INSTANTIATE_TEST_SUITE_P(
    Table, BadGraphs,
    ::testing::Values(
        BadGraph{"not JSON", "{\"version\": 1, ", {"not a JSON document"}},
        BadGraph{"newer version", R"({"version": 7, "units": []})", {"version 7", "reads version 1"}},
        BadGraph{"unknown type",
                 R"({"version": 1, "units": [{"id": "a", "type": "Teleport"}]})",
                 {"unit \"a\"", "unknown unit type \"Teleport\""}},
        BadGraph{"unknown setting",
                 R"({"version": 1, "units": [{"id": "a", "type": "Log", "settings": {"colour": 1}}]})",
                 {"unit \"a\" (Log)", "no setting \"colour\""}},
        BadGraph{"enum setting by a wrong name",
                 R"({"version": 1, "units": [{"id": "a", "type": "Compare", "settings": {"op": "Smaller"}}]})",
                 {"unit \"a\" (Compare)", "\"op\"", "\"Smaller\" is none of Less"}},
        BadGraph{"missing input port",
                 R"({"version": 1, "units": [{"id": "w", "type": "WaitSeconds", "inputs": {"secs": 2}}]})",
                 {"unit \"w\" (WaitSeconds)", "no value input \"secs\""}},
        BadGraph{"literal of the wrong type",
                 R"({"version": 1, "units": [{"id": "w", "type": "WaitSeconds", "inputs": {"seconds": "two"}}]})",
                 {"unit \"w\" (WaitSeconds)", "input \"seconds\"", "is not a Float"}},
        BadGraph{"missing control port",
                 R"({"version": 1, "units": [{"id": "s", "type": "OnStart"}, {"id": "l", "type": "Log"}],
                     "controls": [["s.trigger", "l.run"]]})",
                 {"unit \"l\" (Log)", "no control input \"run\""}},
        BadGraph{
            "connection of mismatched types",
            R"({"version": 1, "units": [{"id": "c", "type": "Compare"}, {"id": "w", "type": "WaitSeconds"}],
                     "values": [["c.result", "w.seconds"]]})",
            {"unit \"c\" (Compare) output \"result\" (Bool)", "unit \"w\" (WaitSeconds) input \"seconds\" (Float)"}},
        BadGraph{"value input fed twice",
                 R"({"version": 1, "units": [{"id": "a", "type": "Arithmetic"}, {"id": "b", "type": "Arithmetic"},
                     {"id": "c", "type": "Arithmetic"}], "values": [["a.result", "c.a"], ["b.result", "c.a"]]})",
                 {"unit \"c\" (Arithmetic)", "value input \"a\" is connected twice"}},
        BadGraph{"cycle of value reads",
                 R"({"version": 1, "units": [{"id": "a", "type": "Arithmetic"}, {"id": "b", "type": "Arithmetic"}],
                     "values": [["a.result", "b.a"], ["b.result", "a.b"]]})",
                 {"a cycle of value reads", "input \"", "unit \"a\"", "unit \"b\""}},
        BadGraph{"unknown variable",
                 R"({"version": 1, "units": [{"id": "g", "type": "GetVariable", "settings": {"name": "score"}}]})",
                 {"unit \"g\" (GetVariable)", "no graph variable \"score\""}},
        BadGraph{"variable literal of the wrong type",
                 R"({"version": 1, "variables": [{"name": "n", "type": "Float", "value": "x"}], "units": []})",
                 {"variable \"n\"", "is not a Float"}},
        BadGraph{"connection to a missing unit",
                 R"({"version": 1, "units": [{"id": "s", "type": "OnStart"}], "controls": [["s.trigger", "x.enter"]]})",
                 {"no unit \"x\""}},
        BadGraph{"duplicate id",
                 R"({"version": 1, "units": [{"id": "s", "type": "OnStart"}, {"id": "s", "type": "OnUpdate"}]})",
                 {"unit \"s\" appears twice"}},
        BadGraph{"too deep",
                 "{\"version\": 1, \"units\": [], \"x\": "
                 "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
                 {"nests deeper"}},
        BadGraph{"position beyond a float's range",
                 R"({"version": 1, "units": [{"id": "s", "type": "OnStart", "position": [1e39, 0]}]})",
                 {"unit \"s\" (OnStart)", "\"position\"", "beyond a float's range"}},
        BadGraph{"float literal beyond a float's range",
                 R"({"version": 1, "units": [{"id": "w", "type": "WaitSeconds", "inputs": {"seconds": 1e39}}]})",
                 {"unit \"w\" (WaitSeconds)", "input \"seconds\"", "is not a Float"}},
        BadGraph{"variable beyond a float's range",
                 R"({"version": 1, "variables": [{"name": "v", "type": "List", "value": [1, -1e39]}], "units": []})",
                 {"variable \"v\"", "is not a List"}}));

// A hostile name is quoted cut short and with its control characters escaped.
TEST(GraphDocument, ErrorsQuoteLongAndControlNamesShort) {
  // Far longer than the 300 bytes allowed for the whole message below, so the name cannot have
  // been quoted in full.
  const std::string longName(100000, 'x');
  Graph::LoadResult r = Graph::parse(R"({"version": 1, "units": [{"id": ")" + longName + R"(", "type": "Nope"}]})");
  ASSERT_FALSE(r);
  // The failure output is cut to 400 characters, or a regression here would print the whole name.
  EXPECT_LT(r.error().size(), 300u) << r.error().substr(0, 400);
  EXPECT_NE(r.error().find("xxx... (100000 bytes)"), std::string::npos) << r.error();
  r = Graph::parse(R"({"version": 1, "units": [{"id": "a\u001b[31m", "type": "Nope"}]})");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("unit \"a\\x1b[31m\""), std::string::npos) << r.error();
  // The byte itself must be gone as well as its escaped form present: printed raw, it would start
  // a colour sequence in a terminal.
  EXPECT_EQ(r.error().find('\x1b'), std::string::npos);
}

// The text a graph writes loads again: compact, never larger than a spaced-out document it
// came from; numbers that would write back past the read limit are refused at load.
TEST(GraphDocument, WritesBackCompactlyWithinTheReadLimit) {
  std::string doc = R"({"version": 1, "units": [)";
  // Builds a document with spaces and line breaks between its parts. The doubled braces are how
  // fmt writes a literal brace, and the separator is left out before the first unit to keep the
  // JSON valid.
  for (int i = 0; i < 2000; ++i)
    doc += fmt::format(R"({}{{"id": "u{}", "type": "Branch", "inputs": {{"condition": true}}, "position": [{}, 2]}})",
                       i ? ",\n  " : "", i, i);
  doc += "]}";
  Graph::LoadResult r = Graph::parse(doc);
  ASSERT_TRUE(r) << r.error();
  // Writing may lengthen single numbers, as floats are written in full, but dropping the spaces
  // has to make up for it.
  EXPECT_LE((*r)->toText().size(), doc.size());

  // 1e15 writes back as 999999986991104.0 (a float, in full): a list of them grows past the limit.
  std::string big = R"({"version": 1, "variables": [{"name": "v", "type": "List", "value": [1e15)";
  // Each added item is 5 bytes here but 18 when written back, 17 for the number and one for the
  // comma. A third of the limit thus grows about 3.6 times, to roughly 1.2 times the limit, while
  // the text being read stays well within it.
  big.reserve(Graph::kMaxBytes);
  while (big.size() < Graph::kMaxBytes / 3) big += ",1e15";
  big += R"(]}], "units": []})";
  r = Graph::parse(big, "big.json");
  ASSERT_FALSE(r);
  // Pins the reason for the refusal, since a document this size could otherwise fail on the plain
  // read limit and still look right.
  EXPECT_NE(r.error().find("written back the document would be"), std::string::npos) << r.error();
}

// Mixes units with and without positions, settings and literal inputs, a list of several value
// types and both kinds of connection, so that a part dropped in writing shows up in the round
// trip.
constexpr const char* kRoundTrip = R"({
  "version": 1,
  "variables": [{"name": "count", "type": "Float", "value": 2.5}, {"name": "items", "type": "List", "value": [1, "two", true]}],
  "units": [
    {"id": "start", "type": "OnStart", "position": [10, 20]},
    {"id": "each", "type": "ForEach", "inputs": {"list": [1, 2, 3]}},
    {"id": "add", "type": "AddToVariable", "settings": {"name": "count"}, "inputs": {"amount": 0.5}},
    {"id": "cmp", "type": "Compare", "settings": {"op": "Greater"}, "inputs": {"b": 3}},
    {"id": "get", "type": "GetVariable", "settings": {"name": "count"}},
    {"id": "if", "type": "Branch"},
    {"id": "log", "type": "Log", "settings": {"level": "Warning"}, "inputs": {"message": "big"}},
    {"id": "move", "type": "SetPosition", "inputs": {"target": "self", "position": [1, 2, 3]}}
  ],
  "controls": [["start.trigger", "each.enter"], ["each.body", "add.enter"], ["each.exit", "if.enter"],
               ["if.true", "log.enter"], ["if.false", "move.enter"]],
  "values": [["get.value", "cmp.a"], ["cmp.result", "if.condition"]]
})";

TEST(GraphDocument, RoundTripsThroughItsText) {
  Graph::LoadResult first = Graph::parse(kRoundTrip);
  ASSERT_TRUE(first) << first.error();
  const std::string text = (*first)->toText();
  Graph::LoadResult second = Graph::parse(text);
  ASSERT_TRUE(second) << second.error() << "\n" << text;
  // Compares the written text with the text written after reading it again, not with the literal
  // above, whose spacing and number format differ. Equality alone would miss something lost on the
  // first load, so the checks below look at the contents.
  EXPECT_EQ((*second)->toText(), text);
  // The first star unwraps the load result and the second the shared pointer. The reference is
  // good for as long as second holds the graph.
  const Graph& g = **second;
  ASSERT_EQ(g.units().size(), 8u);
  EXPECT_EQ(g.controlConnections().size(), 5u);
  EXPECT_EQ(g.valueConnections().size(), 2u);
  EXPECT_EQ(g.units()[0].position, engine::Vec2(10, 20));
  EXPECT_EQ(g.variables()[0].value, Value(2.5f));
  EXPECT_EQ(g.variables()[1].value, Value(List{1, "two", true}));
  // Index 3 is cmp, so the units keep the order of the document, and the title comes from the
  // unit's type and not its id.
  EXPECT_EQ(g.units()[3].layout.title, "Compare");
}

TEST(GraphDocument, UnitsDescribeTheirHeaderAndPorts) {
  auto seq = UnitFactory::describe("Sequence");
  // Describes a unit type with no graph loaded, so what it returns are the ports and defaults for
  // unset settings, two outputs in this case.
  ASSERT_TRUE(seq);
  EXPECT_EQ(seq->kind, UnitKind::Action);
  EXPECT_EQ(seq->controlOuts.size(), 2u);
  auto wait = UnitFactory::describe("WaitSeconds");
  ASSERT_TRUE(wait);
  EXPECT_EQ(wait->kind, UnitKind::Waiting);
  EXPECT_EQ(wait->controlIns[0].name, "enter");
  EXPECT_EQ(wait->controlOuts[0].name, "exit");
  // The value a wait uses when the graph neither connects nor sets its seconds.
  EXPECT_EQ(wait->valueIns[0].defaultValue, Value(1.0f));
  // Ports follow the settings: a sequence of four steps has four outputs.
  Graph::LoadResult r =
      Graph::parse(R"({"version": 1, "units": [{"id": "s", "type": "Sequence", "settings": {"steps": 4}}]})");
  ASSERT_TRUE(r) << r.error();
  // Outputs are named by their index counted from 0, so the fourth step is port 3 at position 3,
  // and finding it proves that the setting raised the count above the default two.
  EXPECT_EQ((*r)->units()[0].layout.controlOut("3"), 3);
  EXPECT_FALSE(UnitFactory::all().empty());
}

}  // namespace
