#pragma once
// Local stand-ins for the outside services the game talks to: analytics, a social layer, ads
// and the store's in-app review. They do no networking; each writes every call it receives as
// one JSON object per line to a sink file in the sink folder (by default the data folder):
// "analytics.jsonl", "social.jsonl", "ads.jsonl" and "review.jsonl". The files start empty
// with each runtime and are flushed after every line, so a run's calls can be read back even
// after a crash. A sink that cannot be written is logged once; the calls still work. A sink
// past its size limit (2 MiB) is renamed to "<name>.1" (one generation kept) and starts afresh.
//
// Every line carries "frame" (Time::frameCount() when the call arrived) and "call".
// Callbacks and asynchronous results are delivered on the main thread at the begin of a later
// frame, never inside the call that asked for them. State belongs to the current Runtime.
//
// The run report gets the key "events": the last kKeptEvents design events in order, as
// [{"name": text, "value": number or null}], and "events_total": how many were sent in the run
// (a long run's memory stays flat).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fwd.h"
#include "engine/core/latest.h"
#include "engine/core/routine.h"

namespace engine::sdk {

/// Where the sink files go from now on (tests); empty = the data folder. Files already open
/// stay where they are until the next runtime.
void setSinkFolder(std::filesystem::path folder);
/// The size limit of each sink file opened from now on (tests).
void setSinkLimit(uint64_t bytes);

namespace analytics {
void initialize();
bool initialized();
/// A design event without a value. Sent before initialize() it is still recorded, and the
/// sink line says "initialized": false.
void designEvent(std::string_view name);
/// A design event with a value.
void designEvent(std::string_view name, float value);

struct DesignEvent {
  std::string name;
  std::optional<float> value;
};
/// How many of the latest design events are kept for designEvents() and the report.
inline constexpr size_t kKeptEvents = kReportKept;
/// The latest design events of the current runtime (at most kKeptEvents), in the order sent.
std::vector<DesignEvent> designEvents();
/// How many design events the current runtime was sent, the dropped ones included.
uint64_t designEventCount();
}  // namespace analytics

namespace social {
bool isInitialized();
/// Starts initialisation. `onInitialized` runs once at a later frame, after which
/// isInitialized() is true (unless a test made it fail). `onGameVisibility(gameShown)` runs
/// whenever the social layer covers the game (false) or gives it back (true). Calling again
/// while initialising replaces the callbacks; once initialised it only calls onInitialized.
void initialize(std::function<void()> onInitialized, std::function<void(bool gameShown)> onGameVisibility);
/// Logs an app activation.
void activateApp();

// Test and development hooks.
/// Makes the next initialisation end without success (onInitialized still runs).
void failNextInitialization();
/// Pretends the social layer covers (false) or uncovers (true) the game: the visibility
/// callback runs at a later frame.
void simulateGameVisibility(bool gameShown);
}  // namespace social

namespace ads {
enum class AdUnit { RewardedVideo, Interstitial, Offerwall, Banner };
/// `appKey` is the application key; `units` in the order given.
void initialize(std::string_view appKey, std::span<const AdUnit> units);
bool initialized();
/// The application pause notification (true = paused).
void onApplicationPause(bool paused);
bool paused();
}  // namespace ads

namespace review {
/// What a successful flow request yields; launch the flow with it.
struct ReviewInfo {
  int requestNumber = 0;  // 1 for the first request of the runtime
};

/// A flow request: done at a later frame with errorCode() 0 and `info` set, or with an error.
struct FlowRequest : AsyncOperation {
  std::optional<ReviewInfo> info;
};

/// One review manager per sequence.
class ReviewManager {
 public:
  ReviewManager();
  /// Asks for a review flow (asynchronous; wait on it with waitFor).
  std::shared_ptr<FlowRequest> requestReviewFlow();
  /// Shows the rating dialog for `info` (asynchronous; ends with an error code, 0 = none).
  std::shared_ptr<AsyncOperation> launchReviewFlow(const ReviewInfo& info);
  int id() const { return id_; }

 private:
  int id_;
};

/// Error codes the stand-in gives.
inline constexpr int kNoError = 0;
inline constexpr int kErrorInvalidRequest = 1;  // a launch with info that no request gave
inline constexpr int kErrorSimulated = 2;
/// Test hook: makes the next request end with `errorCode` (and no info).
void failNextRequest(int errorCode = kErrorSimulated);

/// With the dialog shown (off by default; a window turns it on), a launch puts a stand-in
/// rating dialog on screen, above every other canvas: "Rate this game", five stars and
/// "Not now". The launch ends (without error, as a store's does) when a star or "Not now" is
/// tapped, and the sink's "launchReviewFlowDone" line carries "rating" (1 to 5, or 0 for
/// "Not now"). Without it the launch ends at a later frame, as before.
void setDialogShown(bool shown);
bool dialogShown();
/// The stand-in dialog on screen now, or nullptr.
GameObject* openDialog();
}  // namespace review

}  // namespace engine::sdk
