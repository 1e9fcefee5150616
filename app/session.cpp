#include "app/session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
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
#include "game/content/scenes.h"
#endif

namespace {

constexpr int64_t kDefaultHeadlessFrames = 600;

// Every live transform, then every saved preference, as the run left them.
std::string stateHash() {
  engine::StateHash hash;
  engine::hashTransforms(hash);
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

}  // namespace

int runSession(const Options& options) {
  namespace fs = std::filesystem;
  if (!options.dataDir.empty()) engine::files::setDataDir(options.dataDir);
  const fs::path& data = engine::files::dataDir();
  if (!fs::is_directory(data)) {
    std::fprintf(stderr, "crankset: cannot use the data folder %s\n", data.c_str());
    return 1;
  }
  engine::log::openFile((data / "crankset.log").string());
  // A save killed between writing its temporary and renaming it leaves the temporary behind.
  engine::files::removeStaleTemporaries(data, std::chrono::minutes(1));
  engine::Random::setSeed(options.seed);
  engine::JobSystem::setWorkerCount(options.workers);

  engine::Runtime runtime;
  // Services run their frame hooks in the order they were made: input first, the renderer
  // before anything draws into it.
  engine::input::setMousePresent(engine::Input::mousePresent());
  engine::render::Renderer::get();
#ifdef CRANKSET_HAS_GAME
  registerGameScenes();
#endif
  if (!runtime.hasScene(0)) runtime.registerScene(0, {"empty", [] {}});

  if (!options.inputScript.empty()) {
    std::string error;
    auto script = engine::input::Script::load(options.inputScript, &error);
    if (!script) {
      std::fprintf(stderr, "crankset: bad input script: %s\n", error.c_str());
      return 2;
    }
    engine::input::play(std::move(*script));
  }
  if (!options.recordFile.empty()) {
    std::string error;
    if (!engine::input::startRecording(options.recordFile, &error)) {
      std::fprintf(stderr, "crankset: cannot record to %s: %s\n", options.recordFile.c_str(), error.c_str());
      return 2;
    }
  }

  Options o = options;
  if (!o.headless) {
    std::string error;
    engine::platform::WindowOptions window;
    window.width = o.screenWidth;
    window.height = o.screenHeight;
    if (!engine::platform::openWindow(window, &error)) {
      std::fprintf(stderr, "crankset: cannot open a window (%s); running headless instead\n", error.c_str());
      o.headless = true;
    }
  } else if (!o.screenshot.empty()) {
    // Screenshots of a headless run come from an offscreen GL context.
    std::string error;
    if (!engine::platform::openOffscreen(o.screenWidth, o.screenHeight, &error)) {
      std::fprintf(stderr, "crankset: no offscreen GL context for the screenshot: %s\n", error.c_str());
      return 1;
    }
  }
  // A headless run lays its scenes out for the chosen screen too (a window or offscreen frame
  // sets the size itself).
  if (o.headless && !engine::platform::isOpen()) engine::Screen::setSize(o.screenWidth, o.screenHeight);
  if (o.overlay) engine::platform::setOverlayVisible(true);
  if (o.safeArea) engine::Screen::setSafeInsets(*o.safeArea);
  if (o.quality >= 0) engine::QualitySettings::setLevel(o.quality);
  // A person at a window sees the store review stand-in's dialog and answers it.
  engine::sdk::review::setDialogShown(!o.headless);
  // Sound: a capture mixes by game frames (deterministic headless, silent on the speakers); a
  // window plays on the sound device; a headless run stays on the silent null backend.
  if (!o.audioOut.empty()) {
    std::string error;
    if (!engine::audio::captureTo(o.audioOut, engine::audio::Mixer::OpenAl, &error)) {
      std::string fallback;
      if (!engine::audio::captureTo(o.audioOut, engine::audio::Mixer::Null, &fallback)) {
        std::fprintf(stderr, "crankset: --audio-out: %s\n", fallback.c_str());
        return 2;
      }
      engine::log::info(
          "audio: OpenAL's loopback device is not available ({0}); the capture is mixed by the null backend", error);
    }
  } else if (!o.headless) {
    std::string error;
    if (!engine::audio::useOpenAlDevice(&error)) engine::log::warning("audio: {0}; the game plays silently", error);
  }
  // Nothing sees a headless frame unless it is drawn offscreen for a screenshot.
  engine::render::setGatherWithoutBackend(!o.headless || !o.screenshot.empty());
  if (o.headless && !o.limited() && !o.autoplay)
    o.frames = engine::input::playing() ? int64_t(engine::input::scriptLastFrame()) : kDefaultHeadlessFrames;

  catchStopSignals();
  auto wallStart = std::chrono::steady_clock::now();
  runtime.loadSceneImmediate(0);
  if (o.autoplay) {
#ifdef CRANKSET_HAS_GAME
    auto* player = engine::GameObject::create("AutoPlayer");
    player->markSurvivesLoads();
    // With a frame or time limit the run decides when to stop; otherwise one loop ends it.
    player->add<AutoPlayer>()->keepLooping = o.limited();
#else
    if (!o.limited()) o.frames = kDefaultHeadlessFrames;
#endif
  }
  int64_t frames = 0;
  if (o.headless) {
    while (!finished(o, frames, engine::Time::time())) {
      // A script recorded in a window replays its frame times, so it plays frame for frame.
      double dt = engine::input::dtForFrame(engine::Time::frameCount() + 1).value_or(o.fixedDt);
      // A screenshot of a run with a known length needs only its last frame drawn.
      engine::render::holdDrawing(!o.screenshot.empty() && o.frames > 0 && frames + 1 < o.frames);
      runtime.frame(dt);
      if (engine::platform::isOpen()) engine::platform::swap();
      ++frames;
    }
  } else {
    engine::platform::waitFrame();
    while (engine::platform::pumpEvents() && !finished(o, frames, engine::Time::unscaledTime())) {
      runtime.frame(engine::platform::waitFrame());
      engine::platform::swap();
      ++frames;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

  int code = 0;
  if (!o.screenshot.empty()) {
    std::string error;
    if (!engine::platform::isOpen() || !engine::platform::saveScreenshot(o.screenshot, &error)) {
      std::fprintf(stderr, "crankset: screenshot not saved: %s\n", error.empty() ? "no window" : error.c_str());
      code = 1;
    }
  }
  if (!o.audioOut.empty()) {
    std::string error;
    if (!engine::audio::finishCapture(&error)) {
      std::fprintf(stderr, "crankset: audio not saved: %s\n", error.c_str());
      code = 1;
    }
  }
  if (o.report == "json") {
    std::string text = engine::report::text(coreReport(o, frames, wall));
    std::printf("%s\n", text.c_str());
  }
  engine::input::stopRecording();
  engine::platform::close();
  engine::log::closeFile();
  // A stopped run says so in its exit code (128 + the signal), as a killed one would.
  if (stopSignal != 0 && code == 0) code = 128 + int(stopSignal);
  return code;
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
