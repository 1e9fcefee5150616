/*
 * Once the race is on, each frame runs down a timer; when it drops below zero, a random draw picks
 * one of three tweens that move `_f`, and the current `_f` goes to the racer as force. The
 * patterns share drive(), which replaces the running tween, so two tweens never compete for `_f`.
 * Crossing the finish line kills the tween, zeroes the force and latches the component off.
 */
#include "game/screens/race/ai_racer_ctr.h"

#include "game/models/racer.h"

int AIRacerCtr::StrategyFor(float u) {
  if (u < 0.33f) return 0;
  if (u < 0.66f) return 1;
  return 2;
}

float AIRacerCtr::MaxFFor(int type, float current) {
  switch (type) {
    case 0:
      return 0.8f;
    case 1:
      return 1.0f;
    case 2:
      return 1.6f;
    default:
      return current;
  }
}

void AIRacerCtr::ChangeStrategy() { ChangeStrategyWith(engine::Random::value()); }

void AIRacerCtr::ChangeStrategyWith(float u) {
  maxF = MaxFFor(aiType, maxF);
  switch (StrategyFor(u)) {
    case 0:
      Strategy0();
      break;
    case 1:
      Strategy1();
      break;
    default:
      Strategy2();
      break;
  }
}

void AIRacerCtr::Strategy0() {
  strategy_ = 0;
  drive(0, 1.0f, false);
}

void AIRacerCtr::Strategy1() {
  strategy_ = 1;
  drive_.kill();
  // Starting from 0 gives the ping-pong its full swing, 0 to 1 in 0.25 s and back.
  _f = 0;
  drive(1, 0.25f, true);
}

void AIRacerCtr::Strategy2() {
  strategy_ = 2;
  drive(1, 0.5f, false);
}

void AIRacerCtr::drive(float to, float duration, bool pingPong) {
  drive_.kill();
  drive_ = engine::tween::field(this, &_f, to, duration);
  if (pingPong) drive_.repeat(engine::tween::kEndless, engine::tween::Repeat::PingPong);
}

void AIRacerCtr::onUpdate() {
  if (!ifGameStart || ifFinished) return;
  Racer* r = racer.get();
  if (!r) return;
  const float dt = engine::Time::deltaTime();
  strategyTimeGap -= dt;
  if (strategyTimeGap < 0) {
    strategyTimeGap = float(engine::Random::range(1, 3));
    ChangeStrategy();
  }
  r->AddForce(_f);
  if (r->transform()->position().x > finishX) {
    ifFinished = true;
    drive_.kill();
    r->AddForce(0);
    r->FinishStop(engine::Random::range(1.5f, 2.0f));
    engine::log::info("完成");
  }
}
