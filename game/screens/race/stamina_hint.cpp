#include "game/screens/race/stamina_hint.h"

#include "game/models/racer.h"
#include "game/shell/game_ctr.h"

void StaminaHint::onStart() {
  if (staminaGauge) gaugeScale_ = staminaGauge->localScale();
  if (hintLine) hintLine->setActive(false);
}

void StaminaHint::onUpdate() {
  const Racer* r = racer.get();
  const GameCtr* game = GameCtr::_self.get();
  const bool neverWon = game && game->nowLv <= 1;
  if (!r || !neverWon || !r->ifGameStar || r->ifFinished) {
    if (showing_) show(false);
    return;
  }
  if (!showing_ && r->_stamina <= 0)
    show(true);
  else if (showing_ && r->_stamina >= r->_maxStamina * recoveredShare)
    show(false);
}

void StaminaHint::show(bool on) {
  showing_ = on;
  if (hintLine) hintLine->setActive(on);
  pulse_.kill();
  engine::Transform* gauge = staminaGauge.get();
  if (!gauge) return;
  gauge->setLocalScale(gaugeScale_);
  if (on)
    pulse_ = engine::tween::localScale(gauge, gaugeScale_ * 1.18f, 0.3f)
                 .withEase(engine::tween::Ease::InOutSine)
                 .repeat(engine::tween::kEndless, engine::tween::Repeat::PingPong)
                 .ownedBy(this);
}
