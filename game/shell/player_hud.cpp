/*
 * Copies the public gauge fields to the sliders on every update, and rewrites the place label only
 * when the place has changed. Init's full gauges therefore last only until the next update, which
 * shows whatever the fields hold.
 */
#include "game/shell/player_hud.h"

#include <charconv>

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
  std::string text;
  writePlaceText(place, text);
  return text;
}

void UI_playerStateCtr::writePlaceText(int place, std::string& out) {
  out.clear();
  out += "<#ffae00>";
  // Fits the longest int, "-2147483648" with 11 characters; to_chars adds no terminator, hence the
  // append up to `end`.
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, place).ptr;
  out.append(digits, end);
  out += "</color><size=-16>";
  out += ordinalSuffix(place);
  out += "<size=-60>\nstamina</color></size>";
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
  // shownPlace_ starts at -1, so even the initial place 0 is written once.
  if (place != shownPlace_) {
    shownPlace_ = place;
    // Written in place, so a change of place in the race allocates nothing.
    writePlaceText(place, posText_);
    setLabelText(posT.get(), posText_);
  }
}
