#pragma once
// Shared data holders: the animator's pre-hashed parameter names (Pelmar::Ani) and the advert
// settings asset (PelmarAdsSetting) with the unit identifiers and the rule for when adverts start.
#include <cstdint>
#include <string>

#include "engine/core/hash.h"
#include "toolkit/foundation/values/values.h"

namespace Pelmar {

/// Animator parameter ids of the names "Idle", "Speed", "MotionSpeed" and "WavingOne", by the
/// engine's name hash (the one the animator uses), fixed when the program is built.
struct Ani {
  static constexpr uint32_t Idle = engine::nameHash("Idle");
  static constexpr uint32_t Speed = engine::nameHash("Speed");
  static constexpr uint32_t MotionSpeed = engine::nameHash("MotionSpeed");
  static constexpr uint32_t WavingOne = engine::nameHash("WavingOne");
};

}  // namespace Pelmar

/// The advert settings asset. The unit identifiers default to the advert network's published
/// test units (publisher id / ten-digit unit number), one per kind and platform; a game's asset
/// puts its own in their place.
class PelmarAdsSetting {
 public:
  /// Not read by anything.
  std::string adUnitIdIOS;
  std::string banner = "ca-app-pub-3940256099942544/2934735716";
  std::string interstitial = "ca-app-pub-3940256099942544/4411468910";
  std::string rewarded = "ca-app-pub-3940256099942544/1712485313";
  /// Not read by anything.
  std::string adUnitIdAndroid;
  std::string bannerAndroid = "ca-app-pub-3940256099942544/6300978111";
  std::string interstitialAndroid = "ca-app-pub-3940256099942544/1033173712";
  std::string rewardedAndroid = "ca-app-pub-3940256099942544/5224354917";
  int showAfterDays = 30;
  /// The reference date.
  UDateTime overTime;

  /// True once the local date and time is later than `overTime` plus `showAfterDays` days.
  bool ShowAds() const;
};
