#include "toolkit/ui/review_game/review_game.h"

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

using namespace engine;

namespace Pelmar {

void ReviewGame::OpenReview() {
  if (OnlyOnce && Prefs::getInt(kKey, 0) > 0) return;
  startRoutine(Review());
  if (OnlyOnce) Prefs::setInt(kKey, 1);
}

Routine ReviewGame::Review() {
  // Each sequence keeps its own manager, even when a newer call replaces the field meanwhile.
  auto manager = std::make_shared<sdk::review::ReviewManager>();
  _reviewManager = manager;
  auto request = manager->requestReviewFlow();
  co_await waitFor(request);
  if (request->errorCode() != sdk::review::kNoError || !request->info) co_return;
  _playReviewInfo = request->info;
  auto launch = manager->launchReviewFlow(*_playReviewInfo);
  co_await waitFor(launch);
  _playReviewInfo.reset();
  if (launch->errorCode() == sdk::review::kNoError) log::info("Open Review over! ");
}

}  // namespace Pelmar
