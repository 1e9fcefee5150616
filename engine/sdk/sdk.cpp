/*
 * Calls to the four fake services land in one runtime service that holds their state, writes each
 * call to that service's own JSON-lines sink and queues the answers. A queued answer runs from the
 * frame-begin hook of a later frame, where it changes the state, logs the outcome and only then
 * calls back or completes the operation. The rating dialog is the exception: its launch ends from
 * a button press, or when a newer launch dismisses it. Sink folder, sink limit and the dialog
 * switch live outside the service, so they carry over from one runtime to the next.
 */
#include "engine/sdk/sdk.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/report.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/ui/ui.h"

namespace engine::sdk {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Held in a function-local static, so it is ready on first use and can be set before any runtime
// exists. A sink reads it, like the limit below, only at the moment it opens its file.
fs::path& sinkFolderSetting() {
  static fs::path folder;
  return folder;
}
uint64_t& sinkLimitSetting() {
  static uint64_t limit = files::RotatingFile::kDefaultLimit;
  return limit;
}

class Sink {
 public:
  // Only the pointer is kept, so the name must outlive the sink; the service passes string
  // literals.
  explicit Sink(const char* fileName) : fileName_(fileName) {}
  Sink(const Sink&) = delete;

  // Takes the fields by value because it adds "frame" and "call" to them; a caller's own field
  // with either name would be overwritten.
  void write(std::string_view call, json fields) {
    fields["frame"] = Time::frameCount();
    fields["call"] = call;
    // The file opens at the first call, so a service that is never used creates none. After a
    // failure failed_ stops further attempts, and later writes return at the isOpen() check below.
    if (!file_.isOpen() && !failed_) {
      const fs::path& folder = sinkFolderSetting().empty() ? files::dataDir() : sinkFolderSetting();
      path_ = folder / fileName_;
      if (!file_.open(path_, false, sinkLimitSetting())) fail();
    }
    if (!file_.isOpen()) return;
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw on them, and the text comes from callers.
    if (!file_.write(fields.dump(-1, ' ', false, json::error_handler_t::replace) + "\n")) fail();
  }

 private:
  void fail() {
    // Once per sink: a full disk must not flood the log, and the call itself goes on.
    if (!failed_) log::warning("SDK stand-in: cannot write '{}'; its calls are no longer recorded", path_.string());
    failed_ = true;
    file_.close();
  }

  const char* fileName_;
  fs::path path_;
  files::RotatingFile file_;
  bool failed_ = false;
};

const char* unitName(ads::AdUnit unit) {
  switch (unit) {
    case ads::AdUnit::RewardedVideo:
      return "rewardedVideo";
    case ads::AdUnit::Interstitial:
      return "interstitial";
    case ads::AdUnit::Offerwall:
      return "offerwall";
    case ads::AdUnit::Banner:
      return "banner";
  }
  // Reached only by a value cast from outside the enum, as the cases cover every unit.
  return "unknown";
}

class SdkService : public Service {
 public:
  using EventList = Latest<analytics::DesignEvent>;

  SdkService() : events_(std::make_shared<EventList>(analytics::kKeptEvents)) {
    // The providers hold the list themselves, so a report written after the runtime ended still
    // has this run's events.
    std::shared_ptr<EventList> keep = events_;
    report::provide("events", [keep] {
      json list = json::array();
      for (const auto& e : keep->kept())
        list.push_back({{"name", e.name}, {"value", e.value ? json(*e.value) : json(nullptr)}});
      return list;
    });
    report::provide("events_total", [keep] { return json(keep->total()); });
  }

  ServiceOrder order() const override { return {ServicePhase::Input, 10}; }
  // An answer asked for in frame 7 is still held if this runs in frame 7, and is delivered when
  // frame 8 begins. Answers due together run in the order they were asked for.
  void onFrameBegin() override {
    const uint64_t frame = Time::frameCount();
    std::vector<std::function<void()>> due;
    std::erase_if(pending_, [&](Delivery& d) {
      if (d.askedInFrame >= frame) return false;
      due.push_back(std::move(d.run));
      return true;
    });
    // The callbacks run after pending_ has been sorted out, because one of them may call later()
    // and grow that vector. What it adds carries the current frame number and so waits for the
    // next frame.
    for (auto& run : due) run();
  }

  /// Runs `fn` at the begin of a frame after this one.
  void later(std::function<void()> fn) { pending_.push_back({Time::frameCount(), std::move(fn)}); }

  Sink analyticsSink{"analytics.jsonl"}, socialSink{"social.jsonl"}, adsSink{"ads.jsonl"}, reviewSink{"review.jsonl"};
  std::shared_ptr<EventList> events_;
  bool analyticsInitialized = false;

  enum class SocialState { Idle, Initializing, Initialized };
  SocialState social = SocialState::Idle;
  // Set by the test hook and cleared by the completion that uses it, so it spoils one
  // initialisation only.
  bool failNextSocialInit = false;
  std::function<void()> onSocialInitialized;
  std::function<void(bool)> onGameVisibility;

  bool adsInitialized = false;
  bool adsPaused = false;

  int reviewManagers = 0;
  int reviewRequests = 0;
  // Holds the error code for the next request; empty means the request succeeds.
  std::optional<int> failNextReview;
  Ref<GameObject> reviewDialog;
  // Belongs to the dialog built last. It stays set after that dialog was answered, and calling it
  // again then does nothing.
  std::function<void(int)> reviewAnswer;

 private:
  struct Delivery {
    uint64_t askedInFrame;
    std::function<void()> run;
  };
  std::vector<Delivery> pending_;
};

SdkService& sdk() { return Runtime::current().service<SdkService>(); }

// Kept outside SdkService, so it can be set without a runtime and is not reset with one.
bool g_reviewDialogShown = false;

ui::Label* dialogLabel(Transform* parent, const char* name, Vec2 position, Vec2 size, float fontSize, std::string text,
                       Color color) {
  auto* o = ui::createUiObject(name, parent);
  ui::rectOf(o)->place({0.5f, 0.5f}, position, size);
  auto* label = o->add<ui::Label>();
  label->fontSize = fontSize;
  label->color = color;
  label->setText(std::move(text));
  return label;
}

// The stand-in rating dialog; `done(rating)` runs once, when the player answers. `answerOut`
// gets the answer call, so a newer launch can dismiss this dialog first.
GameObject* buildReviewDialog(std::function<void(int)> done, std::function<void(int)>& answerOut) {
  auto* root = GameObject::create("Store review (stand-in)");
  // The dialog must outlast a scene load, because its launch completes only once it is answered.
  root->markSurvivesLoads();
  auto* canvas = root->add<ui::Canvas>();
  canvas->setSortOrder(30000);
  auto* scaler = root->add<ui::CanvasScaler>();
  scaler->mode = ui::CanvasScaler::Mode::Expand;
  scaler->referenceResolution = {1080, 1920};
  // A dim layer over the whole screen takes every press while the dialog is up.
  auto* dim = ui::createUiObject("Dim", root->transform());
  ui::rectOf(dim)->stretch();
  dim->add<ui::Image>()->color = {0, 0, 0, 0.55f};
  auto* panel = ui::createUiObject("Panel", root->transform());
  ui::rectOf(panel)->place({0.5f, 0.5f}, {0, 0}, {860, 620});
  panel->add<ui::Image>()->setRounded(36, Color::white());
  Transform* p = panel->transform();
  dialogLabel(p, "Title", {0, 220}, {800, 80}, 60, "Rate this game", Color::fromHex(0x202124))->bold = true;
  dialogLabel(p, "Body", {0, 130}, {800, 70}, 34, "Enjoying it? Tap a star to rate it.", Color::fromHex(0x5F6368));
  dialogLabel(p, "Note", {0, -270}, {800, 40}, 24, "store review stand-in", Color::fromHex(0x9AA0A6));
  // The answer function is copied into six buttons and into answerOut. The flag is shared by all
  // the copies, so whichever is called first wins and the rest do nothing.
  auto answered = std::make_shared<bool>(false);
  // A weak link to the dialog: the buttons inside it hold the answer function, which checks that
  // the object still exists before destroying it.
  Ref<GameObject> self(root);
  auto answer = [self, done = std::move(done), answered](int rating) {
    // The flag is set before done() runs, so an answer given from inside done() cannot report a
    // second rating.
    if (*answered) return;
    *answered = true;
    done(rating);
    if (GameObject* o = self.get()) destroy(o);
  };
  answerOut = answer;
  for (int i = 1; i <= 5; ++i) {
    auto* star = ui::createUiObject("Star " + std::to_string(i), p);
    // Spreads the stars evenly about the centre: star 1 sits at x = -280, star 3 at 0 and star 5
    // at 280.
    ui::rectOf(star)->place({0.5f, 0.5f}, {float(i - 3) * 140.0f, 10}, {120, 120});
    auto* image = star->add<ui::Image>();
    image->setRounded(60, Color::fromHex(0xFFF4D6));
    dialogLabel(star->transform(), "Glyph", {0, 4}, {120, 120}, 84, "\u2605", Color::fromHex(0xF4B400));
    star->add<ui::Button>()->onClick.addListener([answer, i] { answer(i); });
  }
  auto* later = ui::createUiObject("Not now", p);
  ui::rectOf(later)->place({0.5f, 0.5f}, {0, -170}, {360, 100});
  later->add<ui::Image>()->setRounded(30, Color::fromHex(0xE8EAED));
  dialogLabel(later->transform(), "Text", {0, 0}, {360, 100}, 40, "Not now", Color::fromHex(0x1A73E8));
  // Declining counts as rating 0, the same value a dismissal by a newer launch reports.
  later->add<ui::Button>()->onClick.addListener([answer] { answer(0); });
  return root;
}

}  // namespace

void setSinkFolder(std::filesystem::path folder) { sinkFolderSetting() = std::move(folder); }
void setSinkLimit(uint64_t bytes) { sinkLimitSetting() = bytes; }

namespace analytics {

void initialize() {
  auto& s = sdk();
  s.analyticsInitialized = true;
  s.analyticsSink.write("initialize", json::object());
}

bool initialized() { return sdk().analyticsInitialized; }

namespace {
void send(std::string_view name, std::optional<float> value) {
  auto& s = sdk();
  // The event goes into the kept list as well as the sink, so designEvents() and the run report
  // work even when the sink cannot be written.
  s.events_->push({std::string(name), value});
  s.analyticsSink.write(
      "designEvent",
      {{"name", name}, {"value", value ? json(*value) : json(nullptr)}, {"initialized", s.analyticsInitialized}});
}
}  // namespace

void designEvent(std::string_view name) { send(name, std::nullopt); }
void designEvent(std::string_view name, float value) { send(name, value); }
// Returns a copy, so the caller's list does not change as further events are sent.
std::vector<DesignEvent> designEvents() {
  const auto& kept = sdk().events_->kept();
  return {kept.begin(), kept.end()};
}
uint64_t designEventCount() { return sdk().events_->total(); }

}  // namespace analytics

namespace social {

bool isInitialized() { return sdk().social == SdkService::SocialState::Initialized; }

void initialize(std::function<void()> onInitialized, std::function<void(bool gameShown)> onGameVisibility) {
  auto& s = sdk();
  s.socialSink.write("initialize",
                     {{"hasInitCallback", bool(onInitialized)}, {"hasVisibilityCallback", bool(onGameVisibility)}});
  // Both callbacks are replaced on every call, in any state; passing an empty one removes the
  // earlier one.
  s.onGameVisibility = std::move(onGameVisibility);
  s.onSocialInitialized = std::move(onInitialized);
  if (s.social == SdkService::SocialState::Initializing) return;  // the pending completion calls the new callback
  const bool alreadyDone = s.social == SdkService::SocialState::Initialized;
  // An initialised layer keeps its state, so isInitialized() does not drop back to false while the
  // repeated call waits for its answer.
  s.social = alreadyDone ? s.social : SdkService::SocialState::Initializing;
  s.later([&s] {
    if (s.social == SdkService::SocialState::Initializing) {
      // A simulated failure goes back to Idle, from which a new initialize() call can try again.
      s.social = s.failNextSocialInit ? SdkService::SocialState::Idle : SdkService::SocialState::Initialized;
      s.failNextSocialInit = false;
    }
    s.socialSink.write("initialized", {{"success", s.social == SdkService::SocialState::Initialized}});
    // Calls a copy, because the callback may itself call initialize(), which would replace the
    // stored function while it is running.
    if (auto callback = s.onSocialInitialized) callback();
  });
}

void activateApp() { sdk().socialSink.write("activateApp", {{"initialized", isInitialized()}}); }

void failNextInitialization() { sdk().failNextSocialInit = true; }

void simulateGameVisibility(bool gameShown) {
  auto& s = sdk();
  // The callback is looked up at delivery, so one registered after this call but before the next
  // frame is the one that runs.
  s.later([&s, gameShown] {
    s.socialSink.write("gameVisibility", {{"gameShown", gameShown}});
    if (auto callback = s.onGameVisibility) callback(gameShown);
  });
}

}  // namespace social

namespace ads {

void initialize(std::string_view appKey, std::span<const AdUnit> units) {
  auto& s = sdk();
  json names = json::array();
  for (AdUnit u : units) names.push_back(unitName(u));
  // There is no waiting state here: ads count as initialised as soon as the call is made.
  s.adsInitialized = true;
  s.adsSink.write("initialize", {{"appKey", appKey}, {"adUnits", names}});
}

bool initialized() { return sdk().adsInitialized; }

void onApplicationPause(bool paused) {
  auto& s = sdk();
  s.adsPaused = paused;
  s.adsSink.write("onApplicationPause", {{"paused", paused}});
}

bool paused() { return sdk().adsPaused; }

}  // namespace ads

namespace review {

// Numbers start at 1 in each runtime and tell apart the sink lines of different managers.
ReviewManager::ReviewManager() : id_(++sdk().reviewManagers) {
  sdk().reviewSink.write("createManager", {{"manager", id_}});
}

std::shared_ptr<FlowRequest> ReviewManager::requestReviewFlow() {
  auto& s = sdk();
  auto request = std::make_shared<FlowRequest>();
  // The number is taken even when the request is going to fail, so request numbers count calls,
  // not successes.
  const int number = ++s.reviewRequests;
  const int error = s.failNextReview.value_or(kNoError);
  // The simulated error is used up when the request is made, not when it is answered. Of two
  // requests made in one frame, only the first fails.
  s.failNextReview.reset();
  s.reviewSink.write("requestReviewFlow", {{"manager", id_}, {"request", number}});
  s.later([&s, request, number, error, manager = id_] {
    // The info is filled in before complete(), so code that resumes on completion finds it there.
    // On an error it stays empty.
    if (error == kNoError) request->info = ReviewInfo{number};
    s.reviewSink.write("requestReviewFlowDone", {{"manager", manager}, {"request", number}, {"error", error}});
    request->complete(error);
  });
  return request;
}

std::shared_ptr<AsyncOperation> ReviewManager::launchReviewFlow(const ReviewInfo& info) {
  auto& s = sdk();
  auto launch = std::make_shared<AsyncOperation>();
  // A default ReviewInfo carries 0 and is refused; after three requests the accepted numbers are 1
  // to 3.
  const int error = info.requestNumber >= 1 && info.requestNumber <= s.reviewRequests ? kNoError : kErrorInvalidRequest;
  s.reviewSink.write("launchReviewFlow", {{"manager", id_}, {"request", info.requestNumber}});
  // A refused launch never opens a dialog, nor does it close one that is up; it takes the delayed
  // path below.
  if (g_reviewDialogShown && error == kNoError) {
    // A dialog still up belongs to an older launch: it ends as dismissed before the new one opens.
    if (s.reviewDialog.get() && s.reviewAnswer) s.reviewAnswer(0);
    s.reviewDialog = buildReviewDialog(
        [&s, launch, manager = id_, number = info.requestNumber](int rating) {
          s.reviewSink.write("launchReviewFlowDone",
                             {{"manager", manager}, {"request", number}, {"error", kNoError}, {"rating", rating}});
          launch->complete(kNoError);
        },
        s.reviewAnswer);
    return launch;
  }
  // The lambda holds the operation by shared pointer, so it can still complete if the caller
  // dropped its own.
  s.later([&s, launch, error, manager = id_, number = info.requestNumber] {
    s.reviewSink.write("launchReviewFlowDone", {{"manager", manager}, {"request", number}, {"error", error}});
    launch->complete(error);
  });
  return launch;
}

void failNextRequest(int errorCode) { sdk().failNextReview = errorCode; }

void setDialogShown(bool shown) { g_reviewDialogShown = shown; }
bool dialogShown() { return g_reviewDialogShown; }
// The check comes first because sdk() needs a current runtime, and this may be asked when there is
// none.
GameObject* openDialog() { return Runtime::exists() ? sdk().reviewDialog.get() : nullptr; }

}  // namespace review

}  // namespace engine::sdk
