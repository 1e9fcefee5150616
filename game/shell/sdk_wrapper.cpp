#include "game/shell/sdk_wrapper.h"

#include <array>

#include "engine/core/core.h"
#include "engine/sdk/sdk.h"

namespace sdk = engine::sdk;

void DiveZevuvOzovUrOzuDuzERU::Event(std::string_view eventName) { sdk::analytics::designEvent(eventName); }

void DiveZevuvOzovUrOzuDuzERU::Event(std::string_view eventName, int value) {
  sdk::analytics::designEvent(eventName, static_cast<float>(value));
}

void DiveZevuvOzovUrOzuDuzERU::LevelStart(int level) { Event("Level_Start", level); }

void DiveZevuvOzovUrOzuDuzERU::onWake() { SingletonDontDestroy<DiveZevuvOzovUrOzuDuzERU>::onWake(); }

void DiveZevuvOzovUrOzuDuzERU::onStart() {
  // A duplicate has already asked for its object's destruction in onWake; it must not start the
  // SDKs a second time in the frame before it goes.
  if (Instance() != this || started_) return;
  started_ = true;
  sdk::analytics::initialize();
  if (sdk::social::isInitialized()) {
    sdk::social::activateApp();
  } else {
    engine::Ref<DiveZevuvOzovUrOzuDuzERU> self = this;
    // The callbacks arrive on later frames, when this object may be gone: go through the Ref.
    sdk::social::initialize(
        [self] {
          if (self) self->InitCallback();
        },
        [self](bool shown) {
          if (self) self->OnHideGame(shown);
        });
  }
  static constexpr std::array<sdk::ads::AdUnit, 4> kUnits{sdk::ads::AdUnit::RewardedVideo,
                                                          sdk::ads::AdUnit::Interstitial, sdk::ads::AdUnit::Offerwall,
                                                          sdk::ads::AdUnit::Banner};
  sdk::ads::initialize(IronSourceID, kUnits);
}

void DiveZevuvOzovUrOzuDuzERU::InitCallback() {
  if (sdk::social::isInitialized())
    sdk::social::activateApp();
  else
    engine::log::info("<color=#FF00FF>Failed to Initialize the Facebook SDK</color>");
}

void DiveZevuvOzovUrOzuDuzERU::OnHideGame(bool isGameShown) { engine::Time::setTimeScale(isGameShown ? 1.0f : 0.0f); }

void DiveZevuvOzovUrOzuDuzERU::onApplicationPause(bool paused) { sdk::ads::onApplicationPause(paused); }
