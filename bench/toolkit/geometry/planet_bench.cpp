// The cube-sphere planet: a whole rebuild (six faces) at resolutions 16 to 256, the face objects
// made on the first build and reused, as a settings change rebuilds them.
//   build/release/bench/toolkit/geometry/bench_toolkit_planet --benchmark_repetitions=5
//       --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "engine/core/core.h"
#include "toolkit/behaviours/planet/planet.h"

using namespace engine;

namespace {

void BM_PlanetRebuild(benchmark::State& state) {
  Runtime rt;
  auto* planet = GameObject::create("planet")->add<Pelmar::Planet>();
  planet->resolution = int(state.range(0));
  planet->shapeSettings = std::make_shared<Pelmar::ShapeSettings>();
  planet->colourSettings = std::make_shared<Pelmar::ColourSettings>();
  planet->GeneratePlanet();
  for (auto _ : state) {
    planet->OnShapeSettingsUpdated();
    benchmark::DoNotOptimize(planet->meshFilters[5]->sharedMesh()->vertices().data());
  }
  const double vertices = 6.0 * double(state.range(0)) * double(state.range(0));
  state.counters["vertices"] = vertices;
  state.counters["s_per_vertex"] =  // printed with an SI prefix: 25n is 25 ns
      benchmark::Counter(vertices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlanetRebuild)->ArgName("resolution")->Arg(16)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
