// The noise kernel over a 1024 x 1024 grid, one DoJob call on 64 and on 1,000,000 elements, and
// the bare kernel loop they are measured against. Compare with bench/peers/bench-noise.js
// (the same grid and scale 0.01, one thread) run right before or after.
//   build/release/bench/toolkit/bench_toolkit_jobs --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <chrono>
#include <span>
#include <vector>

#include "engine/core/core.h"
#include "engine/jobs/jobs.h"
#include "toolkit/jobs/do_job/do_job.h"

using namespace Pelmar;

namespace {

constexpr int kGrid = 1024;
constexpr float kScale = 0.01f;

struct Threads {
  int saved = engine::JobSystem::workerCount();
  explicit Threads(int threads) { engine::JobSystem::setWorkerCount(threads - 1); }  // the caller is one
  ~Threads() { engine::JobSystem::setWorkerCount(saved); }
};

void perSample(benchmark::State& state, double samplesPerIteration) {
  state.counters["s_per_sample"] =  // printed with an SI prefix: 4.2n is 4.2 ns
      benchmark::Counter(samplesPerIteration,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Scalar classic noise, one call per sample, on the calling thread: the plain loop.
void BM_NoiseScalarLoop(benchmark::State& state) {
  float sum = 0;
  for (auto _ : state) {
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) sum += engine::classicNoise({i * kScale, j * kScale});
    benchmark::DoNotOptimize(sum);
  }
  perSample(state, double(kGrid) * kGrid);
}
BENCHMARK(BM_NoiseScalarLoop)->Unit(benchmark::kMillisecond);

// The noise grid kernel as a parallel-for job, a row per index, over 1, 2, 4 and 8 threads.
void BM_NoiseGridJob(benchmark::State& state) {
  Threads t(static_cast<int>(state.range(0)));
  NoiseGridJob job;
  job.width = kGrid;
  job.scale = kScale;
  job.out = engine::NativeArray<float>(size_t(kGrid) * kGrid, engine::Allocator::Persistent);
  for (auto _ : state) {
    engine::scheduleParallelFor(job, kGrid, 8).complete();
    benchmark::DoNotOptimize(job.out[12345]);
  }
  job.out.dispose();
  state.counters["threads"] = double(state.range(0));
  perSample(state, double(kGrid) * kGrid);
}
BENCHMARK(BM_NoiseGridJob)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<Vec3> values(size_t n, float k) {
  std::vector<Vec3> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = {float(i % 1000) * k, float(i % 7), float(i % 13) * k};
  return v;
}

// One DoJob call, schedule to copied-out result: ComputeM4 over n elements with the default
// workers (the machine's cores), or on the calling thread only (threads = 1).
void BM_DoJobComputeM4(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  Threads t(static_cast<int>(state.range(1)));
  std::vector<Vec3> pos = values(n, 0.1f), rot = values(n, 3), scl = values(n, 0.01f);
  std::vector<bool> enable(n, true);
  for (auto _ : state) benchmark::DoNotOptimize(DoJob::ComputeM4(pos, rot, scl, enable));
  state.counters["threads"] = double(state.range(1));
}
BENCHMARK(BM_DoJobComputeM4)
    ->Args({64, 8})
    ->Args({64, 1})
    ->Args({1'000'000, 8})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The bare kernel loop: the same matrices from the same ordinary arrays, no job system.
void BM_BareComputeM4Loop(benchmark::State& state) {
  size_t n = size_t(state.range(0));
  std::vector<Vec3> pos = values(n, 0.1f), rot = values(n, 3), scl = values(n, 0.01f);
  std::vector<bool> enable(n, true);
  for (auto _ : state) {
    std::vector<Mat4> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = trsEuler(pos[i], rot[i], enable[i] ? scl[i] : Vec3(0));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BareComputeM4Loop)->Arg(64)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// A single-value call (one-element native array, a single job), for the fixed cost per call.
void BM_DoJobLerp(benchmark::State& state) {
  Threads t(8);
  float x = 0;
  for (auto _ : state) benchmark::DoNotOptimize(x += DoJob::Lerp(0, 10, 1, 0.5f));
}
BENCHMARK(BM_DoJobLerp)->Unit(benchmark::kMicrosecond);

// The jobs example's move step over its 10,000 cubes (100 x 100 root transforms): with jobs, the
// noise grid kernel in rows of the grid and the transform setter kernel; without, the other
// noise and setPosition cube by cube on the calling thread. workers: the job system's workers
// besides the caller. Timed: the move alone, as the example's readout times it.
void BM_JobsExampleMove(benchmark::State& state) {
  const bool jobs = state.range(0) != 0;
  Threads t(static_cast<int>(state.range(1)) + 1);
  engine::Runtime rt;
  constexpr int kSide = 100;
  constexpr float kNoiseScale = 0.045f, kAmplitude = 2.5f;
  std::vector<engine::Transform*> cubes;
  std::vector<Vec3> positions, rotations, scales;
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const Vec3 p{(i - kSide / 2) * 0.3f, 0, (j - kSide / 2) * 0.3f};
      auto* cube = engine::GameObject::create("Cube");
      cube->transform()->setPosition(p);
      cubes.push_back(cube->transform());
      positions.push_back(p);
      rotations.push_back(Vec3(0));
      scales.push_back(Vec3(0.24f));
    }
  auto heights = engine::NativeArray<float>(size_t(kSide) * kSide, engine::Allocator::Persistent);
  DoJob::NoJobs = !jobs;
  float time = 0;
  for (auto _ : state) {
    time += 1.0f / 60;
    const auto start = std::chrono::steady_clock::now();
    if (jobs) {
      NoiseGridJob grid;
      grid.width = kSide;
      grid.scale = kNoiseScale;
      grid.originX = time * 6;
      grid.out = heights;
      engine::scheduleParallelFor(grid, kSide, 4).complete();
      const std::span<const float> h = heights.span();  // checked once, not per element
      for (size_t k = 0; k < h.size(); ++k) positions[k].y = h[k] * kAmplitude;
      DoJob::SetPosition(cubes, positions, scales, rotations);
    } else {
      for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
          const size_t k = size_t(j * kSide + i);
          Vec3 v = DoJob::NoiseV3({i + time * 6, 0, float(j)}, kNoiseScale);
          cubes[k]->setPosition({positions[k].x, v.x * kAmplitude, positions[k].z});
        }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // What the frame's drawing does next, untimed: read every cube's world matrix.
    float sum = 0;
    for (engine::Transform* c : cubes) sum += c->localToWorldMatrix()[3][1];
    benchmark::DoNotOptimize(sum);
  }
  heights.dispose();
  DoJob::NoJobs = false;
}
BENCHMARK(BM_JobsExampleMove)
    ->ArgNames({"jobs", "workers"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 4})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
