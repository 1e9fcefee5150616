#include "game/shell/hint_ani.h"

#include "engine/input/input.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/ui.h"

namespace tw = engine::tween;

namespace {
// A tween that only keeps time, for a hint set up without its hand or its canvas group.
tw::Tween wait(float seconds) {
  return tw::value([] { return 0.0f; }, [](float) {}, 0.0f, seconds);
}
}  // namespace

void HintAni::onEnable() {
  if (started_) return;
  started_ = true;
  // Ten pulses from full size down to 0.8, each starting again from full size.
  tw::Tween pulses = wait(kPulseSeconds * kPulses);
  if (hand) {
    hand->setLocalScale({1, 1, 1});
    pulses = tw::localScale(hand.get(), 0.8f, kPulseSeconds).withEase(tw::Ease::OutSine).repeat(kPulses);
  }
  pulses.onFinished([this] { Hide(); }).ownedBy(this);
}

void HintAni::Hide() {
  if (hiding()) return;
  auto* group = component<engine::ui::CanvasGroup>();
  fade_ = group ? tw::alpha(group, 0, kFadeSeconds) : wait(kFadeSeconds);
  fade_.ownedBy(this).onFinished([this] {
    if (hand) tw::killTarget(hand.get());
    gameObject()->setActive(false);
  });
}

void HintAni::onUpdate() {
  if (ifClickToHide && engine::input::pointerDown()) Hide();
}
