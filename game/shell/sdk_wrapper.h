#pragma once
// The one door to the outside SDKs (analytics, social, ads) and the game's design events.
// Lives in the boot scene and survives scene loads; a second instance removes itself and starts
// nothing. The event operations are static, so callers need no instance.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/foundation/singleton/singleton.h"

class DiveZevuvOzovUrOzuDuzERU : public SingletonDontDestroy<DiveZevuvOzovUrOzuDuzERU> {
 public:
  /// The social SDK's application id (kept for the project settings; never read here).
  std::string FacebookAppID;
  /// The ads SDK's application key, passed to its initialisation.
  std::string IronSourceID;

  /// A design event without a value.
  static void Event(std::string_view eventName);
  /// A design event whose value is `value` as a float.
  static void Event(std::string_view eventName, int value);
  /// Sends "Level_Start" with the level.
  void LevelStart(int level);

  /// Social SDK callbacks.
  void InitCallback();
  /// Stops game time while the social SDK covers the game (false), restores it after (true).
  void OnHideGame(bool isGameShown);

  /// Whether this instance has run the SDK start-up.
  bool started() const { return started_; }

 protected:
  void onWake() override;
  void onStart() override;
  void onApplicationPause(bool paused) override;

 private:
  bool started_ = false;
};
