#pragma once
// A tutorial hint: the hand pulses (1 -> 0.8 over 0.5 s, sine-out, 10 times from full size), then
// the panel fades out over 1 s and deactivates. With ifClickToHide a tap starts the fade at once.
// The pulse starts on the first activation only; the animation belongs to this component.
#include "engine/core/core.h"
#include "engine/tween/tween.h"

class HintAni : public engine::Component {
 public:
  engine::Ref<engine::Transform> hand;
  bool ifClickToHide = false;

  static constexpr float kPulseSeconds = 0.5f;
  static constexpr int kPulses = 10;
  static constexpr float kFadeSeconds = 1.0f;

  /// Starts the fade (once).
  void Hide();
  bool hiding() const { return fade_.isActive(); }

 protected:
  void onEnable() override;
  void onUpdate() override;

 private:
  bool started_ = false;
  engine::tween::Tween fade_;
};
