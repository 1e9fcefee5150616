/*
 * Exercises observable values, a process-wide table of mixed types, saved levels, a dictionary
 * stored as two lists and a date stored as text. Several tests walk a table of cases in one loop
 * and print the case's name or input when a check fails. Tests that touch game objects or
 * preferences hold a Runtime for as long as they use them. The closing test puts the stored kinds
 * into one component, saves it to text, loads it back, then edits that text to see which fields
 * survive. The global table is shared between tests, so its keys carry a common prefix.
 */
#include "toolkit/foundation/values/values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/serialize/serialize.h"

using namespace engine;
using Pelmar::Vc;

namespace {

// A write notifies when the new value differs from the old one, and also when a pointer or
// reference is empty and stays empty. The cases come in pairs around that rule.
TEST(Vc, ValueTypesNotifyOnlyOnChangeAndEmptyReferencesOnEveryWrite) {
  int anObject = 0;
  struct Case {
    const char* what;
    std::function<int()> run;  // returns how many notifications the writes caused
    int expected;
  };
  // The count lives on the heap because the listener stays in vc after this lambda returns.
  // Listener and caller share it, so the case reads the total once its writes are done.
  auto counting = [](auto& vc) {
    auto calls = std::make_shared<int>(0);
    vc.ValueChanged += [calls] { ++*calls; };
    return calls;
  };
  const Case cases[] = {
      {"bool false, write false",
       [&] {
         Vc<bool> v;
         auto n = counting(v);
         v.Value(false);
         return *n;
       },
       0},
      {"bool false, write true",
       [&] {
         Vc<bool> v;
         auto n = counting(v);
         v.Value(true);
         return *n;
       },
       1},
      {"bool false, write true twice",
       [&] {
         Vc<bool> v;
         auto n = counting(v);
         v.Set(true);
         v.Set(true);
         return *n;
       },
       1},
      {"int 3, write 3 then 4",
       [&] {
         Vc<int> v(3);
         auto n = counting(v);
         v.Set(3);
         v.Set(4);
         return *n;
       },
       1},
      {"text, write same then other",
       [&] {
         Vc<std::string> v("a");
         auto n = counting(v);
         v.Set("a");
         v.Set("b");
         return *n;
       },
       1},
      {"null pointer, write null",
       [&] {
         // Both writes count although null replaces null: an empty pointer is never treated as
         // unchanged.
         Vc<int*> v;
         auto n = counting(v);
         v.Set(nullptr);
         v.Set(nullptr);
         return *n;
       },
       2},
      {"pointer set, write the same",
       [&] {
         // A pointer that is set compares like a plain value, so writing the same address again
         // stays silent.
         Vc<int*> v(&anObject);
         auto n = counting(v);
         v.Set(&anObject);
         return *n;
       },
       0},
      {"null pointer, write one twice",
       [&] {
         // The first write goes from null to an address and notifies. The second finds that
         // address already stored and does not, giving 1.
         Vc<int*> v;
         auto n = counting(v);
         v.Set(&anObject);
         v.Set(&anObject);
         return *n;
       },
       1},
      {"empty reference, write empty",
       [&] {
         Vc<Ref<GameObject>> v;
         auto n = counting(v);
         v.Set(nullptr);
         return *n;
       },
       1},
  };
  // The cases above are only lambdas, so nothing in them has run yet. The one with a GameObject
  // reference therefore runs while a runtime exists.
  Runtime rt;
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// The type of the index picks the meaning: text reaches the listeners, a number reaches the value.
// Neither index selects an element.
TEST(Vc, IndexersAddListenersInOrderAndReadOrWriteTheValue) {
  Vc<int> v(1);
  std::vector<std::string> calls;
  v["first"] = [&] { calls.push_back("a" + std::to_string(v.Value())); };
  v["ignored text"] = [&] { calls.push_back("b" + std::to_string(v[0])); };
  // Fetching the listeners through a text index adds none, so the count stays at the two assigned
  // above.
  Pelmar::Callbacks<>& listeners = v["x"];
  EXPECT_EQ(listeners.count(), 2u);

  v[7] = 5;  // the index is not used
  EXPECT_EQ(calls, (std::vector<std::string>{"a5", "b5"}));
  const Vc<int>& cv = v;
  EXPECT_EQ(cv[3], 5);
  EXPECT_EQ(v.Value(), 5);
}

TEST(Vc, ListenersChangedDuringANotificationFollowTheDocumentedRule) {
  Vc<int> v;
  std::vector<std::string> calls;
  // Captured by reference, since the first listener must be registered before the id of the second
  // one is known. The real id is filled in below, before the first write.
  int second = 0;
  v.ValueChanged += [&] {
    calls.push_back("first");
    v.ValueChanged.remove(second);  // not called again, not even now
    v.ValueChanged += [&] { calls.push_back("added"); };
  };
  second = v.ValueChanged.add([&] { calls.push_back("second"); });
  v.Set(1);
  // The removed listener is skipped within the running notification, and the one added meanwhile
  // waits for the next write.
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  calls.clear();
  // Ids count up from 1 in the order of adding. With both original listeners gone, the next write
  // reaches just the one added during the first notification.
  v.ValueChanged.remove(1);  // the first listener
  v.Set(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

// A component copied by instantiate must not carry the original's listeners along.
class Gauge : public Component {
 public:
  Vc<int> level;
  int heard = 0;

 protected:
  // The listener captures this, so it belongs to one instance. A copy has to add its own when it
  // wakes; an inherited one would raise the original's count.
  void onWake() override {
    level.ValueChanged += [this] { ++heard; };
  }
};

TEST(Vc, ACopyKeepsTheValueButNotTheOriginalsListeners) {
  Runtime rt;
  auto* original = GameObject::create("gauge")->add<Gauge>();
  original->level.Set(3);
  EXPECT_EQ(original->heard, 1);
  auto* copy = instantiate(original);
  EXPECT_EQ(copy->level.Value(), 3);
  EXPECT_EQ(copy->level.ValueChanged.count(), 1u);  // only its own, added in its wake
  const int copyHeard = copy->heard;                // copied along with the rest of the component
  copy->level.Set(4);
  EXPECT_EQ(copy->heard, copyHeard + 1);
  EXPECT_EQ(original->heard, 1);
}

TEST(GlobalVariables, GetGivesStoredValuesEmptyForMissingAndFailsOnAnotherType) {
  GlobalVariables::Set("values-test.count", 3);
  GlobalVariables::Set("values-test.count", 4);  // replaces
  GlobalVariables::Set("values-test.name", "rider");
  // An empty std::any is an entry without a type, so reading it as text gives the default "" and
  // no bad_cast.
  GlobalVariables::Set("values-test.nothing", std::any{});
  // A stored nullptr has its own type, yet it reads back as a null int* below.
  GlobalVariables::Set("values-test.null", nullptr);

  EXPECT_EQ(GlobalVariables::Get<int>("values-test.count"), 4);
  EXPECT_EQ(GlobalVariables::Get<std::string>("values-test.name"), "rider");
  EXPECT_EQ(GlobalVariables::Get<int>("values-test.missing"), 0);
  EXPECT_EQ(GlobalVariables::Get<std::string>("values-test.nothing"), "");
  EXPECT_EQ(GlobalVariables::Get<int*>("values-test.null"), nullptr);
  EXPECT_THROW(GlobalVariables::Get<int>("values-test.name"), std::bad_cast);
  // The type must match exactly: 4 was stored as int, and reading it as long fails even though the
  // value would fit.
  EXPECT_THROW(GlobalVariables::Get<long>("values-test.count"), std::bad_cast);

  // The table itself, not a copy.
  EXPECT_EQ(&GlobalVariables::GetAll(), &GlobalVariables::VariablesDictionary());
  EXPECT_TRUE(GlobalVariables::GetAll().contains("values-test.count"));
}

// Readers on eight threads while one thread keeps replacing values: every read sees a whole
// value that was written (run under the tsan preset too).
TEST(GlobalVariables, ReadersOnManyThreadsSeeWholeValuesWhileOneWrites) {
  // Both entries must exist before the readers start. A missing text would read as "", whose size
  // is not 64, and be counted as bad.
  GlobalVariables::Set("values-test.stress.n", 0);
  GlobalVariables::Set("values-test.stress.text", std::string(64, 'a'));
  std::atomic<bool> stop{false};
  // Readers count failures here, and the check is made once on the main thread after they have
  // ended.
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      int last = 0;
      // Relaxed order is enough: the flag only ends the loop and no other data is published
      // through it.
      while (!stop.load(std::memory_order_relaxed)) {
        const int n = GlobalVariables::Get<int>("values-test.stress.n");
        const std::string text = GlobalVariables::Get<std::string>("values-test.stress.text");
        // The writer only counts up, so a smaller n than this thread's last one is an error. Each
        // written text is 64 copies of one letter, so another length or a second letter means a
        // torn read.
        if (n < last || text.size() != 64 || text.find_first_not_of(text[0]) != std::string::npos) ++bad;
        last = n;
      }
    });
  for (int i = 1; i <= 5000; ++i) {
    GlobalVariables::Set("values-test.stress.n", i);
    // The letter changes with every write, 'b' for i = 1 and 'a' again for i = 26, so a mix of two
    // neighbouring writes would show.
    GlobalVariables::Set("values-test.stress.text", std::string(64, static_cast<char>('a' + i % 26)));
    if (i % 1000 == 0) GlobalVariables::Set("values-test.stress.key" + std::to_string(i), i);  // grows the table
  }
  stop = true;
  // The readers use locals of this test by reference, so they must end before it returns, and
  // before bad is read as final.
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(GlobalVariables::Get<int>("values-test.stress.n"), 5000);
}

// Gives each test its own preferences database in a newly named directory, so levels saved by one
// test are not found by the next.
class SavedLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = files::dataDir() / ("values-test-" + newGuid());
    std::filesystem::create_directories(dir);
    // A fatal failure here keeps the test body from running against preferences that did not open.
    ASSERT_TRUE(Prefs::open(dir / "prefs.sqlite"));
  }
  void TearDown() override {
    // With an error code the removal reports failure without throwing, so a leftover directory
    // does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  struct Tower : Pelmar::ISaveLevel {};
  Runtime rt;
  std::filesystem::path dir;
  Tower tower;
};

TEST_F(SavedLevels, LevelsAndExperienceLiveUnderTheirKeys) {
  using Pelmar::ISaveLevelStatic;
  ISaveLevelStatic::SaveLevel(tower, "tower1", 7, 120);
  EXPECT_EQ(Prefs::getInt("SaveID-tower1"), 7);
  EXPECT_EQ(Prefs::getInt("SaveID-tower1-experience"), 120);

  struct Case {
    const char* id;
    int level, experience;
  };
  const Case cases[] = {{"tower1", 7, 120}, {"never-saved", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    // -5 is neither a saved level nor the 0 given for a missing one, so an argument left untouched
    // would show.
    int level = -5, experience = -5;  // in-out: always overwritten
    ISaveLevelStatic::GetLevel(tower, c.id, level, experience);
    EXPECT_EQ(level, c.level) << c.id;
    EXPECT_EQ(experience, c.experience) << c.id;
  }
}

TEST_F(SavedLevels, AnEmptyIdentifierWritesNothing) {
  Pelmar::ISaveLevelStatic::SaveLevel(tower, "", 3, 4);
  // These are the keys an empty identifier would produce if it were joined in like any other.
  EXPECT_FALSE(Prefs::hasKey("SaveID-"));
  EXPECT_FALSE(Prefs::hasKey("SaveID--experience"));
}

}  // namespace

namespace {

namespace serialize = engine::serialize;
using Json = serialize::Json;

struct Scores : SerializedDictionary<std::string, int> {};

TEST(SerializedDictionary, TheListsCanBeSetAndReadWithoutTheSerializer) {
  Scores d;
  // Pairs are taken by position: x=1, y=2, then x=3 replaces the first x. The 4 has no key and
  // stays out of the map, though the list keeps it.
  d.SetLists({"x", "y", "x"}, {1, 2, 3, 4});
  EXPECT_EQ((std::map<std::string, int>(d.begin(), d.end())), (std::map<std::string, int>{{"x", 3}, {"y", 2}}));
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(d.Values(), (std::vector<int>{1, 2, 3, 4}));
  d["z"] = 9;
  d.onBeforeStore();
  EXPECT_EQ(d.Keys().size(), 3u);  // the map's entries, in its own order
}

TEST(SerializedDictionary, StoresItsEntriesAsTwoListsAndLoadsUpToTheShorterList) {
  Scores d;
  d["a"] = 1;
  d["b"] = 2;
  const Json stored = serialize::toJson(d);
  ASSERT_EQ(stored["keyData"].size(), 2u);
  // Looks each key up in the map and compares it with the value at the same position, so the order
  // of the stored lists does not matter.
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(d.at(stored["keyData"][i].get<std::string>()), stored["valueData"][i]);

  struct Case {
    const char* what;
    Json document;
    std::map<std::string, int> expected;
  };
  const Case cases[] = {
      {"more keys than values", {{"keyData", {"x", "y", "z"}}, {"valueData", {7, 8}}}, {{"x", 7}, {"y", 8}}},
      {"more values than keys", {{"keyData", {"x"}}, {"valueData", {7, 8, 9}}}, {{"x", 7}}},
      {"a repeated key keeps the later value", {{"keyData", {"x", "x"}}, {"valueData", {1, 2}}}, {{"x", 2}}},
      {"empty lists", {{"keyData", Json::array()}, {"valueData", Json::array()}}, {}},
      {"no lists at all", Json::object(), {}},
  };
  // One dictionary is loaded again and again, so a load must also drop the entries left from
  // before. Lists of unequal length are not reported as an issue.
  for (const Case& c : cases) {
    EXPECT_TRUE(serialize::fromJson(c.document, d).empty()) << c.what;
    EXPECT_EQ((std::map<std::string, int>(d.begin(), d.end())), c.expected) << c.what;
  }
}

using Clock = UDateTime::DateTime;
// Adds the time parts to a calendar day without any zone conversion. Left-out parts are zero, so a
// bare date means midnight.
Clock at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  using namespace std::chrono;
  return Clock(duration_cast<microseconds>(local_days{year(y) / mo / d}.time_since_epoch()) + hours(h) + minutes(mi) +
               seconds(s) + microseconds(us));
}

TEST(UDateTime, TextFormRoundTripsAndLenientReadingFallsBackToTheSmallestDate) {
  setenv("TZ", "UTC0", 1);  // zone offsets below convert to this local time
  tzset();
  // The fraction is cut, not rounded: 7.999999 s still prints as 07.
  EXPECT_EQ(UDateTime::ToText(at(2026, 12, 24, 23, 5, 7, 999999)), "12/24/2026 23:05:07");
  EXPECT_EQ(UDateTime::ToText(UDateTime::MinValue()), "01/01/0001 00:00:00");

  struct Case {
    const char* text;
    Clock expected;
  };
  const Clock none = UDateTime::MinValue();
  // 12-hour times convert (3 PM is 15, 12:30 am is 0:30) and the year 99 reads as 1999. An offset
  // is removed to reach UTC: 10:00+02:00 gives 08:00, 01:00-0130 gives 02:30. Impossible dates
  // (February 29 in 2025, month 13), hour 24, 13 PM, trailing words and a five-digit year make the
  // whole text unreadable.
  const Case cases[] = {
      {"12/24/2026 23:05:07", at(2026, 12, 24, 23, 5, 7)},
      {"  1/2/2026 3:04:05 PM ", at(2026, 1, 2, 15, 4, 5)},
      {"1/2/2026 12:30 am", at(2026, 1, 2, 0, 30)},
      {"2026-12-24T23:05:07.25", at(2026, 12, 24, 23, 5, 7, 250000)},
      {"2026-12-24 08:30", at(2026, 12, 24, 8, 30)},
      {"2026.12.24", at(2026, 12, 24)},
      {"12-24-99", at(1999, 12, 24)},
      {"02/29/2024 00:00:00", at(2024, 2, 29)},
      {"2026-12-24T10:00:00Z", at(2026, 12, 24, 10)},
      {"2026-12-24T10:00:00+02:00", at(2026, 12, 24, 8)},
      {"2026-12-24T01:00:00-0130", at(2026, 12, 24, 2, 30)},
      {"02/29/2025", none},
      {"13/01/2026", none},
      {"12/24/2026 24:00:00", none},
      {"12/24/2026 10:00 later", none},
      {"13:00 PM", none},
      {"", none},
      {"not a date", none},
      {"12/24/10000", none},
  };
  for (const Case& c : cases) {
    UDateTime d;
    // Unreadable text is no issue for the load; it shows only as the smallest date.
    EXPECT_TRUE(serialize::fromJson(Json{{"_dateTime", c.text}}, d).empty()) << c.text;
    EXPECT_EQ(UDateTime::ToText(d.dateTime), UDateTime::ToText(c.expected)) << c.text;
    // The text comparison above gives a readable message but drops fractions; this one also covers
    // the .25 s case.
    EXPECT_EQ(d.dateTime, c.expected) << c.text;
  }

  UDateTime stored = at(2026, 3, 4, 5, 6, 7, 800);
  const Json json = serialize::toJson(stored);
  EXPECT_EQ(json, (Json{{"_dateTime", "03/04/2026 05:06:07"}}));
  UDateTime loaded;
  serialize::fromJson(json, loaded);
  EXPECT_EQ(static_cast<Clock>(loaded), at(2026, 3, 4, 5, 6, 7));  // whole seconds are kept

  // A new one holds the current local date and time; a time alone reads as today.
  const auto drift = std::chrono::abs(UDateTime().dateTime - UDateTime::Now());
  // The two times are taken one after the other, so they are close but not equal.
  EXPECT_LT(drift, std::chrono::seconds(5));
  const auto today = std::chrono::floor<std::chrono::days>(UDateTime::Now());
  EXPECT_EQ(UDateTime::Parse("07:08"), today + std::chrono::hours(7) + std::chrono::minutes(8));

  // The text without the serializer: read as a load reads it; text that is no date changes nothing.
  UDateTime set = at(2020, 1, 1);
  EXPECT_TRUE(set.SetText("2026-12-24 08:30"));
  EXPECT_EQ(set.Text(), "12/24/2026 08:30:00");
  // Unlike a load, which falls back to the smallest date, a failed SetText reports false and keeps
  // the date it had.
  EXPECT_FALSE(set.SetText("not a date"));
  EXPECT_EQ(set.dateTime, at(2026, 12, 24, 8, 30));
}

}  // namespace

namespace {

// A component holding every stored kind of this module.
class ValueKeeper : public Component {
 public:
  Pelmar::Vc<int> score{0};
  Pelmar::Vc<bool> paused{false};
  Pelmar::Vc<std::string> title{std::string("none")};
  UDateTime overTime;
  Scores table;

 private:
  CRANKSET_STORED(score, paused, title, overTime, table);
};
CRANKSET_STORED_COMPONENT(ValueKeeper);

TEST(StoredValues, AHierarchyRoundTripsItsValuesAndADamagedDocumentLosesOnlyTheBadFields) {
  Runtime rt;
  GameObject* root = GameObject::create("Root");
  auto* k = root->add<ValueKeeper>();
  k->score.Set(42);
  k->paused.Set(true);
  k->title.Set("champion");
  k->overTime = at(2027, 1, 31, 18, 30, 5);
  k->table["red"] = 3;
  k->table["blue"] = 5;

  const std::string text = serialize::saveText(root);
  auto loaded = serialize::load(text);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty());
  auto* copy = loaded->root->component<ValueKeeper>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->score.Value(), 42);
  EXPECT_TRUE(copy->paused.Value());
  EXPECT_EQ(copy->title.Value(), "champion");
  EXPECT_EQ(copy->overTime.dateTime, at(2027, 1, 31, 18, 30, 5));
  EXPECT_EQ((std::map<std::string, int>(copy->table.begin(), copy->table.end())),
            (std::map<std::string, int>{{"red", 3}, {"blue", 5}}));

  // Damage: a text where a number belongs, a date that is no date, lists of unequal length.
  Json doc = Json::parse(text);
  // Dumped without indentation, so the compact patterns searched for below match whatever layout
  // the saved text had.
  std::string damaged = doc.dump();
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = damaged.find(from);
    // A pattern that is not found fails the test; otherwise the document would stay undamaged
    // there and the later checks would mislead.
    ASSERT_NE(at, std::string::npos) << from;
    damaged.replace(at, from.size(), to);
  };
  replace("\"score\":{\"_value\":42}", "\"score\":{\"_value\":\"many\"}");
  replace("01/31/2027 18:30:05", "the day after");
  // The extra key takes the first value, the old keys move one place on, and the last of them is
  // left without a value.
  replace("\"keyData\":[", "\"keyData\":[\"green\",");
  log::Capture capture;
  auto hurt = serialize::load(damaged);
  ASSERT_TRUE(hurt) << hurt.error();
  // Of the three damages only the wrong type is reported. The bad date and the uneven lists are
  // absorbed by their own types.
  ASSERT_EQ(hurt->issues.size(), 1u);
  EXPECT_NE(hurt->issues[0].text().find("score._value"), std::string::npos) << hurt->issues[0].text();
  auto* h = hurt->root->component<ValueKeeper>();
  EXPECT_EQ(h->score.Value(), 0);  // skipped: keeps its default
  EXPECT_TRUE(h->paused.Value());
  // The unreadable date replaces the current time that a new UDateTime starts with.
  EXPECT_EQ(h->overTime.dateTime, UDateTime::MinValue());
  EXPECT_EQ(h->table.size(), 2u);  // three keys, two values: two entries
  EXPECT_EQ(h->table.count("green"), 1u);
}

}  // namespace
