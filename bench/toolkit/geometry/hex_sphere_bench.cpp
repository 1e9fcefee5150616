// The hex sphere build at 4 to 100 divisions (10n² + 2 tiles, their corners, fan triangles,
// neighbour ids and the mesh record), per build and per tile, with the memory the built sphere
// holds. Compare with ../shared/peers bench-three-icosahedron.mjs (bare icosahedron triangles at
// the same detail) run right before or after:
//   build/release/bench/toolkit/geometry/bench_toolkit_hex_sphere --benchmark_repetitions=5
//   (add --benchmark_report_aggregates_only for the medians alone)
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "toolkit/geometry/hex_sphere/hex_sphere.h"

using Pelmar::HexSphere::HexSphere;

namespace {

void BM_HexSphereBuild(benchmark::State& state) {
  engine::log::setStderrEnabled(false);  // two lines per build
  const int divisions = int(state.range(0));
  size_t tiles = 0, bytes = 0;
  for (auto _ : state) {
    HexSphere sphere;
    sphere.HexSphereBuild(1, divisions, 0.9f);
    tiles = sphere.Tiles().size();
    bytes = sphere.MemoryBytes();
    benchmark::DoNotOptimize(sphere.MeshDetails()->Vertices().data());
  }
  state.counters["tiles"] = double(tiles);
  state.counters["bytes_per_tile"] = double(bytes) / double(tiles);
  state.counters["s_per_tile"] =  // printed with an SI prefix: 250n is 250 ns
      benchmark::Counter(double(tiles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HexSphereBuild)
    ->Arg(4)
    ->Arg(8)
    ->Arg(10)
    ->Arg(16)
    ->Arg(30)
    ->Arg(32)
    ->Arg(50)
    ->Arg(64)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
