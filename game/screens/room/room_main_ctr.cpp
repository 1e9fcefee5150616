/*
 * Runs the exercise room from the player's touch to the money it earns. RoomPlayerCtr turns
 * presses into an effort from 0 to 1 and feeds it to the racer; RoomMainCtr reads the bike's
 * speed, counts down to the next idle payment and spawns a MoneyPopup for it. The upgrade handlers
 * spend that money, with prices recomputed from the levels kept in GameCtr. Leaving sets leaving_
 * first, which stops purchases, a second exit and a late reveal of the race panel.
 */
#include "game/screens/room/room_main_ctr.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/character_color_ctr.h"
#include "game/models/racer.h"
#include "game/shell/game_ctr.h"
#include "game/shell/game_sounds.h"
#include "game/shell/icon_mask_ctr.h"
#include "game/shell/player_hud.h"
#include "game/shell/progress_rules.h"

using engine::Vec2;
namespace tw = engine::tween;

namespace {

constexpr float kPanelHiddenY = -316;
constexpr float kPanelRiseFromY = -100;
constexpr float kPanelRiseSeconds = 1;
constexpr float kRaceButtonDelay = 36;

// Switching the object off first makes it activate afresh even if the last burst is still showing.
void replay(engine::GameObject* effect) {
  if (!effect) return;
  effect->setActive(false);
  effect->setActive(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void MoneyPopup::Show(int amount) {
  if (label) label->setText(std::to_string(amount));
}

void MoneyPopup::onStart() {
  // Rises with an out-quad ease and fades out with an in-quad one, then goes.
  auto* rt = component<engine::ui::RectTransform>();
  if (rt) tw::anchoredY(rt, rt->anchoredPosition().y + rise, lifetime).ownedBy(this);
  if (label) tw::alpha(label.get(), 0, lifetime).withEase(tw::Ease::InQuad).ownedBy(this);
  // A tween that changes nothing serves as the timer, so the popup is removed after its lifetime
  // even when it has no label or rect.
  tw::value([] { return 0.0f; }, [](float) {}, 0.0f, lifetime)
      .onFinished([this] { engine::destroy(gameObject()); })
      .ownedBy(this);
}

// ---------------------------------------------------------------------------------------------

void RaceUnlockCountdown::Begin(float seconds) {
  total_ = std::max(seconds, 0.0f);
  // The end is stored as a moment on the game clock, so the remaining time is always derived and
  // no per-frame error adds up.
  endsAt_ = engine::Time::time() + total_;
  gameObject()->setActive(true);
  // Refreshes at once, so the lock does not appear with the text and width of an earlier
  // countdown.
  onUpdate();
}

void RaceUnlockCountdown::End() { gameObject()->setActive(false); }

int RaceUnlockCountdown::secondsLeft() const {
  // The small margin stops rounding noise from adding a second: 36.0000000001 left would otherwise
  // round up to 37.
  return std::max(0, static_cast<int>(std::ceil(endsAt_ - engine::Time::time() - 1e-6)));
}

std::string RaceUnlockCountdown::TextFor(int seconds) { return fmt::format("RACE in {} s", seconds); }

void RaceUnlockCountdown::onUpdate() {
  const double left = std::max(0.0, endsAt_ - engine::Time::time());
  // With 9 of 36 seconds left, done is 0.75 and the fill is 480 of 640 wide. A zero wait counts as
  // done, which also avoids dividing by zero.
  const float done = total_ > 0 ? std::clamp(1 - static_cast<float>(left / total_), 0.0f, 1.0f) : 1.0f;
  if (engine::ui::RectTransform* f = fill.get()) f->setSizeDelta({fullWidth * done, fillHeight});
  if (engine::ui::Label* l = label.get()) {
    std::string text = TextFor(secondsLeft());
    if (l->text() != text) l->setText(std::move(text));
  }
}

// ---------------------------------------------------------------------------------------------

void RoomMainCtr::onStart() {
  HideAll();
  if (BikeCtr* bike = _bike.get()) game_sounds::followCrank(bike->frontWheelAxit.get());
  if (IconMaskCtr* mask = _iconMaskCtr.get()) {
    mask->gameObject()->setActive(true);
    mask->MaskOut(0.5f);
  }
  invoke("ShowUI", 0.5f, [this] { ShowUI(); });
}

void RoomMainCtr::HideAll() {
  if (GameCtr* game = GameCtr::_self.get()) game->HideUI();
  if (RaceUnlockCountdown* lock = raceLock.get()) lock->End();
  if (RoomUI) RoomUI->setActive(false);
}

void RoomMainCtr::ShowUI() {
  if (GameCtr* game = GameCtr::_self.get()) game->ShowUI();
  if (RoomUI) RoomUI->setActive(true);
  // Once the button has been revealed this saved flag skips the wait, and the panel stands at its
  // resting place straight away.
  if (engine::Prefs::getInt("ifShowRaceBtn") != 0) {
    if (raceBtnVFX) raceBtnVFX->setActive(false);
    if (raceUIPanel) raceUIPanel->setAnchoredPosition({0, 0});
    return;
  }
  if (RaceUnlockCountdown* lock = raceLock.get()) lock->Begin(kRaceButtonDelay);
  if (raceUIPanel) {
    raceUIPanel->setAnchoredPosition({0, kPanelHiddenY});
    // The panel stays inactive during the wait, so its button cannot be pressed early; the lock
    // stands in its place.
    raceUIPanel->gameObject()->setActive(false);
  }
  invoke("ShowRaceUIPanel", kRaceButtonDelay, [this] { ShowRaceUIPanel(); });
}

void RoomMainCtr::ShowRaceUIPanel() {
  // The delayed call may arrive after the player has chosen to leave. Returning here keeps the
  // saved flag unwritten and the panel hidden.
  if (leaving_) return;
  engine::Prefs::setInt("ifShowRaceBtn", 1);
  if (RaceUnlockCountdown* lock = raceLock.get()) lock->End();
  if (raceBtnVFX) raceBtnVFX->setActive(true);
  if (raceUIPanel) {
    raceUIPanel->gameObject()->setActive(true);
    raceUIPanel->setAnchoredPosition({0, kPanelRiseFromY});
    tw::anchoredY(raceUIPanel.get(), 0, kPanelRiseSeconds).withEase(tw::Ease::OutElastic).ownedBy(this);
  }
}

void RoomMainCtr::RefreshPrices() {
  GameCtr* game = GameCtr::_self.get();
  if (!game) return;
  auto prices = progress::upgradePrices(game->lv_sta, game->lv_speed, game->lv_income);
  staPirce = prices.sta;
  speedPrice = prices.speed;
  incomePrice = prices.income;
  // The prize base follows from the prices, so it must be renewed with them; the idle payment in
  // onUpdate is computed from it.
  game->winMoney = progress::winMoneyFor(prices);
}

void RoomMainCtr::onUpdate() {
  GameCtr* game = GameCtr::_self.get();
  if (!game) return;
  RefreshPrices();
  if (staLvT) staLvT->setText(std::to_string(game->lv_sta));
  if (speedLvT) speedLvT->setText(std::to_string(game->lv_speed));
  if (incomeLvT) incomeLvT->setText(std::to_string(game->lv_income));
  if (staPriceT) staPriceT->setText(fmt::format("{}{}", staPirce, dollorMark));
  if (speedPriceT) speedPriceT->setText(fmt::format("{}{}", speedPrice, dollorMark));
  if (incomePriceT) incomePriceT->setText(fmt::format("{}{}", incomePrice, dollorMark));
  if (staBtn) staBtn->setInteractable(progress::canBuy(game->money, staPirce));
  if (speedBtn) speedBtn->setInteractable(progress::canBuy(game->money, speedPrice));
  if (incomeBtn) incomeBtn->setInteractable(progress::canBuy(game->money, incomePrice));

  moneyPer3Sec = progress::idlePayment(game->winMoney, game->lv_income);
  float crank = _bike ? _bike->bikeSpeed : 0;
  // Time runs with the square of the crank speed: at speed 1 a payment takes 3 seconds, at 2 it
  // takes 0.75, at 0.5 it takes 12, and a still bike earns nothing.
  timeGap3Sec -= engine::Time::deltaTime() * crank * crank;
  if (timeGap3Sec < 0) {
    // Adding 3 instead of resetting to 3 keeps the overshoot: -0.2 becomes 2.8. At most one
    // payment is made per frame.
    timeGap3Sec += 3;
    PayIdle();
  }
}

// Needs a live GameCtr and a fresh moneyPer3Sec; onUpdate, its caller, has ensured both by this
// point.
void RoomMainCtr::PayIdle() {
  GameCtr* game = GameCtr::_self.get();
  game->GetMoney(moneyPer3Sec);
  if (moneyPopupTemplate && RoomUI) {
    engine::GameObject* popup = engine::instantiate(moneyPopupTemplate.get(), RoomUI->transform());
    popup->setActive(true);
    if (auto* rt = popup->component<engine::ui::RectTransform>())
      rt->setAnchoredPosition({static_cast<float>(engine::Random::range(-10, 10)), -250});
    if (auto* m = popup->component<MoneyPopup>()) m->Show(moneyPer3Sec);
  }
  game_sounds::play(Sfx::Coin);
  engine::log::info("触发一个粒子特效");
}

void RoomMainCtr::PlayLvUp() {
  replay(lvUpVFX.get());
  game_sounds::play(Sfx::Upgrade);
}

void RoomMainCtr::OnStaBtn() {
  GameCtr* game = GameCtr::_self.get();
  // Prices are refreshed before the check, so a second press in the same frame is judged against
  // the new level's price and the money that is left.
  RefreshPrices();
  if (!game || leaving_ || !progress::canBuy(game->money, staPirce)) return;
  // The checked price is copied, so the charge below is the amount the player could afford
  // whatever happens to the field in between.
  int price = staPirce;
  PlayLvUp();
  game->UpgradeSta(2);
  game->GetMoney(-price);
  RefreshPrices();
}

void RoomMainCtr::OnSpeedBtn() {
  GameCtr* game = GameCtr::_self.get();
  RefreshPrices();
  if (!game || leaving_ || !progress::canBuy(game->money, speedPrice)) return;
  int price = speedPrice;
  PlayLvUp();
  game->UpgradeSpeed(2);
  game->GetMoney(-price);
  RefreshPrices();
}

void RoomMainCtr::OnIncomeBtn() {
  GameCtr* game = GameCtr::_self.get();
  RefreshPrices();
  if (!game || leaving_ || !progress::canBuy(game->money, incomePrice)) return;
  int price = incomePrice;
  PlayLvUp();
  game->UpgradeIncome(10);
  game->GetMoney(-price);
  RefreshPrices();
}

void RoomMainCtr::OnRaceBtn() {
  if (leaving_) return;
  // Set before anything else, so a second press during the fade cannot schedule another scene
  // change.
  leaving_ = true;
  HideAll();
  if (IconMaskCtr* mask = _iconMaskCtr.get()) mask->MaskIn(1);
  invoke("GoRace", 1, [this] { GoRace(); });
}

void RoomMainCtr::OnBikeBtn() {
  if (leaving_) return;
  leaving_ = true;
  HideAll();
  // HideAll has just hidden the shared HUD as well; on the way to the garage it is brought back,
  // unlike on the way to the race.
  if (GameCtr* game = GameCtr::_self.get()) game->ShowUI();
  if (IconMaskCtr* mask = _iconMaskCtr.get()) mask->MaskIn(1);
  invoke("GoBike", 1, [this] { GoBike(); });
}

void RoomMainCtr::GoRace() {
  if (GameCtr* game = GameCtr::_self.get()) game->GoRaceScene();
}

void RoomMainCtr::GoBike() {
  if (GameCtr* game = GameCtr::_self.get()) game->GoBikeScene();
}

// ---------------------------------------------------------------------------------------------

void RoomPlayerCtr::onStart() { Init(); }

void RoomPlayerCtr::Init() {
  if (ifInit) return;
  ifInit = true;
  Racer_room* racer = playerRacer.get();
  if (!racer) return;
  // The parts are handed over before InitRacer, and the gauge is set up after it because it takes
  // the racer's maximum stamina.
  racer->_characterCtr = _char;
  racer->_CharacterColorCtr = _charColorCtr;
  if (CharacterColorCtr* colors = _charColorCtr.get()) colors->Init();
  racer->_bikeCtr = _bike;
  racer->InitRacer();
  if (UI_playerStateCtr* ui = stateUI.get()) ui->Init(racer->_maxStamina, 25);
}

void RoomPlayerCtr::onUpdate() {
  if (!ifInit) return;
  float now = static_cast<float>(engine::Time::time());
  // A touch that begins on a button (an upgrade, the garage) is the button's, not a pedal
  // stroke: neither its press nor its release (which would start the fade) pedals.
  if (engine::input::pointerDown()) pressOnControl_ = engine::ui::isPointerOverControl();
  if (engine::input::pointerDown() && !pressOnControl_) {
    ifPressing = true;
    lastPressTime = now;
  }
  // pressOnControl_ keeps its value until the next press, so a release is judged by where the
  // touch began, not by where it ends.
  if (engine::input::pointerUp() && !pressOnControl_) {
    ifPressing = false;
    lastReleaseTime = now;
  }
  float percent;
  // A press ramps up over clickDefaultTime even if released sooner: 0.04 s into 0.16 s gives 0.25.
  // Taking the larger of this and the last value keeps a press during the fade from dropping the
  // effort.
  if (lastPressTime != 0 && now - lastPressTime < clickDefaultTime) {
    _f = (now - lastPressTime) / clickDefaultTime;
    // Moving the release time along makes the fade after a quick tap start when the ramp ends, not
    // when the finger lifted.
    lastReleaseTime = now;
    percent = std::max(_lastF, std::clamp(_f, 0.0f, 1.0f));
  } else if (ifPressing) {
    percent = 1;
  } else if (lastReleaseTime != 0 && now - lastReleaseTime < attenuationDefaultTime) {
    // With a fade of 1 s, the effort is 0.75 a quarter of a second after the release.
    percent = std::clamp(1 - (now - lastReleaseTime) / attenuationDefaultTime, 0.0f, 1.0f);
  } else {
    percent = 0;
  }
  _f = _lastF = percent;
  Racer_room* racer = playerRacer.get();
  if (racer) racer->AddForce(percent);
  if (UI_playerStateCtr* ui = stateUI.get()) {
    if (racer) {
      ui->sta = racer->_stamina;
      ui->speed = racer->_speed;
    }
    ui->a = _f;
  }
}
