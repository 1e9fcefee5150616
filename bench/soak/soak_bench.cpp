// The soak: the game playing itself headless for an hour of game time (216,000 frames at a
// fixed 1/60 s, looping room, races and garage), as `crankset --headless --autoplay` runs it.
// The warm-up is the first whole loop (every scene visited once, so every texture and pool has
// been made; at most 30 minutes); the resident size from then to the end must stay within 10% of
// its value at the warm-up's end: a long run's memory stays flat. Reports both sizes and the
// frames per second, and prints the resident size every five minutes of game time on stderr.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/core/core.h"
#include "engine/core/files.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "game/autoplay/autoplay.h"
#include "game/screens/boot/boot_scene.h"

namespace {

constexpr double kDt = 1.0 / 60;
constexpr int64_t kMaxWarmupFrames = 30 * 60 * 60;  // half an hour of game time
constexpr int64_t kFrames = 60 * 60 * 60;           // an hour
constexpr double kAllowedGrowth = 0.10;

// Resident set size in bytes (/proc/self/statm's second field, in pages).
double residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

void BM_SoakAnHourOfAutoplay(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / ("crankset-soak-" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(data);
    fs::create_directories(data);
    engine::files::setDataDir(data);
    engine::log::setStderrEnabled(false);
    engine::render::setGatherWithoutBackend(false);
    engine::Random::setSeed(1);
    double warm = 0, largest = 0;
    const auto start = std::chrono::steady_clock::now();
    {
      engine::Runtime rt;
      engine::input::setMousePresent(false);
      engine::render::Renderer::get();
      registerGameScenes();
      rt.loadSceneImmediate(0);
      auto* player = engine::GameObject::create("AutoPlayer");
      player->markSurvivesLoads();
      AutoPlayer* autoplay = player->add<AutoPlayer>();
      autoplay->keepLooping = true;
      int64_t warmedAt = 0;
      for (int64_t frame = 1; frame <= kFrames; ++frame) {
        rt.frame(kDt);
        if (!warmedAt && (autoplay->loopsDone() >= 1 || frame == kMaxWarmupFrames)) {
          warmedAt = frame;
          warm = residentBytes();
        }
        if (warmedAt && frame > warmedAt && frame % 600 == 0) largest = std::max(largest, residentBytes());
        if (frame % (5 * 60 * 60) == 0)
          std::fprintf(stderr, "soak: %3lld min: resident %.1f MB (loops %d)\n", (long long)(frame / 3600),
                       residentBytes() / (1 << 20), autoplay->loopsDone());
      }
      std::fprintf(stderr, "soak: warm-up ended at %.1f min at %.1f MB; largest after it %.1f MB (%+.1f%%)\n",
                   double(warmedAt) / 3600, warm / (1 << 20), largest / (1 << 20),
                   warm > 0 ? (largest / warm - 1) * 100 : 0.0);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["rss_warm_mb"] = warm / (1 << 20);
    state.counters["rss_largest_mb"] = largest / (1 << 20);
    state.counters["growth_pct"] = warm > 0 ? (largest / warm - 1) * 100 : 0;
    state.counters["frames_per_s"] = double(kFrames) / seconds;
    if (warm <= 0 || largest > warm * (1 + kAllowedGrowth))
      state.SkipWithError("the resident size grew more than 10% after the warm-up");
  }
  fs::remove_all(data);
}
BENCHMARK(BM_SoakAnHourOfAutoplay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
