/*
 * Saves object hierarchies as JSON documents, loads and instantiates them, and checks what is
 * kept, reported or refused. The demo types name their stored fields through macros, and makeRig
 * fills them with values that are easy to lose on the way. Most tests save that rig, damage a copy
 * of the document and load it again. Trouble in one field or component becomes an issue and the
 * rest still loads, while a fault in the document's structure fails the whole load and leaves no
 * objects behind. Tests that build objects need a Runtime first; plain values don't.
 */
#include "engine/serialize/serialize.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

using namespace engine;
namespace ser = engine::serialize;

namespace demo {

enum class Mode { Idle, Run, Jump };
// Registered values are stored by name, so the text "Fly" is reported as an unknown value.
CRANKSET_REGISTER_ENUM(Mode, Idle, Run, Jump);
enum class Raw : uint8_t { A = 3, B = 7 };  // not registered: stored by number

struct Stop {
  Vec3 at{0};
  float wait = 0;
  int loaded = 0;  // counts after-load notifications, not stored
  // Runs once per loaded Stop, whether it sits in a component's vector or is read on its own with
  // fromJson.
  void onAfterLoad() { ++loaded; }
  // The names listed here become the document's keys. Renaming a field therefore makes older
  // documents report the old key as unknown.
  CRANKSET_STORED(at, wait);
};

class Marker : public Component {
 public:
  int value = 0;
  CRANKSET_STORED(value);
};
CRANKSET_STORED_COMPONENT(Marker);

// Has a field of each kind the tests cover, plus notification members that record the order in
// which the loader calls the hooks.
class Everything : public Component {
 public:
  bool flag = false;
  int8_t small = 0;
  uint16_t word = 0;
  int64_t big = 0;
  uint64_t huge = 0;
  // JSON has no literal for NaN or infinity, so fNan and fInf need a form of their own in the
  // document.
  float f = 0, fNan = 0, fInf = 0;
  double d = 0;
  std::string text, bytes;
  Mode mode = Mode::Idle;
  Raw raw = Raw::A;
  Vec2 v2{0};
  Vec3 v3{0};
  Vec4 v4{0};
  Vec2i cell{0};
  Quat q{1, 0, 0, 0};
  Color colour;
  Color32 pixel;
  Mat4 matrix{1};
  std::vector<int> ints;
  std::vector<bool> bits;
  std::vector<Stop> stops;
  std::array<float, 3> triple{};
  std::map<std::string, int> byName;
  std::unordered_map<int, std::string> byNumber;
  std::optional<int> maybe, none;
  Ref<Transform> target;
  Ref<GameObject> object;
  Ref<Marker> marker;
  Ref<Transform> outside;

  // Notifications, not stored.
  int beforeStores = 0;
  // These stay out of the stored list, so a loaded copy shows only what happened to it and not
  // what happened to its source.
  bool afterLoadSawTarget = false, wokenAfterLoad = false, loaded = false;
  void onBeforeStore() { ++beforeStores; }
  void onAfterLoad() {
    loaded = true;
    // Notes whether the reference is already usable here. The target is two levels below this
    // object, so it resolves only once the descendants exist.
    afterLoadSawTarget = bool(target);
  }

 protected:
  // True only if onAfterLoad ran first. A component added by hand wakes without a load and leaves
  // it false.
  void onWake() override { wokenAfterLoad = loaded; }

 private:
  std::string secret_;
  // Sits inside the class so that it can name the private secret_ along with the public fields.
  CRANKSET_STORED(flag, small, word, big, huge, f, fNan, fInf, d, text, bytes, mode, raw, v2, v3, v4, cell, q, colour,
                  pixel, matrix, ints, bits, stops, triple, byName, byNumber, maybe, none, target, object, marker,
                  outside, secret_);

 public:
  void setSecret(std::string s) { secret_ = std::move(s); }
  const std::string& secret() const { return secret_; }
};
CRANKSET_STORED_COMPONENT(Everything);

class Derived : public Marker {
 public:
  std::string extra;
  // Includes the fields stored by Marker, so value is kept together with extra.
  CRANKSET_STORED_WITH_BASE(Marker, extra);
};
CRANKSET_STORED_COMPONENT(Derived);

// Declares no stored fields and isn't registered, so saving leaves it out and reports it.
class NotStored : public Component {};

}  // namespace demo

namespace {

using demo::Everything;

// root "Rig" (tag, layer, pose) -> "Arm" (inactive, Marker disabled) -> "Hand"; root carries Everything.
GameObject* makeRig() {
  auto* root = GameObject::create("Rig");
  root->setTag("Player");
  // Tag, layer and pose are given distinctive values, so a property dropped on the way shows up in
  // the comparison.
  root->setLayer(9);
  root->transform()->setLocalPosition({1, 2, 3});
  root->transform()->setLocalEulerAngles({10, 20, 30});
  root->transform()->setLocalScale({2, 2, 2});
  auto* arm = GameObject::create("Arm", root->transform());
  auto* hand = GameObject::create("Hand", arm->transform());
  auto* marker = arm->add<demo::Marker>();
  marker->value = 42;
  marker->setEnabled(false);
  hand->add<demo::Derived>()->extra = "glove";
  arm->setActive(false);
  // Has no parent inside the rig, so a reference to it can't be expressed in the rig's document.
  auto* outsider = GameObject::create("Outsider");

  // The tests reach this component as components[0] of the root. Adding another one before it
  // would make them damage the wrong fields.
  auto* e = root->add<Everything>();
  e->flag = true;
  // The lowest int8_t, followed by the highest uint16_t, to catch range checks that are off by
  // one.
  e->small = -128;
  e->word = 65535;
  e->big = -(int64_t(1) << 62);
  // 2^64 - 1 fits neither a signed 64-bit integer nor a double, which would round it to 2^64.
  e->huge = ~uint64_t(0);
  // Neither 0.1f nor 1/3 is a short decimal, so the text needs enough digits to give back the same
  // bits.
  e->f = 0.1f;
  e->fNan = NAN;
  e->fInf = -INFINITY;
  e->d = 1.0 / 3.0;
  e->text = "grüße \"quoted\"\n";
  // The explicit length keeps the zero byte, which would otherwise end the string after one
  // character. The bytes are not valid UTF-8, which JSON text has to be.
  e->bytes = std::string("\xff\x00\x80", 3);
  e->mode = demo::Mode::Jump;
  e->raw = demo::Raw::B;
  e->v2 = {1.5f, -2};
  e->v3 = {1, 2, 3};
  e->v4 = {4, 5, 6, 7};
  e->cell = {-3, 8};
  e->q = glm::normalize(Quat(0.5f, 0.1f, 0.2f, 0.3f));
  e->colour = {0.25f, 0.5f, 0.75f, 0.5f};
  e->pixel = {1, 2, 3, 4};
  e->matrix = trs({1, 2, 3}, e->q, {1, 2, 1});
  e->ints = {1, -2, 3};
  e->bits = {true, false, true};
  e->stops = {{{1, 0, 0}, 0.5f}, {{0, 0, 2}, 1}};
  e->triple = {7, 8, 9};
  e->byName = {{"a", 1}, {"b", 2}};
  // Comparing saved documents needs these entries in an order that doesn't depend on the hash
  // table, and the negative key must come back as an integer.
  e->byNumber = {{5, "five"}, {-1, "minus one"}};
  e->maybe = 12;
  e->target = hand->transform();
  e->object = arm;
  e->marker = marker;
  e->outside = outsider->transform();
  e->setSecret("hidden");
  return root;
}

// The stored content of a whole hierarchy, without the root's own name.
ser::Json content(GameObject* root) {
  ser::Json doc = ser::save(root);
  // A copy may carry another root name and still count as equal. The names of the children are
  // compared.
  doc["root"].erase("name");
  return doc;
}

TEST(Serialize, SaveLoadAndInstantiateKeepEveryStoredKind) {
  Runtime rt;
  GameObject* rig = makeRig();
  std::vector<ser::Issue> saveIssues;
  const std::string text = ser::saveText(rig, &saveIssues);
  // The reference outside the hierarchy is reported and stored empty.
  ASSERT_EQ(saveIssues.size(), 1u);
  EXPECT_EQ(saveIssues[0].field, "outside");
  // Has to be checked before the comparisons below, because content(rig) saves the rig again and
  // raises the count.
  EXPECT_EQ(rig->component<Everything>()->beforeStores, 1);

  ser::LoadResult loaded = ser::load(text);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty()) << loaded->issues[0].text();
  GameObject* copy = loaded->root;
  EXPECT_EQ(copy->name(), "Rig");
  // The outside reference was stored empty, so the copy has nothing left to lose and produces the
  // same text.
  EXPECT_EQ(ser::saveText(copy), text);                // save(load(save(x))) == save(x)
  EXPECT_EQ(content(instantiate(rig)), content(rig));  // the copy stores the same
  EXPECT_EQ(content(instantiate(copy)), content(rig));

  // Spot checks that the values (not only their text) came back, references to the copies.
  auto* e = copy->component<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(copy->tag(), "Player");
  EXPECT_EQ(copy->layer(), 9);
  EXPECT_EQ(copy->transform()->localScale(), Vec3(2));
  // NaN never equals itself, so this can't be an equality check.
  EXPECT_TRUE(std::isnan(e->fNan));
  EXPECT_EQ(e->fInf, -INFINITY);
  EXPECT_EQ(e->f, 0.1f);
  EXPECT_EQ(e->d, 1.0 / 3.0);
  EXPECT_EQ(e->huge, ~uint64_t(0));
  EXPECT_EQ(e->bytes, std::string("\xff\x00\x80", 3));
  EXPECT_EQ(e->secret(), "hidden");
  EXPECT_EQ(e->mode, demo::Mode::Jump);
  EXPECT_EQ(e->raw, demo::Raw::B);
  EXPECT_EQ(e->q, rig->component<Everything>()->q);
  EXPECT_EQ(e->matrix, rig->component<Everything>()->matrix);
  EXPECT_EQ(e->bits, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(e->byNumber.at(-1), "minus one");
  EXPECT_EQ(e->maybe, 12);
  EXPECT_FALSE(e->none.has_value());
  GameObject* arm = copy->transform()->find("Arm")->gameObject();
  EXPECT_FALSE(arm->activeSelf());
  EXPECT_EQ(e->object.get(), arm);
  // References must point into the copy. Finding the original rig's Hand here would be a failure.
  EXPECT_EQ(e->target.get(), copy->transform()->find("Arm/Hand"));
  EXPECT_EQ(e->marker.get(), arm->component<demo::Marker>());
  EXPECT_FALSE(e->marker->enabled());
  EXPECT_TRUE(e->outside.empty());
  EXPECT_EQ(arm->transform()->find("Hand")->gameObject()->component<demo::Derived>()->extra, "glove");
  ASSERT_EQ(e->stops.size(), 2u);
  EXPECT_EQ(e->stops[1].at, Vec3(0, 0, 2));
  EXPECT_EQ(e->stops[1].loaded, 1);
  // After-load ran once every reference was resolved, and before the component woke.
  EXPECT_TRUE(e->afterLoadSawTarget);
  EXPECT_TRUE(e->wokenAfterLoad);
}

TEST(Serialize, UnreadableFieldsAreReportedByNameAndSkipped) {
  Runtime rt;
  // Saved once; each case below damages its own copy, so one case can't affect the next.
  const ser::Json doc = ser::save(makeRig());
  struct Case {
    const char* field;
    ser::Json value;
    const char* reportedField;
    const char* message;  // part of the issue's message
  };
  const Case cases[] = {
      {"f", "fast", "f", "expected a number, found a text"},
      {"small", 300, "small", "out of range"},
      {"ints", ser::Json::array({1, "two", 3}), "ints[1]", "expected an integer"},
      {"mode", "Fly", "mode", "unknown value \"Fly\""},
      {"v3", ser::Json::array({1, 2}), "v3", "expected 3 numbers"},
      {"stops", ser::Json::array({{{"at", {1, 2, 3}}, {"speed", 1}}}), "stops[0].speed", "unknown field"},
      {"target", 999, "target", "not in the document"},
      {"marker", 1, "marker", "not a Marker"},  // id 1 is the root object
      {"colour", true, "colour", "expected 4 numbers"},
      {"brandNew", 1, "brandNew", "unknown field"},
  };
  for (const Case& c : cases) {
    ser::Json damaged = doc;
    damaged["root"]["components"][0]["fields"][c.field] = c.value;
    // Has to exist before the load, since issues are logged while loading as well as returned.
    log::Capture capture;
    ser::LoadResult r = ser::load(damaged);
    ASSERT_TRUE(r) << c.field << ": " << r.error();
    // One damaged field gives exactly one issue, with a path down to the element: the "two" in [1,
    // "two", 3] is reported as ints[1]. A value of 300 is out of range because int8_t ends at 127.
    ASSERT_EQ(r->issues.size(), 1u) << c.field;
    const ser::Issue& issue = r->issues[0];
    EXPECT_EQ(issue.object, "Rig") << c.field;
    EXPECT_EQ(issue.component, "demo::Everything") << c.field;
    EXPECT_EQ(issue.field, c.reportedField) << c.field;
    EXPECT_NE(issue.message.find(c.message), std::string::npos) << c.field << ": " << issue.message;
    EXPECT_TRUE(capture.contains(issue.text())) << issue.text();
    // The rest of the component loaded.
    auto* e = r->root->component<Everything>();
    EXPECT_EQ(e->text, "grüße \"quoted\"\n") << c.field;
    EXPECT_EQ(e->byName.at("b"), 2) << c.field;
  }
  // An unknown component type is skipped with the others kept.
  ser::Json unknown = doc;
  unknown["root"]["children"][0]["components"][0]["type"] = "demo::Gone";
  ser::LoadResult r = ser::load(unknown);
  ASSERT_TRUE(r);
  // At least one, not exactly one: the root's marker reference pointed at the component that is
  // now skipped and may be reported too.
  ASSERT_GE(r->issues.size(), 1u);
  EXPECT_EQ(r->issues[0].object, "Rig/Arm");
  EXPECT_EQ(r->issues[0].component, "demo::Gone");
  EXPECT_EQ(r->root->transform()->find("Arm")->gameObject()->component<demo::Marker>(), nullptr);
  EXPECT_NE(r->root->component<Everything>(), nullptr);
}

TEST(Serialize, DamagedDocumentsAreRefusedAndBuildNothing) {
  Runtime rt;
  const std::string text = ser::saveText(makeRig());
  const ser::Json doc = ser::Json::parse(text);
  // Applies one change to a fresh copy of the valid document and returns its text, so each case
  // has a single reason to be refused.
  auto with = [&](auto change) {
    ser::Json d = doc;
    change(d);
    return d.dump();
  };
  std::string deep = R"({"format":"crankset-hierarchy","version":1,"root":)";
  // 300 levels of children exceed the limit of 256. The brackets are closed again below, so the
  // text is valid JSON and only its depth is at fault.
  for (int i = 0; i < 300; ++i) deep += R"({"children":[)";
  deep += "{}";
  for (int i = 0; i < 300; ++i) deep += "]}";
  deep += "}";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"{not json", "not a JSON document"},
      {text.substr(0, text.size() / 2), "not a JSON document"},
      {"", "not a JSON document"},
      {"[1, 2]", "not a JSON object"},
      {with([](ser::Json& d) { d["version"] = 2; }), "newer than this build reads (1)"},
      {with([](ser::Json& d) { d["version"] = 0; }), "version 0 is not supported"},
      {with([](ser::Json& d) { d["version"] = "1"; }), "no integer \"version\""},
      {with([](ser::Json& d) { d["format"] = "other"; }), "not a hierarchy document"},
      {with([](ser::Json& d) { d.erase("root"); }), "no \"root\" object"},
      {with([](ser::Json& d) { d["root"]["components"] = 5; }), "\"components\" is not a list"},
      {with([](ser::Json& d) { d["root"]["children"][0] = "Arm"; }), "is not a JSON object"},
      {with([](ser::Json& d) { d["root"]["components"][0].erase("type"); }), "has no \"type\" text"},
      {with([](ser::Json& d) { d["root"]["children"][0]["id"] = 1; }), "id 1 is used twice"},
      {deep, "deeper than 256"},
  };
  // Taken after makeRig, so the source rig is already included.
  const size_t objectsBefore = rt.objectCount();
  for (const Case& c : cases) {
    ser::LoadResult r = ser::load(c.text);
    EXPECT_FALSE(r) << c.error;
    // Checks the reason as well, so that a case refused for some other fault doesn't pass.
    EXPECT_NE(r.error().find(c.error), std::string::npos) << "wanted \"" << c.error << "\", got: " << r.error();
    EXPECT_EQ(rt.objectCount(), objectsBefore) << c.error;
  }
}

TEST(Serialize, ComponentsWithoutStoredFieldsAreLeftOutAndReported) {
  Runtime rt;
  auto* o = GameObject::create("Lamp");
  o->add<demo::NotStored>();
  o->add<demo::Marker>()->value = 3;
  std::vector<ser::Issue> issues;
  ser::Json doc = ser::save(o, &issues);
  ASSERT_EQ(issues.size(), 1u);
  // An unregistered type is reported without its namespace, unlike "demo::Everything" above.
  EXPECT_EQ(issues[0].component, "NotStored");
  // The skipped component leaves no gap: Marker was added second but is stored at index 0.
  ASSERT_EQ(doc["root"]["components"].size(), 1u);
  EXPECT_EQ(doc["root"]["components"][0]["fields"]["value"], 3);
}

TEST(Serialize, PlainValuesRoundTripOnTheirOwn) {
  demo::Stop stop{{1, 2, 3}, 4};
  ser::Json j = ser::toJson(stop);
  EXPECT_EQ(j, ser::Json::parse(R"({"at":[1.0,2.0,3.0],"wait":4.0})"));
  demo::Stop back;
  // fromJson returns the issues it found, so an empty result means that every field was read.
  EXPECT_TRUE(ser::fromJson(j, back).empty());
  EXPECT_EQ(back.at, stop.at);
  EXPECT_EQ(back.loaded, 1);
}

}  // namespace
