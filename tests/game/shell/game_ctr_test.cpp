/*
 * Drives the controller through the preference store. A test seeds keys or leaves them out, boots
 * a controller, calls it, then compares its fields with what the store holds. Seeding has to come
 * before the boot, because the save is checked and loaded there. A relaunch destroys every object,
 * so the controller pointer must be fetched again from the next boot. Later groups feed the load
 * wrong types, values out of range, a corrupt file and a store that cannot be written, and count
 * the warnings and messages that follow.
 */
#include "game/shell/game_ctr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include "engine/core/report.h"
#include "engine/sdk/sdk.h"
#include "game/shell/progress_rules.h"
#include "game/shell/sdk_wrapper.h"
#include "shell_fixture.h"

using engine::Prefs;

namespace {

// Design events sent since the mark.
struct EventLog {
  // Taken when the log is constructed, so declare it after boot() and just before the calls under
  // test; earlier events then stay out of the result.
  size_t mark = engine::sdk::analytics::designEvents().size();
  std::vector<engine::sdk::analytics::DesignEvent> since() const {
    // Both iterators must come from this one local copy; two separate calls to designEvents()
    // could give iterators into different vectors.
    auto all = engine::sdk::analytics::designEvents();
    return {all.begin() + static_cast<long>(mark), all.end()};
  }
};

using GameCtrSave = ShellTest;

TEST_F(GameCtrSave, FirstLaunchWritesTheNewSaveAndLoadsTheRoom) {
  GameCtr* game = boot();
  struct Key {
    const char* key;
    int value;
  };
  // The fallback of -1 matches none of the expected values, so a key that was never written fails
  // even where 0 is expected. Only the first entry names Key: the element type is deduced from it
  // and the other braces convert to it.
  for (Key k : {Key{"nowLv", 1},
                {"money", 200},
                {"lv_sta", 60},
                {"lv_speed", 100},
                {"lv_income", 100},
                {"playerBikeID", 0},
                {"ifShowRaceBtn", 0}})
    EXPECT_EQ(Prefs::getInt(k.key, -1), k.value) << k.key;
  // One digit per bike, indexed by id: bike 0 is owned and the other six are not.
  EXPECT_EQ(Prefs::getString("bikeInfo"), "1000000");
  EXPECT_EQ(game->money, 200);
  EXPECT_EQ(game->bikeInfoStr, "1000000");
  EXPECT_EQ(GameCtr::_self.get(), game);
  EXPECT_TRUE(game->gameObject()->survivesLoads());
  // boot() has already run one frame; this one lets the room load take effect before the active
  // scene is read.
  frame();
  EXPECT_EQ(rt_->activeSceneIndex(), GameCtr::roomScene);
}

TEST_F(GameCtrSave, SecondLaunchReadsTheSaveBack) {
  GameCtr* game = boot();
  // From the new save's values: money 200 + 55 = 255, income 100 + 10 = 110, level 1 to 2.
  game->GetMoney(55);
  game->UpgradeIncome(10);
  game->levelUp();
  game->SetPlayerBikeID(2);
  // Saves and reopens the store and drops the runtime, which leaves the old pointer dangling until
  // boot() returns the new controller.
  relaunch();
  game = boot();
  EXPECT_EQ(game->money, 255);
  EXPECT_EQ(game->lv_income, 110);
  EXPECT_EQ(game->nowLv, 2);
  EXPECT_EQ(game->playerBikeID, 2);
  EXPECT_EQ(game->shownMoney(), 255);  // the label starts at the saved amount, no count
}

TEST_F(GameCtrSave, ASaveWithoutItsMarkerIsCreatedAgain) {
  // A save cut short before "nowLv" was written holds some keys but is not a save yet.
  Prefs::setInt("money", 0);
  Prefs::setInt("lv_sta", 0);
  GameCtr* game = boot();
  // The zeros stored above differ from the starting values, so 200 and 60 can only come from the
  // save being written afresh.
  EXPECT_EQ(game->money, 200);
  EXPECT_EQ(game->lv_sta, 60);
  EXPECT_EQ(Prefs::getInt("money"), 200);
}

TEST_F(GameCtrSave, AMissingOwnershipStringReadsAsNothingOwnedAndBuyingPadsIt) {
  // With "nowLv" present this counts as an existing save, so the missing "bikeInfo" is not filled
  // with the starting string.
  Prefs::setInt("nowLv", 9);
  Prefs::setInt("money", 5000);
  GameCtr* game = boot();
  EXPECT_EQ(game->bikeInfoStr, "");
  EXPECT_FALSE(game->ownsBike(0));
  // The empty string grows to seven digits before digit 3 is set, and the price of 2500 leaves
  // half of the 5000.
  game->BuyBike(3);
  EXPECT_EQ(game->bikeInfoStr, "0001000");
  EXPECT_EQ(Prefs::getString("bikeInfo"), "0001000");
  EXPECT_EQ(game->money, 2500);
}

TEST_F(GameCtrSave, BuyingPaysMarksOwnedAndCountsTheLabelDown) {
  GameCtr* game = boot();
  // The field and the stored key get the same amount before CheckSave(), so the purchase starts
  // from 3000 in both places.
  game->money = 3000;
  Prefs::setInt("money", 3000);
  game->CheckSave();
  game->BuyBike(3);
  EXPECT_EQ(game->bikeInfoStr, "1001000");
  EXPECT_EQ(game->money, 500);
  EXPECT_EQ(Prefs::getInt("money"), 500);
  // 15 frames in, the label is still between the two amounts; 18 frames later, 0.55 s after the
  // purchase, it has arrived at 500. The money itself drops at once.
  run(0.25);
  EXPECT_LT(game->shownMoney(), 3000);
  EXPECT_GT(game->shownMoney(), 500);
  run(0.3);
  EXPECT_EQ(game->shownMoney(), 500);
  // Buying an owned bike still charges and changes no character; a bad id changes nothing.
  game->money = 3000;
  game->BuyBike(3);
  EXPECT_EQ(game->bikeInfoStr, "1001000");
  EXPECT_EQ(game->money, 500);
  // Seven digits give ids 0 to 6, so 7 and -1 are the nearest ids outside the range at either end.
  game->BuyBike(7);
  game->BuyBike(-1);
  EXPECT_EQ(game->money, 500);
}

TEST_F(GameCtrSave, UpgradesSaveAndSendTheNewLevel) {
  GameCtr* game = boot();
  EventLog log;
  game->UpgradeSta(2);
  game->UpgradeSpeed(2);
  game->UpgradeIncome(10);
  auto sent = log.since();
  // An assertion that ends the test, since the indexing below would otherwise read past the end of
  // a shorter list.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "upgrade_strange");
  // The event carries the level reached, 60 + 2 = 62, not the step of 2 that was passed in.
  EXPECT_EQ(sent[0].value, 62.0f);
  EXPECT_EQ(sent[1].name, "upgrade_speed");
  EXPECT_EQ(sent[1].value, 102.0f);
  EXPECT_EQ(sent[2].value, 110.0f);
  EXPECT_EQ(Prefs::getInt("lv_sta"), 62);
}

TEST_F(GameCtrSave, SceneSwitchesSendTheirEventAndLoad) {
  GameCtr* game = boot();
  // Lets the room load from the boot finish, so the loop starts in scene 1 and each switch (to 2,
  // to 3, back to 1) goes to a scene that is not already active.
  frame();
  struct Case {
    void (GameCtr::*go)();
    const char* event;
    int scene;
  };
  for (Case c : {Case{&GameCtr::GoRaceScene, "change_scene_race", 2},
                 {&GameCtr::GoBikeScene, "change_scene_custom_bike", 3},
                 {&GameCtr::GoRoomScene, "change_scene_exercise", 1}}) {
    // A fresh mark per case, so the count of one below covers this switch alone.
    EventLog log;
    (game->*c.go)();
    frame();
    EXPECT_EQ(rt_->activeSceneIndex(), c.scene);
    auto sent = log.since();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, c.event);
    // Scene events have no number attached, unlike the upgrade events.
    EXPECT_FALSE(sent[0].value.has_value());
    EXPECT_EQ(GameCtr::_self.get(), game);  // the controller survives every load
  }
}

using SdkWrapper = ShellTest;

TEST_F(SdkWrapper, HidingTheGameStopsTimeAndASecondWrapperRemovesItself) {
  auto* first = engine::GameObject::create("sdk")->add<DiveZevuvOzovUrOzuDuzERU>();
  frame();
  EXPECT_TRUE(first->started());
  // A scale other than 1 shows that coming back sets time to 1 rather than restoring what it was.
  // The argument of OnHideGame() is true when the game is shown again and false when it is hidden.
  engine::Time::setTimeScale(0.2f);
  first->OnHideGame(false);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  first->OnHideGame(true);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  auto* second = engine::GameObject::create("sdk2")->add<DiveZevuvOzovUrOzuDuzERU>();
  // The second wrapper is gone after the next frame, so it is watched through a Ref, which then
  // reads as empty; the raw pointer must not be used past that point.
  engine::Ref<DiveZevuvOzovUrOzuDuzERU> secondRef = second;
  frame();
  EXPECT_TRUE(secondRef.empty());
  EXPECT_EQ(DiveZevuvOzovUrOzuDuzERU::Instance(), first);
}

}  // namespace

namespace {

// A save holding values play cannot produce: what the controller plays with, and the
// warnings. Nothing is written back at load.
TEST_F(GameCtrSave, HostileStoredValuesAreClampedOrReadAsDefaultsWithOneWarningEach) {
  // One bad value on top of a valid save: `store` writes it before the boot and `check` looks at
  // the controller after it.
  struct Case {
    const char* name;
    std::function<void()> store;
    std::function<void(GameCtr&)> check;
    const char* warningNames;  // the key the one warning names (nullptr: none)
  };
  const Case cases[] = {
      {"negative level", [] { Prefs::setInt("nowLv", -5); }, [](GameCtr& g) { EXPECT_EQ(g.nowLv, 0); }, "\"nowLv\""},
      {"level far beyond play", [] { Prefs::setInt("nowLv", 2'000'000'000); },
       [](GameCtr& g) { EXPECT_EQ(g.nowLv, progress::kMaxLevel); }, "\"nowLv\""},
      {"negative money", [] { Prefs::setInt("money", -100); }, [](GameCtr& g) { EXPECT_EQ(g.money, 0); }, "\"money\""},
      {"all the money there is", [] { Prefs::setInt("money", std::numeric_limits<int32_t>::max()); },
       [](GameCtr& g) {
         // The stored maximum is a legal amount, so this case expects no warning; only the
         // addition has to stop at the limit.
         g.GetMoney(1000);  // saturates instead of overflowing
         EXPECT_EQ(g.money, std::numeric_limits<int32_t>::max());
       },
       nullptr},
      {"huge income level", [] { Prefs::setInt("lv_income", 2'000'000'000); },
       [](GameCtr& g) {
         EXPECT_EQ(g.lv_income, progress::kMaxUpgradeLevel);
         // Large enough that the reward at the clamped income level passes the int32 range; the
         // result has to stop at the maximum instead of wrapping.
         g.winMoney = 1'000'000;
         EXPECT_EQ(g.GetRaceMoney(1), std::numeric_limits<int32_t>::max());
       },
       "\"lv_income\""},
      {"negative stamina level", [] { Prefs::setInt("lv_sta", -1); }, [](GameCtr& g) { EXPECT_EQ(g.lv_sta, 0); },
       "\"lv_sta\""},
      {"level stored as text", [] { Prefs::setString("lv_sta", "64"); }, [](GameCtr& g) { EXPECT_EQ(g.lv_sta, 0); },
       "\"lv_sta\""},
      {"ownership as a number", [] { Prefs::setInt("bikeInfo", 1); }, [](GameCtr& g) { EXPECT_EQ(g.bikeInfoStr, ""); },
       "\"bikeInfo\""},
      {"ownership not UTF-8",
       [] {
         // The literal is split because a hex escape takes every hex digit after it: joined up,
         // "\xfe0010" would be read as a single escape.
         Prefs::setString("bikeInfo",
                          "1\xff\xfe"
                          "0010");
       },
       [](GameCtr& g) {
         // Each unreadable byte counts as a 0 in its own place, so the later digits keep their
         // positions and bike 5 is still owned.
         EXPECT_EQ(g.bikeInfoStr, "1000010");
         EXPECT_TRUE(g.ownsBike(0));
         EXPECT_FALSE(g.ownsBike(1));
         g.BuyBike(1);  // stored as digits from now on
         EXPECT_EQ(Prefs::getString("bikeInfo"), "1100010");
       },
       "\"bikeInfo\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so each starts by clearing what the last one left.
    Prefs::deleteAll();
    // A complete, valid save in which nothing gives cause for a warning; the single one counted
    // below then belongs to the value this case stores over it.
    for (const char* key : {"nowLv", "money", "lv_sta", "lv_speed", "lv_income", "playerBikeID"})
      Prefs::setInt(key, 100);
    Prefs::setString("bikeInfo", "1000000");
    c.store();
    // For the two level cases this is the bad value itself, -5 or 2,000,000,000, so writing the
    // clamped level back would show up as a change.
    const auto before = Prefs::getInt("nowLv");
    // Has to be open before boot(), because the warnings are logged while the save loads.
    engine::log::Capture capture;
    GameCtr* game = boot();
    EXPECT_EQ(capture.count(engine::log::Level::Warning), c.warningNames ? 1 : 0);
    if (c.warningNames) {
      EXPECT_TRUE(capture.contains(c.warningNames));
    }
    EXPECT_EQ(Prefs::getInt("nowLv"), before);  // not written back
    c.check(*game);
    // All cases run in one runtime and the controller survives scene loads, so it is removed here,
    // before the next boot() creates another.
    engine::destroyImmediate(game->gameObject());
  }
}

TEST(RunReport, StoredBytesThatAreNotUtf8NeverStopTheReport) {
  // nlohmann::json throws by default when it dumps a string that is not valid UTF-8, so the report
  // has to choose another way of handling such bytes.
  nlohmann::json report = {{"owned", std::string("1\xff\xfe"
                                                 "0000")}};
  // Each bad byte turns into one U+FFFD, which is EF BF BD in UTF-8; two bad bytes give two of
  // them and the digits around them stay.
  EXPECT_EQ(engine::report::text(report),
            "{\"owned\":\"1\xEF\xBF\xBD\xEF\xBF\xBD"
            "0000\"}");
}

}  // namespace

namespace {

// A save that cannot be read is moved aside by the store; the player is told once, naming the
// file kept, and the next launch (on the new save) says nothing.
TEST_F(GameCtrSave, AnUnreadableSaveIsToldOnceNamingTheFileKept) {
  (void)engine::Prefs::save();
  std::ofstream(dir_ / "prefs.sqlite", std::ios::binary | std::ios::trunc) << "not a save at all";
  (void)engine::Prefs::open(dir_ / "prefs.sqlite");
  const std::filesystem::path kept = Prefs::keptAside();
  ASSERT_FALSE(kept.empty());
  std::vector<std::string> shown;
  // Used instead of boot() because the dialog factory must be in place before the controller
  // wakes; the batch holds activation back until the lambda returns.
  auto launch = [&] {
    engine::Runtime::ActivationBatch batch;
    engine::GameObject* root = engine::GameObject::create("GameRoot");
    auto* info = root->add<BikeInfo>();
    GameCtr* game = root->add<GameCtr>();
    game->bikeInfo = info;
    game->makeDamagedSaveDialog = [&shown](const std::string& text) {
      shown.push_back(text);
      engine::GameObject* dialog = engine::GameObject::create("dialog");
      // Created hidden, so finding it active later proves that the controller showed it.
      dialog->setActive(false);
      dialog->markSurvivesLoads();  // it lives under the controller in the game
      return dialog;
    };
    return game;
  };
  GameCtr* game = launch();
  frame();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("could not be read"), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("a new game has started"), std::string::npos) << shown[0];
  // The text has to contain the kept file's name, not necessarily its whole path.
  EXPECT_NE(shown[0].find(kept.filename().string()), std::string::npos) << shown[0];
  EXPECT_TRUE(game->damagedSaveDialog && game->damagedSaveDialog->activeSelf());
  EXPECT_EQ(game->money, GameCtr::kStartMoney);
  EXPECT_TRUE(std::filesystem::exists(kept));  // the old file is still there

  relaunch();
  // Installs the same factory again, so a second message would raise the count above one.
  launch();
  frame();
  EXPECT_EQ(shown.size(), 1u);
}

// A save that exists but lacks a key reads it as 0, and says so.
TEST_F(GameCtrSave, AKeyMissingFromASaveIsAWarning) {
  // Enough to count as an existing save, so the absent keys are reported and not given starting
  // values; "lv_speed" is one of several left out.
  Prefs::setInt("nowLv", 4);
  Prefs::setInt("money", 50);
  engine::log::Capture capture;
  GameCtr* game = boot();
  EXPECT_EQ(game->nowLv, 4);
  EXPECT_TRUE(capture.contains("\"lv_speed\" is missing"));
}

TEST_F(GameCtrSave, AStoreThatCannotBeWrittenIsShownOnScreenOnce) {
  // A regular file takes the place of the folder, so creating anything below that path fails.
  std::ofstream(dir_ / "a file") << "x";
  (void)Prefs::open(dir_ / "a file" / "prefs.sqlite");  // its folder cannot be made
  engine::GameObject* notice = engine::GameObject::create("notice");
  notice->setActive(false);
  notice->markSurvivesLoads();  // it lives under the controller in the game
  engine::log::Capture capture;
  GameCtr* game;
  {
    // Both references must be set before the controller wakes, since the failing store shows
    // itself during the first frame.
    engine::Runtime::ActivationBatch batch;
    engine::GameObject* root = engine::GameObject::create("GameRoot");
    auto* info = root->add<BikeInfo>();
    game = root->add<GameCtr>();
    game->bikeInfo = info;
    game->saveNotice = notice;
  }
  frame();
  EXPECT_TRUE(notice->activeSelf());
  // The notice hides itself again within six seconds.
  run(6);
  EXPECT_FALSE(notice->activeSelf());
  // Play goes on in memory, 200 + 5 = 205, and the second failure adds neither a notice nor a
  // warning.
  game->GetMoney(5);  // still failing: not shown again
  run(1);
  EXPECT_FALSE(notice->activeSelf());
  EXPECT_EQ(game->money, 205);
  EXPECT_EQ(capture.count(engine::log::Level::Warning), 1);
}

}  // namespace
