#include "toolkit/foundation/values/values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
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
