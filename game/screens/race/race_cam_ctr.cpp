/*
 * Three components share the race's staging. RaceCamCtr moves the camera from its present pose to
 * the race marker and adds a kick, both worked out in late update from stored start times.
 * RaceCamFit rewrites the markers, field of view and results framing whenever the aspect changes.
 * UI_CountDownCtr is a chain of delayed calls, each step scheduling the next, which triggers the
 * kick at "GO" and then calls `onGo`.
 */
#include "game/screens/race/race_cam_ctr.h"

#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/shell/game_sounds.h"
#include "game/shell/widgets.h"

namespace {
constexpr float kPi = 3.14159265f;
float sineInOut(float t) { return -(engine::math::cos(kPi * t) - 1) / 2; }
float sineOut(float t) { return engine::math::sin(t * kPi / 2); }
constexpr float kOpeningSeconds = 2;
}  // namespace

void RaceCamCtr::onWake() {
  _self = this;
  engine::Transform* cam = mainCam.get();
  if (cam && startCamTrans) {
    cam->setLocalPosition(startCamTrans->localPosition());
    cam->setLocalRotation(startCamTrans->localRotation());
  }
}

void RaceCamCtr::OpeningCamMove() {
  engine::Transform* cam = mainCam.get();
  if (!cam || !raceCamTrans) return;
  // A `moveTime_` of 0 or more means the swing is running. Both end poses are copied here, so the
  // swing does not follow markers that move later.
  moveTime_ = engine::Time::time();
  fromPos_ = cam->localPosition();
  toPos_ = raceCamTrans->localPosition();
  fromEuler_ = cam->localEulerAngles();
  toEuler_ = raceCamTrans->localEulerAngles();
}

void RaceCamCtr::Kick(engine::Vec3 offset, float delay, float duration) {
  kickStart_ = engine::Time::time() + delay;
  // The floor keeps the division by `kickDuration_` in onLateUpdate valid for a duration of zero.
  kickDuration_ = std::max(duration, 1e-4f);
  kickOffset_ = offset;
  kickArmed_ = true;
}

void RaceCamCtr::onLateUpdate() {
  engine::Transform* cam = mainCam.get();
  if (!cam) return;
  const double now = engine::Time::time();
  if (moveTime_ >= 0) {
    const float t = std::clamp(float((now - moveTime_) / kOpeningSeconds), 0.0f, 1.0f);
    const float r = sineInOut(t);
    engine::Vec3 euler;
    // Going by the signed difference avoids a long turn: from 350 to 10 degrees the difference is
    // +20, so halfway gives 360 instead of 180.
    for (int i = 0; i < 3; ++i) euler[i] = fromEuler_[i] + engine::deltaAngle(fromEuler_[i], toEuler_[i]) * r;
    cam->setLocalEulerAngles(euler);
    cam->setLocalPosition(fromPos_ + (toPos_ - fromPos_) * sineOut(t));
    if (t >= 1) moveTime_ = -1;
  }
  // Runs after the opening move, so when both are active the kick takes its home from this frame's
  // swung position and has the last word on position.
  if (kickStart_ >= 0 && now >= kickStart_) {
    if (kickArmed_) {
      // Home is wherever the camera is when the kick lands, so the kick never shifts the view.
      kickArmed_ = false;
      kickHome_ = cam->localPosition();
      // Restarting the clock on the landing frame makes t equal 0 there, so the full offset shows
      // for one frame however late that frame comes.
      kickStart_ = now;
    }
    const float t = std::clamp(float((now - kickStart_) / kickDuration_), 0.0f, 1.0f);
    cam->setLocalPosition(kickHome_ + kickOffset_ * (1 - sineOut(t)));
    if (t >= 1) kickStart_ = -1;
  }
}

float RaceCamFit::blendFor(float aspect) const {
  // Without a real span between the two aspects the division below would fail or flip, so the
  // blend becomes a hard switch at `landscapeAspect`. With the default aspects, a square screen
  // gives (1 - 0.429) / (1.778 - 0.429), about 0.42.
  if (landscapeAspect <= portraitAspect) return aspect >= landscapeAspect ? 1.0f : 0.0f;
  return std::clamp((aspect - portraitAspect) / (landscapeAspect - portraitAspect), 0.0f, 1.0f);
}

void RaceCamFit::onWake() {
  if (engine::Camera* cam = camera.get()) fit(cam->aspect());
}

void RaceCamFit::onLateUpdate() {
  engine::Camera* cam = camera.get();
  if (!cam) return;
  const bool results = resultsPanel && resultsPanel->activeInHierarchy();
  // The results pose is written once when the panel first shows and again only if the aspect
  // changes, so other code can move the camera in between.
  if (results && (!resultsFramed_ || std::abs(cam->aspect() - fittedAspect_) >= 1e-3f)) {
    fittedAspect_ = cam->aspect();
    frameResults();
    return;
  }
  // While the results show, the race fit must not run, as it would overwrite the results field of
  // view.
  if (results || std::abs(cam->aspect() - fittedAspect_) < 1e-3f) return;
  fit(cam->aspect());
  // Once the opening swing is over the camera rests on the race marker: follow the refit there.
  RaceCamCtr* director = RaceCamCtr::_self.get();
  if (director && !director->moving() && raceCamTrans && director->mainCam) {
    director->mainCam->setLocalPosition(raceCamTrans->localPosition());
    director->mainCam->setLocalRotation(raceCamTrans->localRotation());
  }
}

void RaceCamFit::frameResults() {
  resultsFramed_ = true;
  engine::Camera* cam = camera.get();
  const float k = blendFor(cam->aspect());
  engine::Transform* t = cam->transform();
  t->setLocalPosition(resultsPortrait.position + (resultsLandscape.position - resultsPortrait.position) * k);
  engine::Vec3 euler;
  for (int i = 0; i < 3; ++i)
    euler[i] = resultsPortrait.euler[i] + engine::deltaAngle(resultsPortrait.euler[i], resultsLandscape.euler[i]) * k;
  t->setLocalEulerAngles(euler);
  cam->fieldOfView = resultsPortrait.fieldOfView + (resultsLandscape.fieldOfView - resultsPortrait.fieldOfView) * k;
}

// Writes the markers, not the camera's own pose; the callers or RaceCamCtr carry the camera there.
// The field of view is set directly and comes from the race poses alone, so it does not change
// during the opening swing.
void RaceCamFit::fit(float aspect) {
  fittedAspect_ = aspect;
  const float k = blendFor(aspect);
  auto apply = [k](engine::Transform* marker, const Pose& portrait, const Pose& landscape) {
    if (!marker) return;
    marker->setLocalPosition(portrait.position + (landscape.position - portrait.position) * k);
    engine::Vec3 euler;
    for (int i = 0; i < 3; ++i)
      euler[i] = portrait.euler[i] + engine::deltaAngle(portrait.euler[i], landscape.euler[i]) * k;
    marker->setLocalEulerAngles(euler);
  };
  apply(startCamTrans.get(), startPortrait, startLandscape);
  apply(raceCamTrans.get(), racePortrait, raceLandscape);
  if (engine::Camera* cam = camera.get())
    cam->fieldOfView = racePortrait.fieldOfView + (raceLandscape.fieldOfView - racePortrait.fieldOfView) * k;
}

void UI_CountDownCtr::StartCountDown(float _delay) {
  text_.clear();
  if (TimeCountPanel) TimeCountPanel->setActive(true);
  // The moment "3" is due, and the zero point for untilStep: step 1 is "2", step 2 is "1" and step
  // 3 is "GO".
  countStart_ = engine::Time::time() + _delay;
  invoke("Count3", _delay, [this] { Count3(); });
}

float UI_CountDownCtr::untilStep(int step) const {
  // Each step is timed from the countdown's start, so frame rounding never adds up.
  return std::max(0.0f, float(countStart_ + step - engine::Time::time()));
}

void UI_CountDownCtr::show(const char* text, float scale, float endScale, float scaleSeconds, bool linearFade) {
  text_ = text;
  engine::GameObject* label = countDownT.get();
  if (!label) return;
  widgets::setLabelText(label, text_);
  engine::Transform* t = label->transform();
  // A scale tween left from the previous step would fight the new one over the same transform.
  engine::tween::killTarget(t);
  t->setLocalScale(engine::Vec3(scale));
  engine::tween::localScale(t, endScale, scaleSeconds).withEase(engine::tween::Ease::OutBack).ownedBy(this);
  // The digits start at scale 3 and fade in; "GO" starts at 5 and takes the other branch, which
  // makes it opaque at once.
  if (scale < 5) {
    widgets::fadeLabel(this, label, engine::Color(1, 1, 1, 0), engine::Color::white(), _aniT * 0.5f, 0, linearFade);
  } else {
    widgets::fadeLabel(this, label, engine::Color::white(), engine::Color::white(), 0.0001f);
  }
}

void UI_CountDownCtr::Count3() {
  show("3", 3, 1, _aniT, true);
  game_sounds::play(Sfx::CountBeep);
  invoke("Count2", untilStep(1), [this] { Count2(); });
}

void UI_CountDownCtr::Count2() {
  show("2", 3, 1, _aniT, false);
  game_sounds::play(Sfx::CountBeep);
  invoke("Count1", untilStep(2), [this] { Count1(); });
}

void UI_CountDownCtr::Count1() {
  if (HintPanel) HintPanel->setActive(true);
  show("1", 3, 1, _aniT, false);
  game_sounds::play(Sfx::CountBeep);
  invoke("CountGo", untilStep(3), [this] { CountGo(); });
}

void UI_CountDownCtr::CountGo() {
  show("GO", 5, 1.6f, _aniT * 0.5f, false);
  game_sounds::play(Sfx::CountGo);
  if (RaceCamCtr* cam = RaceCamCtr::_self.get()) cam->Kick({0, 0, -0.5f}, _aniT * 0.3f * 0.8f, 0.36f);
  // Step 3 is already due here, so the wait is about half of `_aniT`, 0.25 s by default: the time
  // the "GO" label takes to shrink to 1.6.
  invoke("GO", std::max(0.0f, untilStep(3) + _aniT * 0.5f), [this] { GO(); });
}

void UI_CountDownCtr::GO() {
  if (engine::GameObject* label = countDownT.get()) {
    engine::tween::localScale(label->transform(), 6.0f, 0.25f).afterDelay(0.25f).ownedBy(this);
    widgets::fadeLabel(this, label, engine::Color::white(), engine::Color(1, 1, 1, 0), 0.15f, 0.35f);
  }
  // The label's growth (0.25 s after a 0.25 s delay) and its fade (0.15 s after 0.35 s) both end
  // at 0.5 s, just as the panel is hidden.
  invoke("HideCount", 0.5f, [this] {
    if (TimeCountPanel) TimeCountPanel->setActive(false);
  });
  engine::log::info("gogogo!!!");
  if (onGo) onGo();
}
