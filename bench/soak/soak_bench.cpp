// The soak: the game playing itself headless for an hour of game time (216,000 frames at a
// fixed 1/60 s, looping room, races and garage), as `crankset --headless --autoplay` runs it.
// The warm-up is the first whole loop (every scene visited once, so every texture and pool has
// been made; at most 30 minutes). A long run's memory stays flat when, after the warm-up:
//  - the resident size never exceeds the largest it reached during the warm-up by more than 10%
//    (the garage's textures and paintings are the largest working set of a loop, so the peak is
//    compared with a peak), and
//  - the resident size at the end of each loop stays within 10% of its size at the end of the
//    first (the same point of the loop: nothing but the lists kept between scenes).
// The resident size is sampled once a game second and at each loop's end. Reports the sizes,
// the allocator's heap in use and freed memory it keeps (fragmentation shows there) and the
// frames per second; prints the sizes every five minutes of game time on stderr.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/core/core.h"
#include "engine/core/files.h"
#include "engine/core/memory.h"
#include "engine/input/input.h"
#include "engine/render/renderer.h"
#include "game/autoplay/autoplay.h"
#include "game/screens/boot/boot_scene.h"

namespace {

constexpr double kDt = 1.0 / 60;
constexpr int64_t kMaxWarmupFrames = 30 * 60 * 60;  // half an hour of game time
constexpr int64_t kFrames = 60 * 60 * 60;           // an hour
constexpr int64_t kSampleFrames = 60;               // a game second
constexpr double kAllowedGrowth = 0.10;
constexpr double kMiB = 1 << 20;

// Resident set size in bytes (/proc/self/statm's second field, in pages).
double residentBytes() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

double growthPct(double later, double base) { return base > 0 ? (later / base - 1) * 100 : 0; }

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
    double warmPeak = 0, laterPeak = 0;         // sampled maxima during and after the warm-up
    double firstLoopEnd = 0, laterLoopEnd = 0;  // at the end of the first loop, largest later
    engine::memory::AllocatorFigures heap;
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
      int loops = 0;
      for (int64_t frame = 1; frame <= kFrames; ++frame) {
        rt.frame(kDt);
        const bool loopEnded = autoplay->loopsDone() != loops;
        loops = autoplay->loopsDone();
        if (loopEnded || frame % kSampleFrames == 0) {
          const double now = residentBytes();
          if (!warmedAt) {
            warmPeak = std::max(warmPeak, now);
            if (loopEnded) firstLoopEnd = now;
            if (loopEnded || frame == kMaxWarmupFrames) warmedAt = frame;
          } else {
            laterPeak = std::max(laterPeak, now);
            if (loopEnded) laterLoopEnd = std::max(laterLoopEnd, now);
          }
        }
        if (frame % (5 * 60 * 60) == 0) {
          const engine::memory::AllocatorFigures f = engine::memory::allocatorFigures();
          std::fprintf(stderr,
                       "soak: %3lld min: resident %.1f MB, heap in use %.1f MB, freed and kept %.1f MB (loops %d)\n",
                       (long long)(frame / 3600), residentBytes() / kMiB, double(f.inUse) / kMiB,
                       double(f.heldFree) / kMiB, loops);
        }
      }
      heap = engine::memory::allocatorFigures();
      std::fprintf(stderr,
                   "soak: warm-up ended at %.1f min, peak %.1f MB, first loop's end %.1f MB; after it: peak %.1f MB "
                   "(%+.1f%%), loop ends up to %.1f MB (%+.1f%%)\n",
                   double(warmedAt) / 3600, warmPeak / kMiB, firstLoopEnd / kMiB, laterPeak / kMiB,
                   growthPct(laterPeak, warmPeak), laterLoopEnd / kMiB, growthPct(laterLoopEnd, firstLoopEnd));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["rss_warm_peak_mb"] = warmPeak / kMiB;
    state.counters["rss_peak_mb"] = laterPeak / kMiB;
    state.counters["peak_growth_pct"] = growthPct(laterPeak, warmPeak);
    state.counters["loop_end_growth_pct"] = growthPct(laterLoopEnd, firstLoopEnd);
    state.counters["heap_in_use_mb"] = double(heap.inUse) / kMiB;
    state.counters["heap_freed_kept_mb"] = double(heap.heldFree) / kMiB;
    state.counters["frames_per_s"] = double(kFrames) / seconds;
    if (warmPeak <= 0 || laterPeak > warmPeak * (1 + kAllowedGrowth))
      state.SkipWithError("the resident size rose more than 10% above the warm-up's peak");
    else if (firstLoopEnd <= 0 || laterLoopEnd > firstLoopEnd * (1 + kAllowedGrowth))
      state.SkipWithError("the resident size at a loop's end grew more than 10% over the first loop's");
  }
  fs::remove_all(data);
}
BENCHMARK(BM_SoakAnHourOfAutoplay)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
