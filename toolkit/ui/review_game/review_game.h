#pragma once
// Asks the store's in-app review service to show its rating dialog, optionally at most once per
// installation (OnlyOnce; the preference "ReviewGame" = 1 once asked). A persistent singleton,
// so the asynchronous request survives a scene change.
//
//   ReviewGame::Instance()->OpenReview();   // after a won level, say
//
// The sequence: a new review manager requests a review flow; on success it launches the flow
// with the review info and, when the launch ends without error, logs "Open Review over! ".
// Errors end it silently. With OnlyOnce the key is saved at the call, before any dialog shows,
// so a failed request still counts. Costs: one routine and one manager per sequence.
#include <memory>
#include <optional>

#include "engine/core/routine.h"
#include "engine/sdk/sdk.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar {

class ReviewGame : public SingletonDontDestroy<ReviewGame> {
 public:
  static constexpr const char* kKey = "ReviewGame";

  /// Ask at most once per installation.
  bool OnlyOnce = false;

  /// Starts the review sequence unless it was already asked for (with OnlyOnce).
  void OpenReview();
  /// The routine of the sequence (the engine runs it across frames).
  engine::Routine Review();

  /// The manager of the latest sequence (null before the first).
  const engine::sdk::review::ReviewManager* reviewManager() const { return _reviewManager.get(); }

 private:
  std::shared_ptr<engine::sdk::review::ReviewManager> _reviewManager;
  std::optional<engine::sdk::review::ReviewInfo> _playReviewInfo;
};

}  // namespace Pelmar
