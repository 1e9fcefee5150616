/*
 * Checks what the race HUD shows: the place texts, the width of the progress bar, the markers on
 * it and the gauge's sliders. The text and width functions are static and are called without a
 * runtime. The other two tests build the objects by hand, assign them, call Init and then run one
 * frame, because the components bring their sliders and markers up to date in the frame.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "game/models/racer.h"
#include "game/screens/race/race_ui.h"
#include "game/shell/player_hud.h"
#include "game/shell/widgets.h"

// The strings carry the label's markup, so they are compared character by character. Numbers other
// than 1, 2 and 3 take "th" here, 0 and 11 included.
TEST(RaceHud, PlaceTextsExactlyAsWritten) {
  const std::pair<int, const char*> gauge[] = {
      {1, "<#ffae00>1</color><size=-16>st<size=-60>\nstamina</color></size>"},
      {2, "<#ffae00>2</color><size=-16>nd<size=-60>\nstamina</color></size>"},
      {3, "<#ffae00>3</color><size=-16>rd<size=-60>\nstamina</color></size>"},
      {4, "<#ffae00>4</color><size=-16>th<size=-60>\nstamina</color></size>"},
      {0, "<#ffae00>0</color><size=-16>th<size=-60>\nstamina</color></size>"},
  };
  for (auto [place, text] : gauge) EXPECT_EQ(UI_playerStateCtr::PlaceText(place), text);
  const std::pair<int, const char*> results[] = {
      {1, "<size=-30>Great!</size>\n1st"},     {2, "<size=-30>Well done!</size>\n2nd"},
      {3, "<size=-30>Cool!</size>\n3rd"},      {4, "<size=-30>Not bad!</size>\n4th"},
      {11, "<size=-30>Not bad!</size>\n11th"},
  };
  for (auto [place, text] : results) EXPECT_EQ(UI_GameEndCtr::TopText(place), text);
}

TEST(RaceHud, BarWidthFitsTheScreenAndNeverGoesNegative) {
  // The rows fit three quarters of the screen width less 200, with a floor of 0: 1080 gives 810 -
  // 200 = 610, and 266 would give -0.5.
  const std::pair<int, float> cases[] = {{1080, 610}, {720, 340}, {266, 0}, {100, 0}, {0, 0}};
  for (auto [width, bar] : cases) EXPECT_FLOAT_EQ(UI_RaceBarCtr::BarWidthFor(width), bar) << width;
}

TEST(RaceHud, MarkersClampToTheBarWhileTheSliderGetsTheRawFraction) {
  engine::Runtime rt;
  // The size must be set before the bar is used, since its width of 610 follows from the 1080.
  engine::Screen::setSize(1080, 1920);
  std::vector<engine::Ref<Racer>> field;
  const float xs[] = {-10, 175, 350, 400};
  for (float x : xs) {
    auto* r = engine::GameObject::create("Racer")->add<Racer>();
    r->transform()->setPosition({x, 0, 0});
    field.push_back(r);
  }
  auto* barObject = engine::GameObject::create("Bar");
  auto* bar = barObject->add<UI_RaceBarCtr>();
  bar->raceBar = engine::GameObject::create("raceBar", barObject->transform());
  bar->playerMarker = engine::GameObject::create("player", barObject->transform());
  bar->racerMarker = engine::GameObject::create("marker", barObject->transform());
  bar->Init(4, 3, field, 350);
  rt.frame(1.0 / 60);
  ASSERT_EQ(bar->markerList.size(), 4u);
  EXPECT_FLOAT_EQ(bar->barWidth, 610);
  // A marker sits at (fraction - 0.5) * 610 with the fraction held to 0..1: 175 of 350 is the
  // middle, -10 stops at the left end and 400 at the right. The slider follows the racer at index
  // 3, the one at 400.
  const float expectedX[] = {-305, 0, 305, 305};
  for (size_t i = 0; i < 4; ++i) {
    const engine::Vec2 p = widgets::anchored(bar->markerList[i].get());
    EXPECT_FLOAT_EQ(p.x, expectedX[i]) << i;
    EXPECT_FLOAT_EQ(p.y, 66);
  }
  EXPECT_FLOAT_EQ(bar->sliderValue(), 400.0f / 350) << "the slider clamps the raw value itself";
  EXPECT_FALSE(bar->racerMarker->activeSelf());
}

TEST(RaceHud, GaugeShowsControllerValuesInRange) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("Hud");
  auto* hud = o->add<UI_playerStateCtr>();
  hud->StaminaSlider = engine::GameObject::create("sta", o->transform());
  hud->SpeedSlider = engine::GameObject::create("speed", o->transform());
  hud->ASlider = engine::GameObject::create("a", o->transform());
  hud->posT = engine::GameObject::create("pos", o->transform());
  hud->Init(6, 25);
  EXPECT_FLOAT_EQ(widgets::sliderValue(hud->SpeedSlider.get()), 25);
  // 9 lies above the maximum of 6 given to Init, and the sliders take the new values in the next
  // frame.
  hud->sta = 9;
  hud->speed = 12;
  hud->a = 0.5f;
  hud->place = 3;
  rt.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(widgets::sliderValue(hud->StaminaSlider.get()), 6) << "clamped to the range";
  EXPECT_FLOAT_EQ(widgets::sliderValue(hud->SpeedSlider.get()), 12);
  EXPECT_EQ(widgets::labelText(hud->posT.get()), UI_playerStateCtr::PlaceText(3));
}
