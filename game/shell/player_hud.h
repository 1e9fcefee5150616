#pragma once
// The player's gauge panel, shown by the race and the exercise room: stamina, speed and effort
// sliders and the place text. Widget references are the widgets' objects; positions are canvas
// units of the 1080 x 1920 reference layout.
#include <string>

#include "engine/core/core.h"

class UI_playerStateCtr : public engine::Component {
 public:
  /// Stamina, speed and effort (0..1) written by the controller every frame.
  float sta = 0, speed = 0, a = 0;
  /// Place written by the race's player controller; 0 until written.
  int place = 0;
  engine::Ref<engine::GameObject> StaminaSlider, SpeedSlider, ASlider;
  engine::Ref<engine::GameObject> staT, speedT, aT;
  engine::Ref<engine::GameObject> posT;

  /// Slider ranges: stamina 0..maxSta, speed 0..maxSpeed (both start full), effort 0..1 at 0.
  void Init(float maxSta, float maxSpeed);
  /// The gauge's place text, e.g. "<#ffae00>1</color><size=-16>st<size=-60>\nstamina</color></size>".
  static std::string PlaceText(int place);
  /// PlaceText into `out`, reusing its memory.
  static void writePlaceText(int place, std::string& out);
  /// The place text last written to posT.
  const std::string& posText() const { return posText_; }

 protected:
  void onUpdate() override;

 private:
  int shownPlace_ = -1;
  std::string posText_;
};
