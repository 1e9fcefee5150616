#pragma once
// Picks the engine's quality level at run time from the frame rate the device reaches. It
// measures the average frame rate since it started; every PollingRate seconds (unscaled) a rate
// above lowerFps earns 0.2 credit and one at or below it costs 1. At 12 credits, or after
// totalTime seconds of measured frames, it ends satisfied (logs the level, disables itself);
// at 0 credits it steps the quality level down by one (expensive changes applied) and replaces
// itself with a fresh manager of the initial values, or ends at level 0.
//
// Costs: O(1) a frame, no allocation except the two log lines and the replacement component.
#include <cstdint>

#include "engine/core/component.h"

namespace Pelmar {

class QualityLevelManager : public engine::Component {
 public:
  /// "每多少秒计算一次": seconds between two evaluations.
  float PollingRate = 0.25f;
  /// "最低帧数": the lowest acceptable frame rate.
  float lowerFps = 15;
  /// "最低帧次数": the credit counter.
  float times = 8;
  /// "总检查时间": total measuring time in seconds.
  float totalTime = 10;

  int32_t framesCount() const { return _framesCount; }
  float framesDeltaSum() const { return _framesDeltaSum; }

 protected:
  void onUpdate() override;

 private:
  void LowQuality();
  void ReCountQuality();
  void EndQuality();

  int32_t _framesCount = 0;
  float _framesDeltaSum = 0;
  float _timeOfLastPoll = 0;
  [[maybe_unused]] int32_t _physFramesCount = 0;
  [[maybe_unused]] float _physFramesDeltaSum = 0;
};

}  // namespace Pelmar
