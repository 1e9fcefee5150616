/*
 * Pulses a hint's hand a set number of times, then fades the object out and switches it off, both
 * driven by onUpdate from summed frame time. A click can start the fade early.
 */
#include "game/scenes/hint_ani.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/ui.h"

void HintAni::onEnable() {
  if (started_) return;
  started_ = true;
  pulsing_ = true;
  pulseTime_ = 0;
  if (hand) hand->setLocalScale({1, 1, 1});
}

void HintAni::Hide() {
  if (hiding()) return;
  fadeTime_ = 0;
  auto* group = component<engine::ui::CanvasGroup>();
  fadeFrom_ = group ? group->alpha : 1;
}

void HintAni::onUpdate() {
  float dt = engine::Time::deltaTime();
  if (ifClickToHide && engine::Input::pointerDown()) Hide();
  if (pulsing_) {
    pulseTime_ += dt;
    float total = kPulseSeconds * kPulses;
    float inPulse = std::fmod(std::min(pulseTime_, total), kPulseSeconds) / kPulseSeconds;
    // At the end fmod has wrapped to 0, which would snap the hand to full size; 1 holds the last
    // scale, 0.8.
    if (pulseTime_ >= total) inPulse = 1;
    float s = 1 - 0.2f * std::sin(inPulse * 1.5707963f);
    if (hand) hand->setLocalScale({s, s, s});
    if (pulseTime_ >= total) {
      pulsing_ = false;
      Hide();
    }
  }
  if (fadeTime_ >= 0) {
    fadeTime_ += dt;
    float t = std::min(fadeTime_ / kFadeSeconds, 1.0f);
    // Eases out: halfway through the fade a quarter of the starting alpha is left.
    if (auto* group = component<engine::ui::CanvasGroup>()) group->alpha = fadeFrom_ * (1 - t * (2 - t));
    if (t >= 1) {
      pulsing_ = false;
      fadeTime_ = -1;
      gameObject()->setActive(false);
    }
  }
}
