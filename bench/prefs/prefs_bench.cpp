// Cost of the preference store's per-frame commit: a frame that writes keys, then commits them.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

fs::path freshStore(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("crankset-prefs-bench-" + newGuid());
  fs::create_directories(dir);
  return dir / name;
}

// One frame that changes `keys` integer values (a changing value, so every commit writes).
void BM_FrameWriteAndCommit(benchmark::State& state) {
  log::setStderrEnabled(false);
  const fs::path file = freshStore("prefs.sqlite");
  {
    Runtime rt;
    (void)Prefs::open(file);
    const int keys = int(state.range(0));
    std::vector<std::string> names;
    for (int k = 0; k < keys; ++k) names.push_back("key" + std::to_string(k));
    int value = 0;
    for (auto _ : state) {
      ++value;
      for (const auto& n : names) Prefs::setInt(n, value);
      rt.frame(1.0 / 60);
    }
  }
  fs::remove_all(file.parent_path());
}
BENCHMARK(BM_FrameWriteAndCommit)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// A frame that writes nothing: the commit must cost next to nothing.
void BM_FrameWithoutWrites(benchmark::State& state) {
  log::setStderrEnabled(false);
  const fs::path file = freshStore("prefs.sqlite");
  {
    Runtime rt;
    (void)Prefs::open(file);
    Prefs::setInt("money", 1);
    rt.frame(1.0 / 60);
    for (auto _ : state) {
      benchmark::DoNotOptimize(Prefs::getInt("money"));
      rt.frame(1.0 / 60);
    }
  }
  fs::remove_all(file.parent_path());
}
BENCHMARK(BM_FrameWithoutWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
