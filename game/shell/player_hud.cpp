#include "game/shell/player_hud.h"

#include "game/shell/widgets.h"

using namespace widgets;

namespace {
const char* ordinalSuffix(int place) {
  switch (place) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}
}  // namespace

std::string UI_playerStateCtr::PlaceText(int place) {
  return "<#ffae00>" + std::to_string(place) + "</color><size=-16>" + ordinalSuffix(place) +
         "<size=-60>\nstamina</color></size>";
}

void UI_playerStateCtr::Init(float maxSta, float maxSpeed) {
  setSliderRange(StaminaSlider.get(), 0, maxSta);
  setSliderValue(StaminaSlider.get(), maxSta);
  setSliderRange(SpeedSlider.get(), 0, maxSpeed);
  setSliderValue(SpeedSlider.get(), maxSpeed);
  setSliderRange(ASlider.get(), 0, 1);
  setSliderValue(ASlider.get(), 0);
}

void UI_playerStateCtr::onUpdate() {
  setSliderValue(StaminaSlider.get(), sta);
  setSliderValue(SpeedSlider.get(), speed);
  setSliderValue(ASlider.get(), a);
  if (place != shownPlace_) {
    shownPlace_ = place;
    posText_ = PlaceText(place);
    setLabelText(posT.get(), posText_);
  }
}
