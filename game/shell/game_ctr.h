#pragma once
// The game controller: the player's saved progress (level, money, upgrade levels, owned and
// ridden bike), the top bar, the race prize rules and the scene switches. One lives in the boot
// scene for the whole run and is reached through `GameCtr::_self`.
//
// Saved progress lives in the preference store under "nowLv", "money", "lv_sta", "lv_speed",
// "lv_income", "playerBikeID", "ifShowRaceBtn" (the room's flag) and "bikeInfo" (ownership
// string, one '0'/'1' per catalogue bike). Every change is written at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/ui/fwd.h"

/// The fixed bike catalogue: unlock level and price of each of the 7 bikes.
class BikeInfo : public engine::Component {
 public:
  struct ABike {
    int32_t unlockLv = 0;  // player level from which the bike may be bought
    int32_t cost = 0;      // price in money
  };
  /// Index = bike id; empty until Init.
  std::vector<ABike> bikes;
  /// Editor copies of the catalogue columns; nothing reads them.
  std::vector<int32_t> unlockLvAA{0, 3, 6, 9, 12, 15, 20};
  std::vector<int32_t> costAA{0, 600, 1200, 2500, 5000, 6000, 12000};

  /// Fills `bikes` with the 7 catalogue entries.
  void Init();

 private:
  std::vector<int32_t> unlockLvA{0, 3, 6, 9, 12, 15, 20};
  std::vector<int32_t> costA{0, 600, 1200, 2500, 5000, 6000, 12000};
};

class GameCtr : public engine::Component {
 public:
  static inline engine::Ref<GameCtr> _self;

  static constexpr int roomScene = 1, raceScene = 2, bikeScene = 3;
  /// Money per second while away; the game measures no time away, so nothing applies it.
  static constexpr float offlineMoneyPerSec = 0.5f;

  engine::Ref<engine::GameObject> TopUI;
  engine::Ref<engine::ui::Label> lvT;
  engine::Ref<engine::ui::Label> moneyT;
  /// Shown for a few seconds, once a run, when the progress cannot be written; made by
  /// `makeSaveNotice` (set by the scene) when first needed.
  engine::Ref<engine::GameObject> saveNotice;
  std::function<engine::GameObject*()> makeSaveNotice;
  static constexpr const char* kSaveNoticeText = "Progress cannot be saved now. It is kept and saved when possible.";
  /// Shown once, at the launch that found the save unreadable (damaged, or made by a newer
  /// version) and started a new game: made by `makeDamagedSaveDialog` (set by the scene) with
  /// damagedSaveText(); its OK button closes it.
  engine::Ref<engine::GameObject> damagedSaveDialog;
  std::function<engine::GameObject*(const std::string& text)> makeDamagedSaveDialog;
  /// What the dialog says, naming the file the old save was kept as.
  static std::string damagedSaveText(const std::string& keptFileName);

  int32_t nowLv = 1;
  int32_t money = 0;
  int32_t lv_sta = 60;
  int32_t lv_speed = 100;
  /// Income level in percent (100 = x1.0).
  int32_t lv_income = 100;
  int32_t playerBikeID = 0;
  std::string bikeInfoStr;
  /// Base race prize, not saved; the room recomputes it every frame.
  int32_t winMoney = 0;
  engine::Ref<BikeInfo> bikeInfo;

  // Values of a new save.
  static constexpr int32_t kStartLv = 1, kStartMoney = 200, kStartSta = 60, kStartSpeed = 100, kStartIncome = 100;

  /// Marks the controller to survive loads, fills the catalogue, loads or creates the save and
  /// loads the exercise room. Runs once before the first frame.
  void Init();
  /// Loads the save when "nowLv" exists, else creates it; then refreshes the top bar.
  void CheckSave();

  void levelUp();
  void SetLv(int32_t _value = 10);
  /// Adds a signed amount, saves it and counts the money label to it over 0.5 s.
  void GetMoney(int32_t _value);
  /// Pays the bike's cost and marks it owned (the ownership string is padded to the catalogue).
  /// An id outside the catalogue changes nothing.
  void BuyBike(int _bikeID);
  void SetPlayerBikeID(int32_t _value);
  /// Prize for a 1-based finishing place; changes nothing.
  int32_t GetRaceMoney(int32_t _place) const;
  void UpgradeSta(int32_t _value);
  void UpgradeSpeed(int32_t _value);
  void UpgradeIncome(int32_t _value);
  void GoRoomScene();
  void GoRaceScene();
  void GoBikeScene();
  void HideUI();
  void ShowUI();
  void GetBikeInfoStr();
  void ResetBikeInfo(const std::string& _str = "1000000");

  /// Number of catalogue bikes (0 before Init).
  int bikeCount() const;
  /// Whether the catalogue marks `bikeID` owned (characters missing from a short string read "0").
  bool ownsBike(int bikeID) const;
  /// The amount the money label shows right now.
  int32_t shownMoney() const { return lastMoney; }

 protected:
  void onWake() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

 private:
  void RefreshLv();
  void RefreshMoney();
  void WatchSaving();
  int32_t lastMoney = 0;
  bool saveNoticeShown_ = false;
  float saveNoticeLeft_ = 0;
};
