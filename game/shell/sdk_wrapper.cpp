#include "game/shell/sdk_wrapper.h"

#include "engine/core/core.h"

namespace {

std::vector<SentDesignEvent>& designEvents() {
  static std::vector<SentDesignEvent> events;
  return events;
}

// Stand-ins for the outside SDKs: this build ships none, so initialisation always succeeds and
// design events go to the debug log.
struct SocialSdk {
  static inline bool initialised = false;
};

void sendDesignEvent(std::string_view name, std::optional<float> value) {
  designEvents().push_back({std::string(name), value});
  if (value) engine::log::info("design event {} {}", name, *value);
  else engine::log::info("design event {}", name);
}

}  // namespace

const std::vector<SentDesignEvent>& sentDesignEvents() { return designEvents(); }
void clearSentDesignEvents() { designEvents().clear(); }

void DiveZevuvOzovUrOzuDuzERU::Event(std::string_view eventName) { sendDesignEvent(eventName, std::nullopt); }

void DiveZevuvOzovUrOzuDuzERU::Event(std::string_view eventName, int value) {
  sendDesignEvent(eventName, static_cast<float>(value));
}

void DiveZevuvOzovUrOzuDuzERU::LevelStart(int level) { Event("Level_Start", level); }

void DiveZevuvOzovUrOzuDuzERU::onWake() { SingletonDontDestroy<DiveZevuvOzovUrOzuDuzERU>::onWake(); }

void DiveZevuvOzovUrOzuDuzERU::onStart() {
  // A duplicate has already asked for its object's destruction in onWake; it must not start the
  // SDKs a second time in the frame before it goes.
  if (Instance() != this || started_) return;
  started_ = true;
  if (SocialSdk::initialised) {
    engine::log::info("social sdk: app activated");
  } else {
    SocialSdk::initialised = true;
    InitCallback();
  }
  engine::log::info("ads sdk: init key \"{}\" units rewardedVideo, interstitial, offerwall, banner", IronSourceID);
}

void DiveZevuvOzovUrOzuDuzERU::InitCallback() {
  if (SocialSdk::initialised) engine::log::info("social sdk: app activated");
  else engine::log::info("<color=#FF00FF>Failed to Initialize the Facebook SDK</color>");
}

void DiveZevuvOzovUrOzuDuzERU::OnHideGame(bool isGameShown) { engine::Time::setTimeScale(isGameShown ? 1.0f : 0.0f); }

void DiveZevuvOzovUrOzuDuzERU::onApplicationPause(bool paused) { engine::log::info("ads sdk: application pause {}", paused); }
