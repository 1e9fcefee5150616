// The irregular quad grid, stage by stage, for 10, 30 and 60 rings: each stage's time per grid
// point (1 + 3 R (R - 1) points for R rings) should stay flat as the rings grow.
//   build/release/bench/toolkit/geometry/bench_toolkit_quad_grid --benchmark_repetitions=5
//       --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include "engine/core/core.h"
#include "toolkit/geometry/quad_grid/quad_grid.h"

using namespace engine;
using namespace Pelmar;
using W = WaveFunctionCollapse;

namespace {

enum Stage { kRings, kPoints, kTriangles, kMerge, kSplit, kRelax };

struct Grid {
  Transform* parent = nullptr;
  RingLists<Vec3> positions;
  RingLists<GridPoint> points;
  BandLists triangles, mixed;
  std::vector<std::vector<Face>> quads;
  std::vector<std::vector<GridPoint>> splitPoints;
  std::vector<std::vector<Vec3>> centres;

  // Runs the stages before `stage` (untimed).
  void prepare(int rings, Stage stage) {
    parent = GameObject::create("grid")->transform();
    positions = W::CountHexPoints({}, rings, {float(rings) * 2, 0});
    if (stage <= kPoints) return;
    points = W::CreatePoints(positions, parent);
    if (stage <= kTriangles) return;
    triangles = W::CreateTriangles(points);
    if (stage <= kMerge) return;
    Random::setSeed(7);
    mixed = W::MergeRandomTrianglesToCubes(triangles);
    if (stage <= kSplit) return;
    quads = W::SplitCubeAndTriangles(mixed, points, parent, splitPoints);
    for (const auto& list : quads) {
      auto& c = centres.emplace_back();
      for (const Face& f : list) c.push_back(W::Centroid(f));
    }
  }
  void run(int rings, Stage stage) {
    switch (stage) {
      case kRings:
        benchmark::DoNotOptimize(W::CountHexPoints({}, rings, {float(rings) * 2, 0}));
        break;
      case kPoints:
        points = W::CreatePoints(positions, parent);
        break;
      case kTriangles:
        benchmark::DoNotOptimize(W::CreateTriangles(points));
        break;
      case kMerge:
        Random::setSeed(7);
        benchmark::DoNotOptimize(W::MergeRandomTrianglesToCubes(triangles));
        break;
      case kSplit:
        quads = W::SplitCubeAndTriangles(mixed, points, parent, splitPoints);
        break;
      case kRelax:
        W::RelaxFace(quads, centres, points, splitPoints, 0.1f);
        break;
    }
  }
};

void BM_QuadGrid(benchmark::State& state) {
  log::setStderrEnabled(false);
  const int rings = int(state.range(0));
  const Stage stage = Stage(state.range(1));
  Runtime rt;
  Grid grid;
  grid.prepare(rings, stage);
  // Stages that make scene objects get a fresh grid every time; the others run on the same one.
  const bool remake = stage == kPoints || stage == kMerge || stage == kSplit;
  for (auto _ : state) {
    grid.run(rings, stage);
    if (remake) {
      state.PauseTiming();
      destroyImmediate(grid.parent->gameObject());
      grid = Grid();
      grid.prepare(rings, stage);
      state.ResumeTiming();
    }
  }
  const double points = 1.0 + 3.0 * rings * (rings - 1);
  state.counters["points"] = points;
  state.counters["s_per_point"] =  // printed with an SI prefix: 42n is 42 ns
      benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void stages(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rings", "stage"});
  for (int stage = kRings; stage <= kRelax; ++stage)
    for (int rings : {10, 30, 60}) b->Args({rings, stage});
}
BENCHMARK(BM_QuadGrid)->Apply(stages)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
