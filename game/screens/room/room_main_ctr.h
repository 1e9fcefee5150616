#pragma once
// The exercise room: idle income from pedalling, the three upgrades, the race panel that
// appears after 36 s on the first visits, and the ways out to the race and the garage.
#include <string>

#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/ui/fwd.h"

class IconMaskCtr;
class BikeCtr;
class CharacterCtr;
class CharacterColorCtr;
class Racer_room;
class UI_playerStateCtr;

/// The floating idle payment (`moneyPer3Sec`, as "10"): rises and fades over `lifetime` seconds, then removes itself.
class MoneyPopup : public engine::Component {
 public:
  engine::Ref<engine::ui::Label> label;
  float lifetime = 1.2f;  // seconds
  float rise = 180;       // canvas units over the lifetime
  void Show(int amount);

 protected:
  void onStart() override;
};

/// Stands where the race button will appear while it is still locked: a grey button whose fill
/// grows over the wait and a line saying how long is left ("RACE in 23 s"). It only shows the
/// time; the room decides when the button comes.
class RaceUnlockCountdown : public engine::Component {
 public:
  /// The fill, anchored at its left end; its width runs from 0 to `fullWidth` over the wait.
  engine::Ref<engine::ui::RectTransform> fill;
  engine::Ref<engine::ui::Label> label;
  /// Canvas units.
  float fullWidth = 640;
  float fillHeight = 150;

  /// Shows the lock, counting down `seconds` of game time from now.
  void Begin(float seconds);
  /// Hides the lock (the button has come, or the player is leaving).
  void End();
  /// Whole seconds left, rounded up; 0 once the wait is over.
  int secondsLeft() const;
  /// The line shown for `seconds` left, e.g. "RACE in 23 s".
  static std::string TextFor(int seconds);

 protected:
  void onUpdate() override;

 private:
  double endsAt_ = 0;
  float total_ = 0;
};

class RoomMainCtr : public engine::Component {
 public:
  engine::Ref<IconMaskCtr> _iconMaskCtr;
  engine::Ref<engine::GameObject> RoomUI;
  engine::Ref<engine::ui::RectTransform> raceUIPanel;
  engine::Ref<engine::GameObject> raceBtnVFX;
  /// Where the race button will appear, shown while it waits on the first visits.
  engine::Ref<RaceUnlockCountdown> raceLock;
  /// The level-up burst; played by activating it again.
  engine::Ref<engine::GameObject> lvUpVFX;
  engine::Ref<engine::ui::Label> staLvT, staPriceT;
  engine::Ref<engine::ui::Button> staBtn;
  engine::Ref<engine::ui::Label> speedLvT, speedPriceT;
  engine::Ref<engine::ui::Button> speedBtn;
  engine::Ref<engine::ui::Label> incomeLvT, incomePriceT;
  engine::Ref<engine::ui::Button> incomeBtn;
  /// Template of the floating money number (an inactive object with a MoneyPopup).
  engine::Ref<engine::GameObject> moneyPopupTemplate;
  engine::Ref<BikeCtr> _bike;
  /// Seconds of crank time left until the next idle payment.
  float timeGap3Sec = 3;
  int moneyPer3Sec = 0;
  int staPirce = 0, speedPrice = 0, incomePrice = 0;
  std::string dollorMark = "<size=-12> $";

  // Button handlers. Each buy checks the money itself, so two presses in one frame pay once.
  void OnStaBtn();
  void OnSpeedBtn();
  void OnIncomeBtn();
  void OnRaceBtn();
  void OnBikeBtn();
  // Timed steps.
  void ShowUI();
  void ShowRaceUIPanel();
  void GoRace();
  void GoBike();

  /// Recomputes prices and the race prize base from the controller's levels.
  void RefreshPrices();

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void HideAll();
  void PlayLvUp();
  void PayIdle();
  bool leaving_ = false;
  // The race panel's elastic rise (owned here, so it ends with the room).
};

class RoomPlayerCtr : public engine::Component {
 public:
  engine::Ref<UI_playerStateCtr> stateUI;
  engine::Ref<CharacterCtr> _char;
  engine::Ref<BikeCtr> _bike;
  engine::Ref<CharacterColorCtr> _charColorCtr;
  engine::Ref<Racer_room> playerRacer;
  float bikeSpeed = 0;
  bool ifInit = false;
  float clickDefaultTime = 0.16f;
  float clickTime = 0;
  float attenuationDefaultTime = 1;
  float _f = 0, _lastF = 0;
  bool ifPressing = false;
  /// Game-clock times of the last press and release; 0 = never.
  float lastPressTime = 0, lastReleaseTime = 0;

  void Init();

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  engine::Ref<engine::Transform> padelAxit;
  engine::Ref<engine::Transform> assPos;
  bool pressOnControl_ = false;  // the pointer's current touch began over a UI control
};
