// The race's cost: one steady race frame with the full field (four racers with bikes, riders,
// HUD and race bar), and a whole race played headless at a fixed 1/60 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "bench/common/alloc_counter.h"
#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "game/content/sound_bank.h"
#include "game/models/racer.h"
#include "game/screens/race/player_ctr.h"
#include "game/screens/race/race_main_ctr.h"
#include "game/screens/race/race_scene.h"
#include "game/shell/game_sounds.h"

namespace {

constexpr double kDt = 1.0 / 60;

struct Race {
  engine::Runtime rt;
  explicit Race(bool gatherFrames = false) {
    // As `crankset --headless` runs: the null renderer gathers nothing unless asked to.
    engine::render::setGatherWithoutBackend(gatherFrames);
    engine::log::setStderrEnabled(false);
    engine::Random::setSeed(1);
    rt.registerScene(2, {"race", buildRaceScene});
    rt.loadSceneImmediate(2);
  }
  RaceMainCtr& director() { return *RaceMainCtr::_self.get(); }
  // Taps with rests so the player keeps stamina, like a steady human.
  void play(int frame) {
    RaceMainCtr& d = director();
    if (!d.started()) return;
    PlayerCtr& p = *d._playerCtr.get();
    const float stamina = d.racerList[2]->_stamina;
    resting_ = resting_ ? stamina < 4 : stamina < 1;
    if (!resting_ && frame % 9 == 0) p.Press();
    if (frame % 9 == 3) p.Release();
  }
  bool resting_ = false;
};

void BM_RaceFrame(benchmark::State& state) {
  Race race(state.range(0) == 1);
  int frame = 0;
  // Past GO and well into the race: every racer moving, the HUD and the bar live.
  while (engine::Time::time() < 12) race.play(frame++), race.rt.frame(kDt);
  // Steady: after the first 2,000 timed frames, once particle and text buffers have grown.
  constexpr uint64_t kSettling = 2000;
  uint64_t allocations = 0, frames = 0, steadyAllocations = 0;
  for (auto _ : state) {
    race.play(frame++);
    const uint64_t before = bench::allocations();
    race.rt.frame(kDt);
    const uint64_t made = bench::allocations() - before;
    allocations += made;
    if (frames >= kSettling) steadyAllocations += made;
    ++frames;
    if (race.director().racerList[2]->transform()->position().x > 300) {
      state.PauseTiming();
      race.director().racerList[2]->transform()->setPosition({100, 0, 0.5f});
      for (auto& r : race.director().racerList) r->transform()->setPosition({100, 0, r->transform()->position().z});
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
  state.counters["steady_frames"] = double(frames > kSettling ? frames - kSettling : 0);
  state.counters["steady_allocs"] = double(steadyAllocations);
  const engine::render::FrameStats& drawn = engine::render::Renderer::get().lastFrame();
  state.counters["cameras"] = drawn.cameras;
  state.counters["mesh_draws"] = drawn.meshDraws;
  state.counters["ui_triangles"] = drawn.uiTriangles;
  state.counters["particles"] = drawn.particles;
}
// Argument 0: the headless frame (HUD and camera logic live, nothing gathered for drawing);
// 1: the same frame also gathering the 3D and UI draw lists, as a drawn frame does.
BENCHMARK(BM_RaceFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_WholeRace(benchmark::State& state) {
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Race race;
    int frame = 0;
    while (!race.director().resultsShown() && frame < 60 * 120) race.play(frame++), race.rt.frame(kDt);
    simulated += engine::Time::unscaledTime();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
}
BENCHMARK(BM_WholeRace)->Unit(benchmark::kMillisecond);

// The same race heard, as `--audio-out` runs it: the game's sounds made and mixed by frames
// into a WAV file. Argument 0: OpenAL's loopback device; 1: the null backend's mixer.
void BM_WholeRaceHeard(benchmark::State& state) {
  const auto path =
      std::filesystem::temp_directory_path() / ("crankset-race-bench-" + std::to_string(getpid()) + ".wav");
  game_sounds::install(makeSoundBank);
  double simulated = 0, wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Race race;
    if (!engine::audio::captureTo(path.string(),
                                  state.range(0) ? engine::audio::Mixer::Null : engine::audio::Mixer::OpenAl)) {
      state.SkipWithError("no capture");
      break;
    }
    int frame = 0;
    while (!race.director().resultsShown() && frame < 60 * 120) race.play(frame++), race.rt.frame(kDt);
    (void)engine::audio::finishCapture();
    simulated += engine::Time::unscaledTime();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["x_real_time"] = wall > 0 ? simulated / wall : 0;
  std::filesystem::remove(path);
}
BENCHMARK(BM_WholeRaceHeard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
