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

using namespace engine;
using Pelmar::Vc;

namespace {

TEST(Vc, ValueTypesNotifyOnlyOnChangeAndEmptyReferencesOnEveryWrite) {
  int anObject = 0;
  struct Case {
    const char* what;
    std::function<int()> run;  // returns how many notifications the writes caused
    int expected;
  };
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
         Vc<int*> v;
         auto n = counting(v);
         v.Set(nullptr);
         v.Set(nullptr);
         return *n;
       },
       2},
      {"pointer set, write the same",
       [&] {
         Vc<int*> v(&anObject);
         auto n = counting(v);
         v.Set(&anObject);
         return *n;
       },
       0},
      {"null pointer, write one twice",
       [&] {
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
  Runtime rt;
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(Vc, IndexersAddListenersInOrderAndReadOrWriteTheValue) {
  Vc<int> v(1);
  std::vector<std::string> calls;
  v["first"] = [&] { calls.push_back("a" + std::to_string(v.Value())); };
  v["ignored text"] = [&] { calls.push_back("b" + std::to_string(v[0])); };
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
  int second = 0;
  v.ValueChanged += [&] {
    calls.push_back("first");
    v.ValueChanged.remove(second);  // not called again, not even now
    v.ValueChanged += [&] { calls.push_back("added"); };
  };
  second = v.ValueChanged.add([&] { calls.push_back("second"); });
  v.Set(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  calls.clear();
  v.ValueChanged.remove(1);  // the first listener
  v.Set(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(GlobalVariables, GetGivesStoredValuesEmptyForMissingAndFailsOnAnotherType) {
  GlobalVariables::Set("values-test.count", 3);
  GlobalVariables::Set("values-test.count", 4);  // replaces
  GlobalVariables::Set("values-test.name", "rider");
  GlobalVariables::Set("values-test.nothing", std::any{});
  GlobalVariables::Set("values-test.null", nullptr);

  EXPECT_EQ(GlobalVariables::Get<int>("values-test.count"), 4);
  EXPECT_EQ(GlobalVariables::Get<std::string>("values-test.name"), "rider");
  EXPECT_EQ(GlobalVariables::Get<int>("values-test.missing"), 0);
  EXPECT_EQ(GlobalVariables::Get<std::string>("values-test.nothing"), "");
  EXPECT_EQ(GlobalVariables::Get<int*>("values-test.null"), nullptr);
  EXPECT_THROW(GlobalVariables::Get<int>("values-test.name"), std::bad_cast);
  EXPECT_THROW(GlobalVariables::Get<long>("values-test.count"), std::bad_cast);

  // The table itself, not a copy.
  EXPECT_EQ(&GlobalVariables::GetAll(), &GlobalVariables::VariablesDictionary());
  EXPECT_TRUE(GlobalVariables::GetAll().contains("values-test.count"));
}

// Readers on eight threads while one thread keeps replacing values: every read sees a whole
// value that was written (run under the tsan preset too).
TEST(GlobalVariables, ReadersOnManyThreadsSeeWholeValuesWhileOneWrites) {
  GlobalVariables::Set("values-test.stress.n", 0);
  GlobalVariables::Set("values-test.stress.text", std::string(64, 'a'));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      int last = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        const int n = GlobalVariables::Get<int>("values-test.stress.n");
        const std::string text = GlobalVariables::Get<std::string>("values-test.stress.text");
        if (n < last || text.size() != 64 || text.find_first_not_of(text[0]) != std::string::npos) ++bad;
        last = n;
      }
    });
  for (int i = 1; i <= 5000; ++i) {
    GlobalVariables::Set("values-test.stress.n", i);
    GlobalVariables::Set("values-test.stress.text", std::string(64, static_cast<char>('a' + i % 26)));
    if (i % 1000 == 0) GlobalVariables::Set("values-test.stress.key" + std::to_string(i), i);  // grows the table
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(GlobalVariables::Get<int>("values-test.stress.n"), 5000);
}

class SavedLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = files::dataDir() / ("values-test-" + newGuid());
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(Prefs::open(dir / "prefs.sqlite"));
  }
  void TearDown() override {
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
    int level = -5, experience = -5;  // in-out: always overwritten
    ISaveLevelStatic::GetLevel(tower, c.id, level, experience);
    EXPECT_EQ(level, c.level) << c.id;
    EXPECT_EQ(experience, c.experience) << c.id;
  }
}

TEST_F(SavedLevels, AnEmptyIdentifierWritesNothing) {
  Pelmar::ISaveLevelStatic::SaveLevel(tower, "", 3, 4);
  EXPECT_FALSE(Prefs::hasKey("SaveID-"));
  EXPECT_FALSE(Prefs::hasKey("SaveID--experience"));
}

}  // namespace

namespace {

struct Scores : SerializedDictionary<std::string, int> {};

TEST(SerializedDictionary, ListsMirrorTheEntriesAndRebuildThemUpToTheShorterList) {
  Scores d;
  d["a"] = 1;
  d["b"] = 2;
  d.onBeforeStore();
  ASSERT_EQ(d.storedKeys().size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(d.at(d.storedKeys()[i]), d.storedValues()[i]);

  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<int> values;
    std::map<std::string, int> expected;
  };
  const Case cases[] = {
      {"more keys than values", {"x", "y", "z"}, {7, 8}, {{"x", 7}, {"y", 8}}},
      {"more values than keys", {"x"}, {7, 8, 9}, {{"x", 7}}},
      {"a repeated key keeps the later value", {"x", "x"}, {1, 2}, {{"x", 2}}},
      {"empty lists", {}, {}, {}},
  };
  for (const Case& c : cases) {
    d.setStoredLists(c.keys, c.values);
    d.onAfterLoad();
    EXPECT_EQ((std::map<std::string, int>(d.begin(), d.end())), c.expected) << c.what;
  }
}

using Clock = UDateTime::DateTime;
Clock at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  using namespace std::chrono;
  return Clock(duration_cast<microseconds>(local_days{year(y) / mo / d}.time_since_epoch()) + hours(h) + minutes(mi) +
               seconds(s) + microseconds(us));
}

TEST(UDateTime, TextFormRoundTripsAndLenientReadingFallsBackToTheSmallestDate) {
  setenv("TZ", "UTC0", 1);  // zone offsets below convert to this local time
  tzset();
  EXPECT_EQ(UDateTime::ToText(at(2026, 12, 24, 23, 5, 7, 999999)), "12/24/2026 23:05:07");
  EXPECT_EQ(UDateTime::ToText(UDateTime::MinValue()), "01/01/0001 00:00:00");

  struct Case {
    const char* text;
    Clock expected;
  };
  const Clock none = UDateTime::MinValue();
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
    d.setStoredText(c.text);
    d.onAfterLoad();
    EXPECT_EQ(UDateTime::ToText(d.dateTime), UDateTime::ToText(c.expected)) << c.text;
    EXPECT_EQ(d.dateTime, c.expected) << c.text;
  }

  UDateTime stored = at(2026, 3, 4, 5, 6, 7, 800);
  stored.onBeforeStore();
  EXPECT_EQ(stored.storedText(), "03/04/2026 05:06:07");
  stored.onAfterLoad();
  EXPECT_EQ(static_cast<Clock>(stored), at(2026, 3, 4, 5, 6, 7));  // whole seconds are kept

  // A new one holds the current local date and time; a time alone reads as today.
  const auto drift = std::chrono::abs(UDateTime().dateTime - UDateTime::Now());
  EXPECT_LT(drift, std::chrono::seconds(5));
  const auto today = std::chrono::floor<std::chrono::days>(UDateTime::Now());
  EXPECT_EQ(UDateTime::Parse("07:08"), today + std::chrono::hours(7) + std::chrono::minutes(8));
}

}  // namespace
