/*
 * Drives the analytics, social, ads and review calls through a Runtime and reads back the JSON
 * lines they append to their .jsonl sinks. The sink folder has to be set before the Runtime is
 * constructed, since each Runtime starts its sinks afresh. Social callbacks and review requests
 * complete inside rt.frame, so those tests count frames to prove that nothing arrives during the
 * call itself. Design events also go to a bounded list in memory, which feeds the report
 * independently of the sink.
 */
#include "engine/sdk/sdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/core.h"
#include "engine/core/report.h"
#include "engine/ui/ui.h"

namespace engine::sdk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test its own folder, named with a new guid, so that lines from another test or run
// can't mix into the counts.
class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = files::dataDir() / ("sdk-test-" + newGuid());
    fs::create_directories(folder);
    setSinkFolder(folder);
  }
  // The test body's Runtime is a local and is already destroyed when this runs. The error_code
  // overload keeps a failed delete from throwing.
  void TearDown() override {
    setSinkFolder({});
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Reads the sink from the start on each call. A file that doesn't exist gives an empty list,
  // while a line that isn't valid JSON throws and fails the test.
  std::vector<json> lines(const char* file) const {
    std::vector<json> out;
    std::ifstream in(folder / file);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }
  fs::path folder;
};

TEST_F(SdkTest, DesignEventsLandInTheSinkAndTheReportInOrder) {
  Runtime rt;
  analytics::designEvent("early");
  analytics::initialize();
  rt.frame(1.0 / 60);
  analytics::designEvent("change_scene_race");
  analytics::designEvent("upgrade_speed", float(102));
  analytics::designEvent("finished_race", 1.5f);

  const auto sink = lines("analytics.jsonl");  // readable while the run goes on
  // Four events plus the initialize call. The event sent before initialize is written too, marked
  // as not initialized.
  ASSERT_EQ(sink.size(), 5u);
  EXPECT_EQ(sink[0]["name"], "early");
  EXPECT_EQ(sink[0]["initialized"], false);
  EXPECT_EQ(sink[1]["call"], "initialize");
  EXPECT_EQ(sink[2]["frame"], 1);
  // An event sent without a value is stored as null, which keeps it distinct from a value of 0.
  EXPECT_TRUE(sink[2]["value"].is_null());
  EXPECT_EQ(sink[3]["value"], 102.0);
  EXPECT_EQ(sink[4]["value"], 1.5);

  const json expected = json::parse(R"([
    {"name": "early", "value": null},
    {"name": "change_scene_race", "value": null},
    {"name": "upgrade_speed", "value": 102.0},
    {"name": "finished_race", "value": 1.5}])");
  // The report holds events only, so the initialize line in the sink has no counterpart here.
  EXPECT_EQ(report::build()["events"], expected);
  ASSERT_EQ(analytics::designEvents().size(), 4u);
  EXPECT_EQ(analytics::designEvents()[3].value, 1.5f);
}

// A long run keeps only the latest events (its memory stays flat) and counts them all.
TEST_F(SdkTest, TheReportKeepsTheLatestEventsAndCountsThemAll) {
  Runtime rt;
  // The values run from 0 to sent - 1. Dropping the oldest 500 leaves 500 as the first kept value.
  const size_t sent = analytics::kKeptEvents + 500;
  for (size_t i = 0; i < sent; ++i) analytics::designEvent("tick", float(i));
  const json r = report::build();
  ASSERT_EQ(r["events"].size(), analytics::kKeptEvents);
  EXPECT_EQ(r["events"][0]["value"], 500.0);
  EXPECT_EQ(r["events"].back()["value"], double(sent - 1));
  EXPECT_EQ(r["events_total"], sent);
  EXPECT_EQ(analytics::designEventCount(), sent);
  EXPECT_EQ(analytics::designEvents().size(), analytics::kKeptEvents);
}

TEST_F(SdkTest, EachRuntimeStartsItsSinksAfresh) {
  {
    // This Runtime ends with its block, before the next one starts on the same folder. The second
    // must clear both the file and the events in memory.
    Runtime rt;
    analytics::designEvent("first run");
  }
  Runtime rt;
  analytics::designEvent("second run");
  const auto sink = lines("analytics.jsonl");
  ASSERT_EQ(sink.size(), 1u);
  EXPECT_EQ(sink[0]["name"], "second run");
  EXPECT_EQ(report::build()["events"].size(), 1u);
}

TEST_F(SdkTest, SocialCallbacksArriveOnALaterFrame) {
  Runtime rt;
  rt.frame(1.0 / 60);
  std::vector<std::string> calls;
  EXPECT_FALSE(social::isInitialized());
  // Each callback notes the frame it ran in. Initialization is requested after frame 1 and
  // reported in frame 2, and isInitialized must already be true inside the callback.
  social::initialize([&] { calls.push_back(fmt::format("init {} {}", Time::frameCount(), social::isInitialized())); },
                     [&](bool shown) { calls.push_back(fmt::format("shown {} {}", Time::frameCount(), shown)); });
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(social::isInitialized());
  rt.frame(1.0 / 60);
  social::simulateGameVisibility(false);
  social::activateApp();
  // The visibility change is only queued at this point, so the one entry is still the init
  // callback. The next frame delivers it as "shown 3 false".
  EXPECT_EQ(calls.size(), 1u);
  rt.frame(1.0 / 60);
  social::simulateGameVisibility(true);
  rt.frame(1.0 / 60);
  EXPECT_EQ(calls, (std::vector<std::string>{"init 2 true", "shown 3 false", "shown 4 true"}));

  const auto sink = lines("social.jsonl");
  std::vector<std::string> names;
  for (const auto& l : sink) names.push_back(l["call"]);
  // activateApp comes before gameVisibility although it was called second: it is written at the
  // call, the visibility change only when it is delivered.
  EXPECT_EQ(names,
            (std::vector<std::string>{"initialize", "initialized", "activateApp", "gameVisibility", "gameVisibility"}));
  EXPECT_EQ(sink[2]["initialized"], true);
}

TEST_F(SdkTest, AFailedSocialInitializationStillCallsBack) {
  Runtime rt;
  social::failNextInitialization();
  bool called = false;
  // The callback means finished, not succeeded, so a caller has to check isInitialized afterwards.
  // A null visibility callback is accepted.
  social::initialize([&] { called = true; }, nullptr);
  rt.frame(1.0 / 60);
  EXPECT_TRUE(called);
  EXPECT_FALSE(social::isInitialized());
  EXPECT_EQ(lines("social.jsonl").back()["success"], false);
}

TEST_F(SdkTest, AdsRecordTheKeyTheUnitsInOrderAndPauses) {
  Runtime rt;
  const ads::AdUnit units[] = {ads::AdUnit::RewardedVideo, ads::AdUnit::Interstitial, ads::AdUnit::Offerwall,
                               ads::AdUnit::Banner};
  ads::initialize("app-key-1", units);
  ads::onApplicationPause(true);
  EXPECT_TRUE(ads::paused());
  ads::onApplicationPause(false);
  // No frame has run: ads calls are written at once, unlike the social callbacks.
  const auto sink = lines("ads.jsonl");
  ASSERT_EQ(sink.size(), 3u);
  EXPECT_EQ(sink[0]["appKey"], "app-key-1");
  EXPECT_EQ(sink[0]["adUnits"], json::parse(R"(["rewardedVideo", "interstitial", "offerwall", "banner"])"));
  EXPECT_EQ(sink[1]["paused"], true);
  EXPECT_EQ(sink[2]["paused"], false);
}

// A review sequence as a routine would run it: request, wait, launch, wait.
struct Reviewer : Component {
  std::vector<std::string> steps;
  // The manager and both requests live in the coroutine's frame, so they stay alive across the
  // waits. Each step notes the frame it resumed in and the error code.
  Routine review() {
    review::ReviewManager manager;
    auto request = manager.requestReviewFlow();
    co_await waitFor(request);
    steps.push_back(fmt::format("requested {} error {}", Time::frameCount(), request->errorCode()));
    // Has to come before the launch, which dereferences the info of a successful request.
    if (request->errorCode() != 0) co_return;
    auto launch = manager.launchReviewFlow(*request->info);
    co_await waitFor(launch);
    steps.push_back(fmt::format("launched {} error {}", Time::frameCount(), launch->errorCode()));
  }
};

TEST_F(SdkTest, AReviewRequestAndLaunchEachCompleteOnALaterFrame) {
  Runtime rt;
  auto* r = GameObject::create("review")->add<Reviewer>();
  r->startRoutine("review", r->review());
  // Two frames are enough for request and launch. The other two move the count to 4, which is why
  // the second run's request finishes in frame 5.
  for (int i = 0; i < 4; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(r->steps, (std::vector<std::string>{"requested 1 error 0", "launched 2 error 0"}));

  review::failNextRequest();
  r->steps.clear();
  r->startRoutine("review", r->review());
  for (int i = 0; i < 3; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(r->steps, (std::vector<std::string>{"requested 5 error 2"}));

  std::vector<std::string> calls;
  for (const auto& l : lines("review.jsonl")) calls.push_back(l["call"]);
  // Each review makes its own manager, and the failed request still writes its Done line but no
  // launch lines.
  EXPECT_EQ(calls, (std::vector<std::string>{"createManager", "requestReviewFlow", "requestReviewFlowDone",
                                             "launchReviewFlow", "launchReviewFlowDone", "createManager",
                                             "requestReviewFlow", "requestReviewFlowDone"}));
}

TEST_F(SdkTest, TheShownDialogHoldsTheLaunchUntilAStarOrNotNowIsTapped) {
  Runtime rt;
  review::setDialogShown(true);
  auto* r = GameObject::create("review")->add<Reviewer>();
  r->startRoutine("review", r->review());
  // Without the dialog the launch would be done by frame 2, so five frames show that it is really
  // waiting.
  for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
  GameObject* dialog = review::openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(r->steps, (std::vector<std::string>{"requested 1 error 0"}));  // the launch waits

  // A second launch while the first dialog is up dismisses the first (rating 0).
  auto* second = GameObject::create("second")->add<Reviewer>();
  // The second review finishes its own request first. Its launch then replaces the open dialog.
  second->startRoutine("review", second->review());
  for (int i = 0; i < 3; ++i) rt.frame(1.0 / 60);
  ASSERT_NE(review::openDialog(), nullptr);
  EXPECT_NE(review::openDialog(), dialog);
  // Invokes the button's click event directly, so no pointer input or layout is involved.
  review::openDialog()->transform()->findDeep("Star 4")->gameObject()->component<ui::Button>()->onClick.invoke();
  for (int i = 0; i < 2; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(review::openDialog(), nullptr);
  // Both launches complete, the first through its dismissal, so neither routine is left waiting.
  EXPECT_EQ(r->steps.size(), 2u);
  EXPECT_EQ(second->steps.size(), 2u);
  std::vector<int> ratings;
  for (const auto& l : lines("review.jsonl"))
    if (l["call"] == "launchReviewFlowDone") ratings.push_back(l["rating"]);
  EXPECT_EQ(ratings, (std::vector<int>{0, 4}));
  review::setDialogShown(false);
}

TEST_F(SdkTest, AnUnwritableSinkIsLoggedOnceAndCallsGoOn) {
  // Replaces the folder from SetUp with one whose parent doesn't exist either, before the Runtime
  // opens its sinks.
  setSinkFolder(folder / "missing" / "deeper");
  log::setStderrEnabled(false);
  log::Capture capture;
  Runtime rt;
  analytics::designEvent("a");
  analytics::designEvent("b", 2);
  // Two events fail to reach the file but only one warning is logged. The list in memory still
  // receives both.
  EXPECT_EQ(capture.count(log::Level::Warning), 1);
  EXPECT_EQ(analytics::designEvents().size(), 2u);
  log::setStderrEnabled(true);
}

}  // namespace
}  // namespace engine::sdk

namespace engine::sdk {
namespace {

// A long run keeps at most the sink and one older generation, each under the limit.
TEST(SdkSink, ASinkPastItsLimitRotatesKeepingOneGeneration) {
  const fs::path folder = files::dataDir() / ("sdk-rotate-" + newGuid());
  fs::create_directories(folder);
  setSinkFolder(folder);
  // Set before the Runtime starts, and restored below together with the folder because this test
  // has no fixture to do it.
  setSinkLimit(4096);
  {
    Runtime rt;
    // Even at 25 bytes a line this writes over 25000 bytes, about six times the limit, so the sink
    // rotates several times and older generations must be dropped.
    for (int i = 0; i < 1000; ++i) analytics::designEvent("finished_race", float(i));
  }
  setSinkLimit(files::RotatingFile::kDefaultLimit);
  setSinkFolder({});
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
    EXPECT_LE(fs::file_size(e.path()), 4096u) << e.path();
  }
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"analytics.jsonl", "analytics.jsonl.1"}));
  // The newest line is in the sink, the lines just before it in the kept generation.
  std::ifstream in(folder / "analytics.jsonl");
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(json::parse(last)["value"], 999.0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace engine::sdk
