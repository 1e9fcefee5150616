/*
 * Checks the room screen and the parts used with it: upgrades and their prices, idle income, the
 * wait for the race button, leaving the room, the icon mask, hints, the camera's fit and pedalling
 * by touch. The room tests boot the game, build a small room by hand and attach just the UI they
 * need before the next frame. They then set money, levels or crank speed, press buttons by calling
 * the handlers, and let time pass. Prices, panels and payments are brought up to date in frames,
 * while a press takes effect at once.
 */
#include <gtest/gtest.h>

#include "../../button_press.h"
#include "../../shell/shell_fixture.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/racer.h"
#include "game/screens/room/room_main_ctr.h"
#include "game/shell/camera_fit.h"
#include "game/shell/hint_ani.h"
#include "game/shell/icon_mask_ctr.h"

using engine::Prefs;

namespace {

class RoomTest : public ShellTest {
 protected:
  RoomMainCtr* room = nullptr;
  BikeCtr* bike = nullptr;
  GameCtr* game = nullptr;

  void makeRoom() {
    game = boot();
    frame();  // the room load the controller asked for
    // Holds activation back until the function returns, so the room controller wakes with its bike
    // and RoomUI already assigned. Tests that add more UI do so after this but before their first
    // frame.
    engine::Runtime::ActivationBatch batch;
    engine::GameObject* o = engine::GameObject::create("Room");
    bike = engine::GameObject::create("bike", o->transform())->add<BikeCtr>();
    room = o->add<RoomMainCtr>();
    room->_bike = bike;
    room->RoomUI = engine::GameObject::create("RoomUI", o->transform());
  }
};

TEST_F(RoomTest, BuyingNeedsTheFullPriceAndTwoPressesInOneFramePayOnce) {
  makeRoom();
  frame();
  struct Case {
    int money;
    bool bought;
    int moneyAfter;
  };
  // At level 60 the price is 100 and a purchase adds 2 levels, which raises it to 150. With 100
  // the second press therefore finds nothing left to pay with; with 250 both succeed, so that row
  // is checked by its own branch.
  for (Case c : {Case{99, false, 99}, Case{100, true, 0}, Case{250, true, 150}}) {
    // No frame runs between the rows, so the press itself has to work out the price from the level
    // just written; a price kept from the row before would be wrong here.
    game->lv_sta = 60;
    game->money = c.money;
    room->OnStaBtn();
    room->OnStaBtn();  // the second press of the same frame finds the new price or too little money
    if (c.money == 250) {
      EXPECT_EQ(game->lv_sta, 64);  // 100 then 150: both affordable
      EXPECT_EQ(game->money, 0);
      continue;
    }
    EXPECT_EQ(game->lv_sta, c.bought ? 62 : 60) << c.money;
    EXPECT_EQ(game->money, c.moneyAfter) << c.money;
  }
  game->money = 100;
  // Income costs 100 at level 100 and rises by 10 levels a purchase; the second press has no money
  // left.
  game->lv_income = 100;
  room->OnIncomeBtn();
  room->OnIncomeBtn();
  EXPECT_EQ(game->lv_income, 110);
  EXPECT_EQ(game->money, 0);
  EXPECT_GE(game->money, 0);
}

TEST_F(RoomTest, IdleIncomeFollowsTheCrankSquaredOncePerFrameAtMost) {
  makeRoom();
  frame();
  game->money = 0;
  // Restarts the countdown, since the frame above may have used some of it. It runs down by the
  // crank speed squared, so at 2 the 3 seconds last 3 / 4 = 0.75 s. The payments fall at 0.75, 1.5
  // and 2.25 s, just inside the 138 frames.
  room->timeGap3Sec = 3;
  // At 2 turns per second a payment every 0.75 s: 3 in 2.3 s.
  for (int i = 0; i < 138; ++i) {
    bike->bikeSpeed = 2;
    frame();
  }
  EXPECT_EQ(game->money, 3 * 10);
  EXPECT_EQ(room->moneyPer3Sec, 10);
  // A frame of 5 s at rest (1 turn per second) pays once, not several times.
  bike->bikeSpeed = 1;
  room->timeGap3Sec = 3;
  // Raises the clock's limit on a frame's length, which could otherwise cut the 5 s short and hide
  // a double payment.
  rt_->clock().maximumDeltaTime = 10;
  frame(5.0);
  // With the crank stopped, one more frame shows that the 2 s by which the long frame overran the
  // countdown are not paid later.
  bike->bikeSpeed = 0;
  frame();
  EXPECT_EQ(game->money, 4 * 10);
  EXPECT_EQ(game->winMoney, 50);
}

// Levels below their starting values (a damaged or partial save: only "nowLv" stored) give
// negative prices; such an upgrade is never bought, so it neither charges nor pays.
TEST_F(RoomTest, NegativePricesAreNeitherChargedNorPaid) {
  makeRoom();
  auto* canvas = engine::GameObject::create("canvas");
  canvas->add<engine::ui::Canvas>();
  engine::ui::Button* buttons[3];
  for (auto*& b : buttons) b = engine::GameObject::create("btn", canvas->transform())->add<engine::ui::Button>();
  room->staBtn = buttons[0];
  room->speedBtn = buttons[1];
  room->incomeBtn = buttons[2];
  game->lv_sta = 0;
  game->lv_speed = 0;
  game->lv_income = 0;
  // Plenty of money, so that a refusal can come only from the negative price.
  game->money = 5000;
  frame();
  // Stamina costs 25 more per level, 100 at level 60, so level 0 comes to 100 - 60 * 25 = -1400.
  // Income costs 10 more per level, 100 at level 100, which gives -900.
  EXPECT_EQ(room->staPirce, -1400);
  EXPECT_EQ(room->speedPrice, -900);
  EXPECT_EQ(room->incomePrice, -900);
  for (auto* b : buttons) EXPECT_FALSE(b->interactable());
  // The handlers are called directly, past the disabled buttons, so they have to refuse the
  // purchase themselves.
  room->OnStaBtn();
  room->OnSpeedBtn();
  room->OnIncomeBtn();
  EXPECT_EQ(game->money, 5000);
  EXPECT_EQ(game->lv_sta, 0);
  EXPECT_EQ(game->lv_speed, 0);
  EXPECT_EQ(game->lv_income, 0);
}

TEST_F(RoomTest, TheIdlePopupShowsThePayment) {
  makeRoom();
  auto* canvas = engine::GameObject::create("canvas");
  canvas->add<engine::ui::Canvas>();
  room->RoomUI->transform()->setParent(canvas->transform());
  engine::GameObject* popup = engine::GameObject::create("moneyPopup", canvas->transform());
  popup->add<engine::ui::RectTransform>();
  auto* ctr = popup->add<MoneyPopup>();
  ctr->label = engine::GameObject::create("moneyT", popup->transform())->add<engine::ui::Label>();
  // The template is switched off so that it doesn't show as a popup itself; the room makes a copy
  // for a payment.
  popup->setActive(false);
  room->moneyPopupTemplate = popup;
  frame();
  // Leaves so little of the countdown that the next frame at speed 1 is certain to pay.
  room->timeGap3Sec = 0.001f;
  bike->bikeSpeed = 1;
  frame();  // one payment
  std::vector<std::string> shown;
  // The search includes inactive objects, but the template hangs under the canvas and not under
  // RoomUI, so it isn't counted. Exactly one text means exactly one popup for the payment.
  for (MoneyPopup* p : room->RoomUI->componentsInChildren<MoneyPopup>(true)) shown.push_back(p->label->text());
  EXPECT_EQ(shown, std::vector<std::string>{std::to_string(room->moneyPer3Sec)});
  EXPECT_EQ(shown.at(0), "10");
}

TEST_F(RoomTest, TheRacePanelWaitsThirtySixSecondsOnTheFirstVisits) {
  makeRoom();
  auto* canvas = engine::GameObject::create("canvas");
  canvas->add<engine::ui::Canvas>();
  auto* panel = engine::GameObject::create("raceUIPanel", canvas->transform())->add<engine::ui::RectTransform>();
  room->raceUIPanel = panel;
  // The UI appears at 0.5 s and the wait of 36 s starts there, so the button is due at 36.5 s. The
  // checks fall at 0.6, 35.6 and 37.1 s; the last second is for the slide from -316 up to 0.
  run(0.6);
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_EQ(panel->anchoredPosition().y, -316);
  run(35.0);
  EXPECT_EQ(Prefs::getInt("ifShowRaceBtn"), 0);
  run(1.5);
  EXPECT_EQ(Prefs::getInt("ifShowRaceBtn"), 1);
  EXPECT_TRUE(panel->gameObject()->activeSelf());
  run(1.0);
  EXPECT_NEAR(panel->anchoredPosition().y, 0, 0.5f);
}

// The locked button stands where the race button will come and counts the wait down; it goes
// when the button comes and never shows once the button has been unlocked.
TEST_F(RoomTest, TheLockedRaceButtonCountsDownTheWait) {
  makeRoom();
  auto* canvas = engine::GameObject::create("canvas");
  canvas->add<engine::ui::Canvas>();
  room->raceUIPanel = engine::GameObject::create("raceUIPanel", canvas->transform())->add<engine::ui::RectTransform>();
  engine::GameObject* lockObject = engine::GameObject::create("raceLock", canvas->transform());
  lockObject->add<engine::ui::RectTransform>();
  auto* lock = lockObject->add<RaceUnlockCountdown>();
  lock->fill = engine::GameObject::create("fill", lockObject->transform())->add<engine::ui::RectTransform>();
  lock->label = engine::GameObject::create("label", lockObject->transform())->add<engine::ui::Label>();
  // Starts hidden; the room has to switch it on when the wait begins.
  lockObject->setActive(false);
  room->raceLock = lock;
  run(0.6);  // the UI shows at 0.5 s: the wait starts there
  ASSERT_TRUE(lockObject->activeSelf());
  EXPECT_EQ(lock->label->text(), "RACE in 36 s");
  EXPECT_LT(lock->fill->sizeDelta().x, 0.01f * lock->fullWidth);
  // The label rounds up. By now 0.1 s of the wait has gone, and 18 s later 18.1 s have: 17.9 s
  // left reads as 18, and the fill stands at 18.1 / 36, about half. At 35.6 s the last 0.4 s still
  // read as 1, and 0.6 s more takes the wait past its end.
  run(18.0);
  EXPECT_EQ(lock->secondsLeft(), 18);
  EXPECT_EQ(lock->label->text(), "RACE in 18 s");
  EXPECT_NEAR(lock->fill->sizeDelta().x, 0.5f * lock->fullWidth, 0.02f * lock->fullWidth);
  run(17.5);
  EXPECT_EQ(lock->label->text(), "RACE in 1 s");
  EXPECT_FALSE(room->raceUIPanel->gameObject()->activeSelf());
  run(0.6);
  EXPECT_TRUE(room->raceUIPanel->gameObject()->activeSelf());
  EXPECT_FALSE(lockObject->activeSelf());
  EXPECT_EQ(Prefs::getInt("ifShowRaceBtn"), 1);

  room->ShowUI();  // a later visit: the button is there at once, no lock
  EXPECT_FALSE(lockObject->activeSelf());
  // Checked without a frame in between: on a later visit the panel is put in place and does not
  // slide in.
  EXPECT_EQ(room->raceUIPanel->anchoredPosition().y, 0);
}

TEST_F(RoomTest, LeavingClosesTheMaskAndLoadsASecondLater) {
  makeRoom();
  frame();
  // The first press decides the way out: the race scene, index 2, has to load although the bike
  // button was pressed right after. The checks at 0.9 s and 1.1 s bracket the one second the mask
  // gets to close.
  room->OnRaceBtn();
  room->OnBikeBtn();  // a second way out in the same moment is ignored
  run(0.9);
  EXPECT_EQ(rt_->activeSceneIndex(), 1);
  run(0.2);
  EXPECT_EQ(rt_->activeSceneIndex(), 2);
}

using MaskTest = ShellTest;

TEST_F(MaskTest, OpenAndCloseScaleTheHoleAndSwitchTheCover) {
  engine::GameObject* cam = engine::GameObject::create("cam");
  cam->transform()->setPosition({1, 2, 3});
  engine::GameObject* m = engine::GameObject::create("mask");
  IconMaskCtr* mask;
  engine::GameObject *fill, *volume;
  {
    // The mask attaches itself to the camera when it wakes, so cameraTrans must be set before the
    // batch ends. The three checks after the block read the result of that: child of the camera,
    // 0.5 in front of it, fully open at scale 3.
    engine::Runtime::ActivationBatch batch;
    mask = m->add<IconMaskCtr>();
    mask->cameraTrans = cam->transform();
    fill = engine::GameObject::create("fill");
    volume = engine::GameObject::create("volume");
    mask->fillQuad = fill;
    mask->globalVolume = volume;
  }
  EXPECT_EQ(m->transform()->parent(), cam->transform());
  EXPECT_EQ(m->transform()->localPosition(), engine::Vec3(0, 0, 0.5f));
  EXPECT_EQ(m->transform()->localScale().x, 3);
  // Switched on by hand so that MaskOut is seen to remove the cover.
  fill->setActive(true);
  mask->MaskOut(0.5f);
  EXPECT_FLOAT_EQ(m->transform()->localScale().x, 0.001f);
  EXPECT_FALSE(fill->activeSelf());
  EXPECT_FALSE(volume->activeSelf());
  // Half of the 0.5 s has passed; a steady growth from 0.001 to 3 would already be at about 1.5.
  run(0.25);
  float mid = m->transform()->localScale().x;
  EXPECT_LT(mid, 0.5f);  // ease-in: slow start
  run(0.3);
  EXPECT_FLOAT_EQ(m->transform()->localScale().x, 3);
  // The volume is off while the hole moves and comes back only when it has finished opening.
  EXPECT_TRUE(volume->activeSelf());

  mask->MaskIn(1);
  EXPECT_FLOAT_EQ(m->transform()->localScale().x, 2);
  EXPECT_FALSE(volume->activeSelf());
  // A fifth of the way in, a steady shrink from 2 would still be at about 1.6. The cover stays off
  // until the hole has closed, or it would hide the shrinking.
  run(0.2);
  EXPECT_LT(m->transform()->localScale().x, 1.0f);  // ease-out: fast start
  EXPECT_FALSE(fill->activeSelf());
  run(0.85);
  EXPECT_FLOAT_EQ(m->transform()->localScale().x, 0.001f);
  EXPECT_TRUE(fill->activeSelf());
  EXPECT_FALSE(volume->activeSelf());

  // Without a volume both run the same.
  mask->globalVolume.reset();
  // The reference is empty now, so opening has to skip the volume and still reach full size.
  mask->MaskOut(0.1f);
  run(0.2);
  EXPECT_FLOAT_EQ(m->transform()->localScale().x, 3);
}

using HintTest = ShellTest;

TEST_F(HintTest, PulsesFiveSecondsThenFadesOrHidesOnTap) {
  for (bool clickToHide : {false, true}) {
    engine::GameObject* panel = engine::GameObject::create("hint");
    auto* group = panel->add<engine::ui::CanvasGroup>();
    engine::GameObject* hand = engine::GameObject::create("hand", panel->transform());
    HintAni* hint;
    {
      engine::Runtime::ActivationBatch batch;
      hint = panel->add<HintAni>();
      hint->hand = hand->transform();
      // Set inside the batch, so the hint knows from its start whether a tap may hide it.
      hint->ifClickToHide = clickToHide;
    }
    run(1.0);
    // Queued between frames and read in the next one. The first kind of hint has to ignore it and
    // run its 5 s; the second has to start hiding.
    engine::input::queue({engine::input::Event::Kind::Tap, 0, {10, 10}});
    run(0.1);
    if (!clickToHide) {
      EXPECT_FALSE(hint->hiding());
      // Now at 5.1 s, just past the pulsing: the panel is fading but still active, and goes once
      // the fade has ended with alpha at 0.
      run(4.0);
      EXPECT_TRUE(panel->activeSelf());
      EXPECT_TRUE(hint->hiding());
      run(1.0);
      EXPECT_FALSE(panel->activeSelf());
      EXPECT_EQ(group->alpha, 0);
    } else {
      EXPECT_TRUE(hint->hiding());
      EXPECT_LT(hand->transform()->localScale().x, 1.0f + 1e-6f);
      run(1.0);
      EXPECT_FALSE(panel->activeSelf());
    }
  }
}

}  // namespace

TEST(CameraWidthFit, NarrowScreensOpenTheViewSoItIsAsWideAsOnAPhone) {
  CameraWidthFit fit;
  // Half the view's width at unit distance is tan(fov / 2) times the aspect, here about 0.364 *
  // 0.5625 = 0.205. Aspect 0.25 must keep that width, so tan(fov / 2) becomes 0.819 and the angle
  // 78.63 degrees.
  const float phoneHalfWidth = std::tan(glm::radians(40.0f) * 0.5f) * 9 / 16;  // at unit distance
  struct Case {
    float widest, aspect, fov;
  };
  // The first value is the cap, in phone widths, and 0 means none. With 1.6 the half width stops
  // at 0.328, which at aspect 1 gives 36.27 degrees; without a cap a wide screen keeps the 40.
  for (Case c : {Case{0, 9.0f / 16.0f, 40}, Case{0, 1066.0f / 600.0f, 40}, Case{0, 0.25f, 78.63f},
                 Case{0, 540.0f / 1170.0f, 47.84f}, Case{1.6f, 0.25f, 78.63f}, Case{1.6f, 9.0f / 16.0f, 40},
                 Case{1.6f, 1.0f, 36.27f}, Case{1.6f, 16.0f / 9.0f, 20.88f}}) {
    fit.widestView = c.widest;
    const float fov = fit.FovFor(c.aspect);
    EXPECT_NEAR(fov, c.fov, 0.1f) << c.widest << " " << c.aspect;
    const float halfWidth = std::tan(glm::radians(fov) * 0.5f) * c.aspect;
    // Never narrower than the phone's view, never wider than the cap.
    EXPECT_GE(halfWidth, phoneHalfWidth - 1e-5f) << c.aspect;
    if (c.widest > 0) {
      EXPECT_LE(halfWidth, phoneHalfWidth * c.widest + 1e-5f) << c.aspect;
    }
  }
}

// A touch that begins on a button (an upgrade, the garage) pedals neither at its press, its
// hold nor its release; the same touch on the floor does.
TEST(RoomPedalling, ATouchThatBeginsOnAButtonNeverPedals) {
  using Kind = engine::input::Event::Kind;
  using gametest::ButtonOnScreen;
  engine::Runtime rt;
  ButtonOnScreen screen;
  auto* o = engine::GameObject::create("Player");
  auto* racer = o->add<Racer_room>();
  auto* player = o->add<RoomPlayerCtr>();
  player->playerRacer = racer;
  const double dt = 1.0 / 60;
  // The player sets itself up in its first frame; without it the zeros checked below would prove
  // nothing.
  rt.frame(dt);
  ASSERT_TRUE(player->ifInit);
  // An ASSERT in here leaves only the lambda, not the test, so a failure does not stop the steps
  // that follow.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      rt.frame(dt);
      ASSERT_EQ(player->_f, 0) << "frame " << i;
      ASSERT_EQ(racer->fPercent, 0) << "frame " << i;
    }
  };
  ButtonOnScreen::queue(Kind::PointerDown, ButtonOnScreen::kOnButton);
  frames(20);
  ButtonOnScreen::queue(Kind::PointerUp, ButtonOnScreen::kOnButton);
  // Watches for 1.5 s after the release, so that an effect that sets in late is caught as well.
  frames(90);
  // The counterpart on the floor shows that the zeros above come from where the touch began and
  // not from a player that ignores input.
  ButtonOnScreen::queue(Kind::PointerDown, ButtonOnScreen::kFloor);
  for (int i = 0; i < 12; ++i) rt.frame(dt);
  EXPECT_FLOAT_EQ(player->_f, 1);
  ButtonOnScreen::queue(Kind::PointerUp, ButtonOnScreen::kFloor);
  rt.frame(dt);
  rt.frame(dt);
  EXPECT_GT(player->_f, 0.5f) << "a release on the floor starts the fade";
}
