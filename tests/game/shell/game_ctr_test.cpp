#include <gtest/gtest.h>

#include "game/shell/game_ctr.h"
#include "engine/sdk/sdk.h"
#include "game/shell/sdk_wrapper.h"
#include "shell_fixture.h"

using engine::Prefs;

namespace {

// Design events sent since the mark.
struct EventLog {
  size_t mark = engine::sdk::analytics::designEvents().size();
  std::vector<engine::sdk::analytics::DesignEvent> since() const {
    auto all = engine::sdk::analytics::designEvents();
    return {all.begin() + static_cast<long>(mark), all.end()};
  }
};

using GameCtrSave = ShellTest;

TEST_F(GameCtrSave, FirstLaunchWritesTheNewSaveAndLoadsTheRoom) {
  GameCtr* game = boot();
  struct Key { const char* key; int value; };
  for (Key k : {Key{"nowLv", 1}, {"money", 200}, {"lv_sta", 60}, {"lv_speed", 100}, {"lv_income", 100},
                {"playerBikeID", 0}, {"ifShowRaceBtn", 0}})
    EXPECT_EQ(Prefs::getInt(k.key, -1), k.value) << k.key;
  EXPECT_EQ(Prefs::getString("bikeInfo"), "1000000");
  EXPECT_EQ(game->money, 200);
  EXPECT_EQ(game->bikeInfoStr, "1000000");
  EXPECT_EQ(GameCtr::_self.get(), game);
  EXPECT_TRUE(game->gameObject()->survivesLoads());
  frame();
  EXPECT_EQ(rt_->activeSceneIndex(), GameCtr::roomScene);
}

TEST_F(GameCtrSave, SecondLaunchReadsTheSaveBack) {
  GameCtr* game = boot();
  game->GetMoney(55);
  game->UpgradeIncome(10);
  game->levelUp();
  game->SetPlayerBikeID(2);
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
  EXPECT_EQ(game->money, 200);
  EXPECT_EQ(game->lv_sta, 60);
  EXPECT_EQ(Prefs::getInt("money"), 200);
}

TEST_F(GameCtrSave, AMissingOwnershipStringReadsAsNothingOwnedAndBuyingPadsIt) {
  Prefs::setInt("nowLv", 9);
  Prefs::setInt("money", 5000);
  GameCtr* game = boot();
  EXPECT_EQ(game->bikeInfoStr, "");
  EXPECT_FALSE(game->ownsBike(0));
  game->BuyBike(3);
  EXPECT_EQ(game->bikeInfoStr, "0001000");
  EXPECT_EQ(Prefs::getString("bikeInfo"), "0001000");
  EXPECT_EQ(game->money, 2500);
}

TEST_F(GameCtrSave, BuyingPaysMarksOwnedAndCountsTheLabelDown) {
  GameCtr* game = boot();
  game->money = 3000;
  Prefs::setInt("money", 3000);
  game->CheckSave();
  game->BuyBike(3);
  EXPECT_EQ(game->bikeInfoStr, "1001000");
  EXPECT_EQ(game->money, 500);
  EXPECT_EQ(Prefs::getInt("money"), 500);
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
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "upgrade_strange");
  EXPECT_EQ(sent[0].value, 62.0f);
  EXPECT_EQ(sent[1].name, "upgrade_speed");
  EXPECT_EQ(sent[1].value, 102.0f);
  EXPECT_EQ(sent[2].value, 110.0f);
  EXPECT_EQ(Prefs::getInt("lv_sta"), 62);
}

TEST_F(GameCtrSave, SceneSwitchesSendTheirEventAndLoad) {
  GameCtr* game = boot();
  frame();
  struct Case { void (GameCtr::*go)(); const char* event; int scene; };
  for (Case c : {Case{&GameCtr::GoRaceScene, "change_scene_race", 2}, {&GameCtr::GoBikeScene, "change_scene_custom_bike", 3},
                 {&GameCtr::GoRoomScene, "change_scene_exercise", 1}}) {
    EventLog log;
    (game->*c.go)();
    frame();
    EXPECT_EQ(rt_->activeSceneIndex(), c.scene);
    auto sent = log.since();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, c.event);
    EXPECT_FALSE(sent[0].value.has_value());
    EXPECT_EQ(GameCtr::_self.get(), game);  // the controller survives every load
  }
}

using SdkWrapper = ShellTest;

TEST_F(SdkWrapper, HidingTheGameStopsTimeAndASecondWrapperRemovesItself) {
  auto* first = engine::GameObject::create("sdk")->add<DiveZevuvOzovUrOzuDuzERU>();
  frame();
  EXPECT_TRUE(first->started());
  engine::Time::setTimeScale(0.2f);
  first->OnHideGame(false);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  first->OnHideGame(true);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  auto* second = engine::GameObject::create("sdk2")->add<DiveZevuvOzovUrOzuDuzERU>();
  engine::Ref<DiveZevuvOzovUrOzuDuzERU> secondRef = second;
  frame();
  EXPECT_TRUE(secondRef.empty());
  EXPECT_EQ(DiveZevuvOzovUrOzuDuzERU::Instance(), first);
}

}  // namespace
