// The hex sphere build at 4 to 100 divisions (10n² + 2 tiles, their corners, fan triangles,
// neighbour ids and the mesh record), per build and per tile, with the memory the built sphere
// holds. Compare with bench/peers bench-three-icosahedron.mjs (bare icosahedron triangles at
// the same detail) run right before or after:
//   build/release/bench/toolkit/geometry/bench_toolkit_hex_sphere --benchmark_repetitions=5
//   (add --benchmark_report_aggregates_only for the medians alone)
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "engine/jobs/jobs.h"
#include "engine/render/mesh.h"
#include "toolkit/geometry/hex_helper/hex_helper.h"
#include "toolkit/geometry/hex_sphere/hex_sphere.h"

using engine::Vec3;
using Pelmar::HexSphere::HexHelper;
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
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();  // the build runs on the job system's workers too

// A hexagon-shaped mesh of 10,267 vertices (58 rings about the centre, normals up).
engine::Mesh ringMesh() {
  const float s = 0.8660254f;
  const std::vector<Vec3> hex = {{0, 0, 1}, {-s, 0, 0.5f}, {-s, 0, -0.5f}, {0, 0, -1}, {s, 0, -0.5f}, {s, 0, 0.5f}};
  const int rings = 58;
  std::vector<Vec3> vertices{Vec3(0)};
  for (int r = 1; r <= rings; ++r)
    for (int side = 0; side < 6; ++side)
      for (int k = 0; k < r; ++k) {
        const Vec3 a = hex[size_t(side)], b = hex[size_t((side + 1) % 6)];
        vertices.push_back((a + (b - a) * (float(k) / float(r))) * (float(r) / float(rings)) + Vec3(0, 0.1f, 0));
      }
  engine::Mesh mesh;
  mesh.setNormals(std::vector<Vec3>(vertices.size(), Vec3(0, 1, 0)));
  mesh.setVertices(std::move(vertices));
  return mesh;
}

// WarpHexMesh of that mesh onto a skewed hexagon, from a fresh copy each time (the copy is
// outside the timing), with the job system's default workers (arg 1) or none (arg 0).
void BM_HexHelperWarp(benchmark::State& state) {
  const int saved = engine::JobSystem::workerCount();
  if (state.range(0) == 0) engine::JobSystem::setWorkerCount(0);
  const engine::Mesh source = ringMesh();
  std::vector<Vec3> target = HexHelper::GetHexFromMesh(source);
  target[0] = {0.2f, 0, 1.3f};
  target[3] = {-0.1f, 0, -1.2f};
  for (auto _ : state) {
    state.PauseTiming();
    engine::Mesh mesh = source;
    state.ResumeTiming();
    HexHelper::WarpHexMesh(mesh, target);
    benchmark::DoNotOptimize(mesh.vertices().data());
  }
  engine::JobSystem::setWorkerCount(saved);
  state.counters["vertices"] = double(source.vertexCount());
}
BENCHMARK(BM_HexHelperWarp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The part of the warp that reads the mesh's own hexagon (one pass over the vertices).
void BM_HexHelperGetHexFromMesh(benchmark::State& state) {
  const engine::Mesh source = ringMesh();
  for (auto _ : state) benchmark::DoNotOptimize(HexHelper::GetHexFromMesh(source));
}
BENCHMARK(BM_HexHelperGetHexFromMesh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
