/*
 * Scores the running average frame rate at intervals and lets the score decide whether the quality
 * level stays or drops. Both outcomes stop this component: EndQuality disables it, while
 * LowQuality lowers the level and hands over to a new instance, or ends at level 0.
 */
#include "toolkit/ui/quality_level/quality_level.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/quality.h"
#include "toolkit/foundation/extensions/extensions.h"

using namespace engine;

namespace Pelmar {

void QualityLevelManager::onUpdate() {
  _framesCount += 1;
  _framesDeltaSum += Time::deltaTime();
  const float now = float(Time::unscaledTime());
  if (now - _timeOfLastPoll > PollingRate) {
    // The average since this manager started, rounded halves to even (the default rounding mode).
    const float fps = float(std::nearbyint(1.0f / (_framesDeltaSum / float(_framesCount))));
    // From 8 credits, about 20 good polls in a row reach 12, while 8 bad ones reach 0.
    if (lowerFps >= fps)
      times -= 1;
    else
      times += 0.2f;
    _timeOfLastPoll = now;
    if (times >= 12) EndQuality();
    if (times <= 0) LowQuality();
  }
  if (_framesDeltaSum >= totalTime) EndQuality();
}

void QualityLevelManager::EndQuality() {
  log::info("Now quality: {0}", PelmarStringExtensions::AddColor(QualitySettings::current().name, Color(0, 1, 1, 1)));
  setEnabled(false);
}

void QualityLevelManager::LowQuality() {
  const int level = QualitySettings::level();
  if (level <= 0) {
    EndQuality();
    return;
  }
  QualitySettings::setLevel(level - 1, true);
  ReCountQuality();
}

void QualityLevelManager::ReCountQuality() {
  log::info("Start try count quality again!");
  // The owner is fetched first so that the replacement is added without going through the
  // component just destroyed.
  GameObject* owner = gameObject();
  destroy(this);
  owner->add<QualityLevelManager>();
}

}  // namespace Pelmar
