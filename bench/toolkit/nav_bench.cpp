// Navigation on the geometry of bench/peers/bench-navmesh.mjs (the same library compiled to
// WebAssembly there): a flat 100 x 100 m ground of 1 m quads with 50 seeded 2 m boxes, the same
// build settings, the same seeded query inputs. Bake (in the default tiles of 128 cells: 4 x 4
// here, on 1 and on 8 threads; give the 8-thread case 8 cores), nearest point within half
// extents (2, 1, 2), a path between random ground points (snap both ends, corridor, corners)
// and a random point, each per call.
//   build/release/bench/toolkit/bench_toolkit_nav --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/jobs/jobs.h"
#include "engine/nav/nav.h"

using engine::NavMeshData;
using engine::Vec3;

namespace {

// The single word `a` is the whole state, and unsigned arithmetic wraps, so a given seed yields
// the same sequence on every run. Results lie in [0, 1): the largest 32-bit value, 4294967295,
// divided by 4294967296 is still below 1.
struct Mulberry32 {
  uint32_t a;
  double operator()() {
    a += 0x6d2b79f5u;
    uint32_t t = a;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return double(t ^ (t >> 14)) / 4294967296.0;
  }
};

struct Box {
  double x0, x1, z0, z1;
};

struct Scene {
  std::vector<Vec3> positions;
  std::vector<int> indices;
  std::vector<Box> boxes;
  engine::NavBuildSettings settings;
  NavMeshData mesh, whole;  // in the default tiles; in one piece (tileSize 0)
  std::vector<Vec3> nearest, starts, ends;

  Scene() {
    const int n = 100;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) positions.push_back({float(-50 + i), 0, float(-50 + j)});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int a = j * (n + 1) + i, b = a + 1, c = a + (n + 1), d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});  // counter-clockwise seen from above
      }
    Mulberry32 r{20240601u};
    for (int k = 0; k < 50; ++k) {
      double cx = -45 + 90 * r(), cz = -45 + 90 * r();
      double w = 1 + 4 * r(), d = 1 + 4 * r();
      boxes.push_back({cx - w / 2, cx + w / 2, cz - d / 2, cz + d / 2});
    }
    for (const Box& bx : boxes) {
      int base = int(positions.size());
      for (float y : {0.0f, 2.0f})
        positions.insert(positions.end(), {{float(bx.x0), y, float(bx.z0)},
                                           {float(bx.x1), y, float(bx.z0)},
                                           {float(bx.x1), y, float(bx.z1)},
                                           {float(bx.x0), y, float(bx.z1)}});
      auto q = [&](int a, int b, int c, int d) {
        indices.insert(indices.end(), {base + a, base + b, base + c, base + a, base + c, base + d});
      };
      q(4, 7, 6, 5);
      q(0, 1, 5, 4);
      q(1, 2, 6, 5);
      q(2, 3, 7, 6);
      q(3, 0, 4, 7);
    }
    // The peer's build settings (cells of 0.2 m; radius 3 cells, height 10, climb 2).
    settings.cellSize = 0.2f;
    settings.cellHeight = 0.2f;
    settings.agentSlope = 45;
    settings.agentHeight = 2.0f;
    settings.agentClimb = 0.4f;
    settings.agentRadius = 0.6f;
    settings.maxEdgeLength = 12;
    settings.maxSimplificationError = 1.3f;
    settings.minRegionArea = 8;
    settings.mergeRegionArea = 20;
    settings.maxVertsPerPoly = 6;
    settings.detailSampleDistance = 6;
    settings.detailSampleMaxError = 1;
    if (!mesh.build(positions, indices, {}, settings)) throw std::runtime_error(mesh.error());
    engine::NavBuildSettings onePiece = settings;
    onePiece.tileSize = 0;
    if (!whole.build(positions, indices, {}, onePiece)) throw std::runtime_error(whole.error());

    Mulberry32 rq{1u};
    for (int i = 0; i < 100000; ++i) {
      double x = -50 + 100 * rq(), z = -50 + 100 * rq();
      nearest.push_back({float(x), 0, float(z)});
    }
    Mulberry32 rp{2u};
    auto clear = [&](double x, double z) {
      for (const Box& b : boxes)
        if (!(x < b.x0 - 1.5 || x > b.x1 + 1.5 || z < b.z0 - 1.5 || z > b.z1 + 1.5)) return false;
      return true;
    };
    auto ground = [&] {
      for (;;) {
        double x = -48.5 + 97 * rp(), z = -48.5 + 97 * rp();
        if (clear(x, z)) return Vec3(float(x), 0, float(z));
      }
    };
    for (int i = 0; i < 100000; ++i) {
      starts.push_back(ground());
      ends.push_back(ground());
    }
  }
};

// Built on the first call and shared by the benchmarks here, so the inputs are prepared once. If
// the constructor throws, the static stays uninitialised and the next call tries again.
Scene& scene() {
  static Scene s;
  return s;
}

// The bake's tiles over 1 thread (the caller) and 8 (the caller and 7 workers).
void BM_NavBake(benchmark::State& state) {
  Scene& s = scene();
  const int saved = engine::JobSystem::workerCount();
  engine::JobSystem::setWorkerCount(static_cast<int>(state.range(0)) - 1);
  for (auto _ : state) {
    NavMeshData m;
    if (!m.build(s.positions, s.indices, {}, s.settings)) state.SkipWithError("bake failed");
    benchmark::DoNotOptimize(m.polygonCount());
  }
  engine::JobSystem::setWorkerCount(saved);
  state.counters["threads"] = double(state.range(0));
  state.counters["polys"] = s.mesh.polygonCount();
  state.counters["triangles"] = double(s.indices.size() / 3);
}
BENCHMARK(BM_NavBake)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// found_fraction: the sources with a polygon's bounds in the box; the tiled mesh's misses are
// sources on a box top more than 2 m across from the ground's edge (the one-piece mesh's longer
// polygons reach into those boxes, and it answers with a point outside the box).
void BM_NavNearestPoint(benchmark::State& state) {
  Scene& s = scene();
  size_t i = 0, found = 0, calls = 0;
  Vec3 out;
  for (auto _ : state) {
    found += s.mesh.nearestPoint(s.nearest[i], {2, 1, 2}, out);
    ++calls;
    if (++i == s.nearest.size()) i = 0;
  }
  state.counters["found_fraction"] = double(found) / double(calls);
}
BENCHMARK(BM_NavNearestPoint);

// On the tiled mesh (range 0) and on the mesh baked in one piece (range 1), whose longer
// polygons make shorter corridors. polys: the mesh's polygon count (the search cost is not in
// the count alone: tiles of 256 cells make 318 polygons against 300 in one piece, yet their
// paths cost about what 128 cells' 358 cost).
void BM_NavPath(benchmark::State& state) {
  Scene& s = scene();
  const NavMeshData& mesh = state.range(0) ? s.whole : s.mesh;
  size_t i = 0, ok = 0, calls = 0, points = 0;
  engine::NavMeshPath path;
  for (auto _ : state) {
    if (mesh.calculatePath(s.starts[i], s.ends[i], path)) {
      ++ok;
      points += path.corners.size();
    }
    ++calls;
    if (++i == s.starts.size()) i = 0;
  }
  state.counters["success_fraction"] = double(ok) / double(calls);
  state.counters["mean_points"] = double(points) / double(ok ? ok : 1);
  state.counters["polys"] = mesh.polygonCount();
}
BENCHMARK(BM_NavPath)->ArgName("one_piece")->Arg(0)->Arg(1);

void BM_NavRandomPoint(benchmark::State& state) {
  Scene& s = scene();
  // The mesh is shared and this function can run several times, so seeding here starts each run
  // from the same state.
  s.mesh.setRandomSeed(3);
  Vec3 p;
  size_t ok = 0, calls = 0;
  for (auto _ : state) {
    ok += s.mesh.randomPoint(p);
    ++calls;
  }
  state.counters["success_fraction"] = double(ok) / double(calls);
}
BENCHMARK(BM_NavRandomPoint);

}  // namespace

BENCHMARK_MAIN();
