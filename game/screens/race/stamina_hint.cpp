/*
 * Turns the racer's stamina share into a cue each frame, using two thresholds so that it does not
 * flicker: falling below lowShare arms a rest, and only reaching recoveredShare ends it and starts
 * the timed go. setCue updates the label when the cue changes, and pulseGauge animates the gauge
 * while one is active. The hint line runs separately: it starts at empty stamina and is gated by
 * teaching_.
 */
#include "game/screens/race/stamina_hint.h"

#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/ui/ui.h"
#include "game/models/racer.h"
#include "game/shell/recent_races.h"

namespace {
// The gauge's pulse: its scale swings up by this share of its size.
constexpr float kRestPulse = 0.14f, kGoPulse = 0.2f;
// Pulses per second: from the slow end (just below the low share) to empty, and for "GO".
constexpr float kRestRateSlow = 1.2f, kRestRateFast = 3.5f, kGoRate = 3;
}  // namespace

void StaminaHint::onStart() {
  // Pulses scale from this resting size, so repeated swells do not compound.
  if (staminaGauge) gaugeScale_ = staminaGauge->localScale();
  if (hintLine) hintLine->setActive(false);
  if (cueLabel) cueLabel->gameObject()->setActive(false);
  teaching_ = !recent_races::wonMost(recent_races::load());
}

void StaminaHint::onUpdate() {
  const Racer* r = racer.get();
  if (!r || !r->ifGameStar || r->ifFinished || !(r->_maxStamina > 0)) {
    if (showing_) show(false);
    // Outside a running race a pending rest is dropped, so it cannot turn into a go later.
    restArmed_ = false;
    setCue(Cue::None);
    return;
  }
  const float share = r->_stamina / r->_maxStamina;
  const double now = engine::Time::time();

  if (share < lowShare) {
    restArmed_ = true;
  } else if (restArmed_ && share >= recoveredShare) {
    restArmed_ = false;
    goUntil_ = now + goSeconds;
  }
  setCue(restArmed_ ? Cue::Rest : now < goUntil_ ? Cue::Go : Cue::None);
  pulseGauge(engine::Time::deltaTime());

  if (!teaching_) return;
  if (!showing_ && r->_stamina <= 0)
    show(true);
  else if (showing_ && share >= recoveredShare)
    show(false);
}

void StaminaHint::setCue(Cue cue) {
  if (cue == cue_) return;
  cue_ = cue;
  phase_ = 0;
  if (engine::ui::Label* label = cueLabel.get()) {
    label->gameObject()->setActive(cue != Cue::None);
    if (cue != Cue::None) label->setText(cue == Cue::Rest ? kRestText : kGoText);
  }
  if (cue == Cue::None)
    if (engine::Transform* gauge = staminaGauge.get()) gauge->setLocalScale(gaugeScale_);
}

void StaminaHint::pulseGauge(float dt) {
  engine::Transform* gauge = staminaGauge.get();
  if (!gauge || cue_ == Cue::None) return;
  float rate = kGoRate, amount = kGoPulse;
  if (cue_ == Cue::Rest) {
    // Faster the emptier the tank: the gauge urges a rest as the stamina runs out.
    const Racer* r = racer.get();
    const float share = r && r->_maxStamina > 0 ? r->_stamina / r->_maxStamina : 0;
    // With lowShare at 0.3, a share of 0.15 gives urgency 0.5 and a rate of 2.35 pulses per
    // second.
    const float urgency = std::clamp(1 - share / lowShare, 0.0f, 1.0f);
    rate = kRestRateSlow + (kRestRateFast - kRestRateSlow) * urgency;
    amount = kRestPulse;
  }
  // Advancing a stored phase keeps the swell continuous while the rate changes.
  phase_ = std::fmod(phase_ + dt * rate, 1.0f);
  const float swell = 0.5f * (1 - engine::math::cos(phase_ * 6.2831853f));
  gauge->setLocalScale(gaugeScale_ * (1 + amount * swell));
}

void StaminaHint::show(bool on) {
  showing_ = on;
  if (hintLine) hintLine->setActive(on);
}
