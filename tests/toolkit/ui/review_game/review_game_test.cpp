/*
 * Counts how often the review sequence is begun and completed across simulated restarts. session()
 * plays one run on the fixture's preference file and reports through its return value, the log and
 * two members. A new manager object means a new request, and the "over" log line means a completed
 * one.
 */
#include "toolkit/ui/review_game/review_game.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"
#include "engine/sdk/sdk.h"

using namespace engine;
using Pelmar::ReviewGame;

namespace {

class ReviewGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = files::dataDir() / ("review-test-" + newGuid());
    std::filesystem::create_directories(dir);
    sdk::setSinkFolder(dir);
  }
  void TearDown() override {
    sdk::setSinkFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Opens the review `calls` times in a fresh run on the same store; returns the successes logged.
  int session(bool onlyOnce, int calls, bool failFirst = false) {
    // The run lives only as long as this call, while the file in dir stays, so calling session()
    // twice is a restart.
    Runtime rt;
    EXPECT_TRUE(Prefs::open(dir / "prefs.sqlite"));
    log::Capture capture;
    auto* review = ReviewGame::Instance();
    review->OnlyOnce = onlyOnce;
    if (failFirst) sdk::review::failNextRequest();
    const sdk::review::ReviewManager* last = nullptr;
    for (int i = 0; i < calls; ++i) {
      review->OpenReview();
      // The sequence advances over frames; four are enough for it to finish before the next call.
      for (int f = 0; f < 4; ++f) rt.frame(1.0 / 60);
      // managers is never reset, so after a second session it still includes the first one's
      // requests.
      if (review->reviewManager() && review->reviewManager() != last) ++managers;
      last = review->reviewManager();
    }
    keySaved = Prefs::hasKey(ReviewGame::kKey);
    int done = 0;
    for (const auto& l : capture.lines()) done += l.text == "Open Review over! ";
    return done;
  }
  std::filesystem::path dir;
  int managers = 0;
  bool keySaved = false;
};

TEST_F(ReviewGameTest, OnlyOnceAsksOncePerInstallationEvenAfterAFailureOrARestart) {
  // The second call must not retry: one manager for two calls, and the key is stored despite the
  // failure.
  EXPECT_EQ(session(true, 2, true), 0);  // the failed first request still counts
  EXPECT_EQ(managers, 1);
  EXPECT_TRUE(keySaved);
  EXPECT_EQ(session(true, 1), 0);  // a restart: still done
  EXPECT_EQ(managers, 1);
}

TEST_F(ReviewGameTest, WithoutOnlyOnceEveryCallRunsItsOwnSequence) {
  EXPECT_EQ(session(false, 3), 3);
  EXPECT_EQ(managers, 3);
  EXPECT_FALSE(keySaved);
}

}  // namespace
