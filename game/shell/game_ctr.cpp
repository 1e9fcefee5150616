#include "game/shell/game_ctr.h"

#include <algorithm>
#include <limits>

#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/shell/progress_rules.h"
#include "game/shell/sdk_wrapper.h"

using engine::Prefs;

void BikeInfo::Init() {
  bikes.clear();
  for (size_t i = 0; i < 7; ++i) bikes.push_back({unlockLvA[i], costA[i]});
}

void GameCtr::onWake() { _self = this; }

void GameCtr::onStart() {
  engine::Time::setTargetFrameRate(60);
  Init();
}

void GameCtr::onDestroy() {
  if (_self.get() == this) _self.reset();
}

void GameCtr::Init() {
  gameObject()->markSurvivesLoads();
  if (BikeInfo* info = bikeInfo.get()) info->Init();
  CheckSave();
  // The store moved an unreadable save aside and started afresh: the player hears it once,
  // here (the next launch reads the new save).
  if (const auto kept = Prefs::keptAside(); !kept.empty() && makeDamagedSaveDialog) {
    damagedSaveDialog = makeDamagedSaveDialog(damagedSaveText(kept.filename().string()));
    if (damagedSaveDialog) damagedSaveDialog->setActive(true);
  }
  engine::Runtime::current().loadScene(roomScene);
}

std::string GameCtr::damagedSaveText(const std::string& keptFileName) {
  return "Your saved progress could not be read, so a new game has started.\n\nThe old save was kept as\n" +
         keptFileName;
}

namespace {
// An integer of the save; a value stored as another type, or missing from a save that exists,
// reads as 0 with a warning.
int32_t loadInt(const char* key) {
  if (!Prefs::hasKey(key)) {
    engine::log::warning("Saved progress: \"{}\" is missing; read as 0", key);
    return 0;
  }
  if (Prefs::typeOf(key) != Prefs::Type::Int) {
    engine::log::warning("Saved progress: \"{}\" is not an integer; read as 0", key);
    return 0;
  }
  return Prefs::getInt(key);
}
}  // namespace

void GameCtr::CheckSave() {
  if (Prefs::hasKey("nowLv")) {
    // The store is outside input: a value of the wrong type reads as its type's default, and
    // values play cannot reach are clamped here, each with a warning. Nothing is written back
    // until the player changes the value.
    constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
    nowLv = progress::clampLoaded("nowLv", loadInt("nowLv"), 0, progress::kMaxLevel);
    money = progress::clampLoaded("money", loadInt("money"), 0, kMaxInt);
    lv_sta = progress::clampLoaded("lv_sta", loadInt("lv_sta"), 0, progress::kMaxUpgradeLevel);
    lv_speed = progress::clampLoaded("lv_speed", loadInt("lv_speed"), 0, progress::kMaxUpgradeLevel);
    lv_income = progress::clampLoaded("lv_income", loadInt("lv_income"), 0, progress::kMaxUpgradeLevel);
    // A bike outside the catalogue is shown and raced as bike 0 where it is used.
    playerBikeID = loadInt("playerBikeID");
    std::string stored;
    if (Prefs::hasKey("bikeInfo") && Prefs::typeOf("bikeInfo") != Prefs::Type::String)
      engine::log::warning("Saved progress: \"bikeInfo\" is not text; read as \"\"");
    else
      stored = Prefs::getString("bikeInfo");
    bikeInfoStr = progress::ownershipDigits(stored);
    if (bikeInfoStr != stored)
      engine::log::warning("Saved progress: \"bikeInfo\" holds characters other than 0 and 1; they read as 0");
  } else {
    nowLv = kStartLv;
    money = kStartMoney;
    lv_sta = kStartSta;
    lv_speed = kStartSpeed;
    lv_income = kStartIncome;
    playerBikeID = 0;
    bikeInfoStr = progress::newOwnership(bikeCount());
    // "nowLv" marks a save as existing, so it goes last: the store commits a frame's writes
    // together, and even written one by one a save cut short is created again next launch.
    Prefs::setInt("money", money);
    Prefs::setInt("lv_sta", lv_sta);
    Prefs::setInt("lv_speed", lv_speed);
    Prefs::setInt("lv_income", lv_income);
    Prefs::setInt("playerBikeID", playerBikeID);
    Prefs::setInt("ifShowRaceBtn", 0);
    Prefs::setString("bikeInfo", bikeInfoStr);
    Prefs::setInt("nowLv", nowLv);
    engine::log::info("bikeInfoStr =>{}", bikeInfoStr);
  }
  RefreshLv();
  lastMoney = money;
  engine::tween::killTarget(this);  // label counts still running
  RefreshMoney();
}

void GameCtr::levelUp() {
  nowLv = progress::addSaturated(nowLv, 1);
  Prefs::setInt("nowLv", nowLv);
  RefreshLv();
}

void GameCtr::SetLv(int32_t _value) {
  nowLv = _value;
  Prefs::setInt("nowLv", nowLv);
  RefreshLv();
}

void GameCtr::GetMoney(int32_t _value) {
  lastMoney = money;
  money = progress::addSaturated(money, _value);
  Prefs::setInt("money", money);
  // The label counts to the new amount; each call starts its own count, bound to this
  // controller (it dies with it), and the one made last writes last.
  engine::tween::value([this] { return lastMoney; },
                       [this](int32_t shown) {
                         lastMoney = shown;
                         RefreshMoney();
                       },
                       money, 0.5f)
      .boundTo(this);
}

void GameCtr::WatchSaving() {
  if (!saveNoticeShown_ && Prefs::writeFailing()) {
    saveNoticeShown_ = true;
    saveNoticeLeft_ = 5;
    if (!saveNotice && makeSaveNotice) saveNotice = makeSaveNotice();
    if (saveNotice) saveNotice->setActive(true);
    engine::log::warning("Progress cannot be saved now; it is kept and written when possible");
  } else if (saveNoticeLeft_ > 0) {
    saveNoticeLeft_ -= engine::Time::unscaledDeltaTime();
    if (saveNoticeLeft_ <= 0 && saveNotice) saveNotice->setActive(false);
  }
}

void GameCtr::onUpdate() { WatchSaving(); }

void GameCtr::BuyBike(int _bikeID) {
  if (_bikeID < 0 || _bikeID >= bikeCount()) {
    engine::log::warning("BuyBike: no bike {}", _bikeID);
    return;
  }
  int32_t cost = bikeInfo->bikes[static_cast<size_t>(_bikeID)].cost;
  GetMoney(-cost);
  engine::log::info("购买{}号车，花钱:{}买之前 bikeInfoStr = {}", _bikeID, cost, bikeInfoStr);
  bikeInfoStr = progress::ownershipAfterBuy(bikeInfoStr, _bikeID, bikeCount());
  engine::log::info("买之后 bikeInfoStr ={}", bikeInfoStr);
  Prefs::setString("bikeInfo", bikeInfoStr);
}

void GameCtr::SetPlayerBikeID(int32_t _value) {
  playerBikeID = _value;
  Prefs::setInt("playerBikeID", playerBikeID);
}

int32_t GameCtr::GetRaceMoney(int32_t _place) const { return progress::raceMoney(winMoney, lv_income, _place); }

void GameCtr::UpgradeSta(int32_t _value) {
  lv_sta = progress::addSaturated(lv_sta, _value);
  Prefs::setInt("lv_sta", lv_sta);
  DiveZevuvOzovUrOzuDuzERU::Event("upgrade_strange", lv_sta);
}

void GameCtr::UpgradeSpeed(int32_t _value) {
  lv_speed = progress::addSaturated(lv_speed, _value);
  Prefs::setInt("lv_speed", lv_speed);
  DiveZevuvOzovUrOzuDuzERU::Event("upgrade_speed", lv_speed);
}

void GameCtr::UpgradeIncome(int32_t _value) {
  lv_income = progress::addSaturated(lv_income, _value);
  Prefs::setInt("lv_income", lv_income);
  DiveZevuvOzovUrOzuDuzERU::Event("upgrade_income", lv_income);
}

void GameCtr::GoRoomScene() {
  DiveZevuvOzovUrOzuDuzERU::Event("change_scene_exercise");
  engine::Runtime::current().loadScene(roomScene);
}

void GameCtr::GoRaceScene() {
  DiveZevuvOzovUrOzuDuzERU::Event("change_scene_race");
  engine::Runtime::current().loadScene(raceScene);
}

void GameCtr::GoBikeScene() {
  DiveZevuvOzovUrOzuDuzERU::Event("change_scene_custom_bike");
  engine::Runtime::current().loadScene(bikeScene);
}

void GameCtr::HideUI() {
  if (TopUI) TopUI->setActive(false);
}

void GameCtr::ShowUI() {
  if (TopUI) TopUI->setActive(true);
}

void GameCtr::GetBikeInfoStr() { engine::log::info("{}", Prefs::getString("bikeInfo")); }

void GameCtr::ResetBikeInfo(const std::string& _str) {
  (void)_str;
  bikeInfoStr = "1000000";
  Prefs::setString("bikeInfo", bikeInfoStr);
}

int GameCtr::bikeCount() const { return bikeInfo ? static_cast<int>(bikeInfo->bikes.size()) : 0; }

bool GameCtr::ownsBike(int bikeID) const { return progress::isOwned(bikeInfoStr, bikeID); }

void GameCtr::RefreshLv() {
  if (lvT) lvT->setText(fmt::format("<size=-6>Lv</size> {}", nowLv));
}

void GameCtr::RefreshMoney() {
  if (moneyT) moneyT->setText(std::to_string(lastMoney));
}
