#include "app/session.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/authoring/panels.h"
#include "engine/core/core.h"
#include "engine/core/files.h"
#include "engine/core/report.h"
#include "engine/core/state_hash.h"
#include "engine/input/input.h"
#include "engine/jobs/jobs.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/quality.h"
#include "engine/render/renderer.h"
#include "engine/sdk/sdk.h"
#include "engine/ui/ui.h"

#ifdef CRANKSET_HAS_GAME
#include "game/autoplay/autoplay.h"
#include "game/content/models.h"
#include "game/screens/boot/boot_scene.h"
#endif

namespace {

constexpr int64_t kDefaultHeadlessFrames = 600;

// Every live transform with its components' state, the random stream, then every saved
// preference, as the run left them.
std::string stateHash() {
  engine::StateHash hash;
  engine::hashWorld(hash);
  engine::Prefs::hashInto(hash);
  return hash.hex();
}

// The texts of the labels shown at exit (active, enabled, not empty), keyed by object path from
// the scene root ("Canvas/RoomUI/moneyT"); a path met again gets " [2]", " [3]"...
nlohmann::json visibleLabels() {
  nlohmann::json labels = nlohmann::json::object();
  for (engine::GameObject* root : engine::Runtime::current().roots()) {
    if (!root) continue;
    for (engine::ui::Label* label : root->componentsInChildren<engine::ui::Label>()) {
      if (!label->isActiveAndEnabled() || label->text().empty()) continue;
      std::string path = label->gameObject()->name();
      for (engine::Transform* t = label->transform()->parent(); t; t = t->parent())
        path = t->gameObject()->name() + "/" + path;
      std::string key = path;
      for (int n = 2; labels.contains(key); ++n) key = path + " [" + std::to_string(n) + "]";
      labels[key] = label->text();
    }
  }
  return labels;
}

nlohmann::json coreReport(const Options& o, int64_t frames, double wallSeconds) {
  nlohmann::json j = engine::report::build();
  auto counts = engine::log::counts();
  j["frames"] = frames;
  j["simulated_seconds"] = engine::Time::time();
  j["wall_seconds"] = wallSeconds;
  j["seed"] = o.seed;
  j["scenes"] = engine::Runtime::current().loadedScenes();
  j["scenes_total"] = engine::Runtime::current().loadedSceneCount();
  j["log"] = {{"errors", counts.errors}, {"warnings", counts.warnings}};
  j["state_hash"] = stateHash();
  j["labels"] = visibleLabels();
  if (!o.headless) {
    // Real frame intervals of the windowed run (the first frame's start-up excluded).
    const engine::platform::FrameTimes ft = engine::platform::frameTimes();
    j["frame_ms"] = {{"median", ft.medianMs}, {"p95", ft.p95Ms}};
  }
  return j;
}

// SIGTERM or SIGINT ends the run after the frame in progress, so the screenshot, the report and
// the store's commit still happen. Installed after the platform is up: its own handlers (which
// only queue a quit event that a headless loop never reads) would otherwise win.
volatile std::sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int signal) { stopSignal = signal; }
void catchStopSignals() {
  stopSignal = 0;
  std::signal(SIGTERM, onStopSignal);
  std::signal(SIGINT, onStopSignal);
}

bool finished(const Options& o, int64_t frames, double seconds) {
  if (stopSignal != 0) return true;
  if (engine::Runtime::current().quitRequested()) return true;
  if (o.frames >= 0 && frames >= o.frames) return true;
  if (o.seconds >= 0 && seconds + 1e-9 >= o.seconds) return true;
  return false;
}

// One run of the game: start() sets everything up, step() advances it, finish() writes what
// the run leaves (screenshot, audio, report) and closes it. A desktop build calls step() in a
// loop; a browser build calls it from the page (BrowserLoop below).
class Session {
 public:
  explicit Session(const Options& options) : o_(options) {}

  // 0 when the run is ready to step; otherwise the exit code of a run that cannot start.
  int start() {
    namespace fs = std::filesystem;
    // Info lines (the game's debug lines) go to the log file only unless asked for.
    if (!o_.verbose) engine::log::setStderrLevel(engine::log::Level::Warning);
    if (!o_.dataDir.empty()) engine::files::setDataDir(o_.dataDir);
    const fs::path& data = engine::files::dataDir();
    if (!fs::is_directory(data)) {
      std::fprintf(stderr, "crankset: cannot use the data folder %s (not a folder)\n", data.c_str());
      return 2;
    }
    // A link or device in place of the log is refused (never written through); the run goes on.
    if (auto logFile = engine::log::openFile((data / "crankset.log").string()); !logFile)
      std::fprintf(stderr, "crankset: %s; logging to stderr only\n", logFile.error().c_str());
    // A save killed between writing its temporary and renaming it leaves the temporary behind.
    engine::files::removeStaleTemporaries(data, std::chrono::minutes(1));
    engine::Random::setSeed(o_.seed);
    engine::JobSystem::setWorkerCount(o_.workers);

    runtime_ = std::make_unique<engine::Runtime>();
    // Services run their frame hooks in the order they were made: input first, the renderer
    // before anything draws into it.
    engine::input::setMousePresent(engine::input::mousePresent());
    engine::render::Renderer::get();
#ifdef CRANKSET_HAS_GAME
    registerGameScenes();
#endif
    if (!runtime_->hasScene(0)) runtime_->registerScene(0, {"empty", [] {}});

    if (!o_.inputScript.empty()) {
      auto script = engine::input::Script::load(o_.inputScript);
      if (!script) {
        std::fprintf(stderr, "crankset: bad input script: %s\n", script.error().c_str());
        return 2;
      }
      engine::input::play(std::move(*script));
    }
    if (!o_.recordFile.empty()) {
      if (auto started = engine::input::startRecording(o_.recordFile); !started) {
        std::fprintf(stderr, "crankset: cannot record to %s: %s\n", o_.recordFile.c_str(), started.error().c_str());
        return 1;
      }
    }

    if (!o_.headless || kHeadlessDrawsToWindow) {
      engine::platform::WindowOptions window;
      window.width = o_.screenWidth;
      window.height = o_.screenHeight;
      if (auto opened = engine::platform::openWindow(window); !opened) {
        if (kHeadlessDrawsToWindow) {
          std::fprintf(stderr, "crankset: cannot draw on the page (%s)\n", opened.error().c_str());
          return 1;
        }
        std::fprintf(stderr, "crankset: cannot open a window (%s); running headless instead\n", opened.error().c_str());
        o_.headless = true;
      }
    } else if (!o_.screenshot.empty()) {
      // Screenshots of a headless run come from an offscreen GL context.
      if (auto opened = engine::platform::openOffscreen(o_.screenWidth, o_.screenHeight); !opened) {
        std::fprintf(stderr, "crankset: no offscreen GL context for the screenshot: %s\n", opened.error().c_str());
        return 1;
      }
    }
    // A headless run lays its scenes out for the chosen screen too (a window or offscreen frame
    // sets the size itself).
    if (o_.headless && !engine::platform::isOpen()) engine::Screen::setSize(o_.screenWidth, o_.screenHeight);
    if (o_.overlay) engine::platform::setOverlayVisible(true);
    // The overlay's inspector and graph editor; documents reload only in a window.
    engine::authoring::enableInOverlay(o_.watch && !o_.headless);
    if (o_.safeArea) engine::Screen::setSafeInsets(*o_.safeArea);
    if (o_.quality >= 0) engine::QualitySettings::setLevel(o_.quality);
    // A person at a window sees the store review stand-in's dialog and answers it.
    engine::sdk::review::setDialogShown(!o_.headless);
    // Sound: a capture mixes by game frames (deterministic headless, silent on the speakers); a
    // window plays on the sound device; a headless run stays on the silent null backend.
    if (!o_.audioOut.empty()) {
      if (auto loopback = engine::audio::captureTo(o_.audioOut, engine::audio::Mixer::OpenAl); !loopback) {
        if (auto fallback = engine::audio::captureTo(o_.audioOut, engine::audio::Mixer::Null); !fallback) {
          std::fprintf(stderr, "crankset: --audio-out: %s\n", fallback.error().c_str());
          return 1;
        }
        engine::log::info(
            "audio: OpenAL's loopback device is not available ({0}); the capture is mixed by the null backend",
            loopback.error());
      }
    } else if (!o_.headless) {
      if (auto device = engine::audio::useOpenAlDevice(); !device)
        engine::log::warning("audio: {0}; the game plays silently", device.error());
    }
    // Nothing sees a headless frame unless it is drawn offscreen for a screenshot (or, in a
    // browser, on the page).
    engine::render::setGatherWithoutBackend(!o_.headless || !o_.screenshot.empty() || kHeadlessDrawsToWindow);
    if (o_.headless && !o_.limited() && !o_.autoplay)
      o_.frames = engine::input::playing() ? int64_t(engine::input::scriptLastFrame()) : kDefaultHeadlessFrames;

    catchStopSignals();
    wallStart_ = std::chrono::steady_clock::now();
    runtime_->loadSceneImmediate(0);
    if (o_.autoplay) {
#ifdef CRANKSET_HAS_GAME
      auto* player = engine::GameObject::create("AutoPlayer");
      player->markSurvivesLoads();
      // With a frame or time limit the run decides when to stop; otherwise one loop ends it.
      player->add<AutoPlayer>()->keepLooping = o_.limited();
#else
      if (!o_.limited()) o_.frames = kDefaultHeadlessFrames;
#endif
    }
    if (!o_.headless) engine::platform::waitFrame();
    return 0;
  }

  bool headless() const { return o_.headless; }
  int64_t frames() const { return frames_; }

  // One frame; false (and nothing run) once the run is over.
  bool step() {
    if (o_.headless) {
      if (finished(o_, frames_, engine::Time::time())) return false;
      // A script recorded in a window replays its frame times, so it plays frame for frame.
      double dt = engine::input::dtForFrame(engine::Time::frameCount() + 1).value_or(o_.fixedDt);
      // A screenshot of a run with a known length needs only its last frame drawn (and that one
      // always is); otherwise the page decides which frames it shows.
      const bool screenshotRun = !o_.screenshot.empty() && o_.frames > 0;
      engine::render::holdDrawing(screenshotRun ? frames_ + 1 < o_.frames : holdForPage_);
      runtime_->frame(dt);
      if (engine::platform::isOpen()) engine::platform::swap();
    } else {
      if (!engine::platform::pumpEvents() || finished(o_, frames_, engine::Time::unscaledTime())) return false;
      runtime_->frame(engine::platform::waitFrame());
      engine::platform::swap();
    }
    ++frames_;
    return true;
  }

  // A headless run in a browser draws only the last of the frames it runs per page frame.
  void holdDrawingForPage(bool hold) { holdForPage_ = hold; }

  int finish() {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    int code = 0;
    if (!o_.screenshot.empty()) {
      if (!engine::platform::isOpen()) {
        std::fprintf(stderr, "crankset: screenshot not saved: no window\n");
        code = 1;
      } else if (auto saved = engine::platform::saveScreenshot(o_.screenshot); !saved) {
        std::fprintf(stderr, "crankset: screenshot not saved: %s\n", saved.error().c_str());
        code = 1;
      }
    }
    if (!o_.audioOut.empty()) {
      if (auto saved = engine::audio::finishCapture(); !saved) {
        std::fprintf(stderr, "crankset: audio not saved: %s\n", saved.error().c_str());
        code = 1;
      }
    }
    if (o_.report == "json") {
      std::string text = engine::report::text(coreReport(o_, frames_, wall));
      std::printf("%s\n", text.c_str());
      std::fflush(stdout);
    }
    if (auto stopped = engine::input::stopRecording(); !stopped) {
      std::fprintf(stderr, "crankset: input recording not saved: %s\n", stopped.error().c_str());
      code = 1;
    }
    engine::platform::close();
    engine::log::closeFile();
    runtime_.reset();
    // A stopped run says so in its exit code (128 + the signal), as a killed one would.
    if (stopSignal != 0 && code == 0) code = 128 + int(stopSignal);
    return code;
  }

 private:
#ifdef __EMSCRIPTEN__
  // The page is the browser build's only screen: a headless run draws there too.
  static constexpr bool kHeadlessDrawsToWindow = true;
#else
  static constexpr bool kHeadlessDrawsToWindow = false;
#endif
  Options o_;
  std::unique_ptr<engine::Runtime> runtime_;
  int64_t frames_ = 0;
  bool holdForPage_ = false;
  std::chrono::steady_clock::time_point wallStart_;
};

#ifdef __EMSCRIPTEN__
// The browser owns the loop: the page calls tick() once per animation frame. A headless run
// (fixed frame time) runs as many frames as fit in a few milliseconds per tick, and the page shows
// every 240th of them (a software-rendered page frame costs far more than a game frame). Which
// frames are drawn depends only on their number, so a run repeats exactly. Files live in memory;
// after a frame that changed the data folder they go to the browser's store.
struct BrowserLoop {
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFrameBudget = std::chrono::milliseconds(12);
  static constexpr int64_t kDrawEvery = 240;

  std::unique_ptr<Session> session;
  uint64_t syncedChanges = 0;
  bool shownFirstFrame = false;

  static void tick(void* self) { static_cast<BrowserLoop*>(self)->run(); }

  void run() {
    bool going = true;
    if (session->headless()) {
      const auto start = Clock::now();
      do {
        session->holdDrawingForPage((session->frames() + 1) % kDrawEvery != 0);
        going = session->step();
      } while (going && Clock::now() - start < kFrameBudget);
    } else {
      going = session->step();
    }
    syncFiles();
    if (!shownFirstFrame) {
      shownFirstFrame = true;
      EM_ASM({ Module.cranksetFirstFrame(); });
    }
    if (going) return;
    const int code = session->finish();
    syncFiles();
    emscripten_cancel_main_loop();
    EM_ASM({ Module.cranksetEnded($0); }, code);
    delete this;
  }

  void syncFiles() {
    const uint64_t changes = engine::files::changeCount();
    if (changes == syncedChanges) return;
    syncedChanges = changes;
    EM_ASM({ Module.cranksetSync(); });
  }
};
#endif

}  // namespace

int runSession(const Options& options) {
  auto session = std::make_unique<Session>(options);
  if (int code = session->start(); code != 0) return code;
#ifdef __EMSCRIPTEN__
  auto* loop = new BrowserLoop{std::move(session)};
  // Never returns: the page's frames drive the loop from here on (main's locals are not used).
  // A headless run does not wait for the display between its slices of frames.
  if (loop->session->headless()) {
    emscripten_set_main_loop_arg(&BrowserLoop::tick, loop, 0, false);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    emscripten_exit_with_live_runtime();
  }
  emscripten_set_main_loop_arg(&BrowserLoop::tick, loop, 0, true);
  return 0;
#else
  while (session->step()) {
  }
  return session->finish();
#endif
}

int runBindRider() {
#ifdef CRANKSET_HAS_GAME
  engine::log::setStderrEnabled(false);
  engine::Runtime runtime;
  engine::log::Capture lines;
  models::buildRider(0, nullptr);
  for (const auto& line : lines.lines()) std::printf("%s\n", line.text.c_str());
  return lines.count(engine::log::Level::Error) == 0 ? 0 : 1;
#else
  std::fprintf(stderr, "crankset: built without the game; there is no rider to bind\n");
  return 1;
#endif
}
