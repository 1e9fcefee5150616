// Tween pool costs: making N float tweens, one update step of N active tweens, and churn of
// short tweens made and finished every frame. Shaped like the JavaScript peer measurements:
// 1 s out-quad tweens of a float from 0 to 100 through a getter and a setter; churn makes
// 1,000 tweens of 0.1 s per frame for 10,000 frames after 1,000 warm-up frames.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/common/alloc_counter.h"
#include "engine/core/core.h"
#include "engine/tween/tween.h"

using namespace engine;
namespace tw = engine::tween;

namespace {

constexpr float kStep = 1.0f / 60;

size_t heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Form 0: through a getter and a setter; form 1: a float field written in place.
int g_form = 0;

void makeBatch(std::vector<float>& xs, size_t first, size_t count, float end, float seconds) {
  for (size_t i = first; i < first + count; ++i) {
    float* x = &xs[i];
    if (g_form == 0)
      tw::value([x] { return *x; }, [x](float v) { *x = v; }, end, seconds);
    else
      tw::field(nullptr, x, end, seconds);
  }
}

// Ends every tween and lets one pass recycle their slots.
void clearPool() {
  tw::killAll();
  tw::update(0, 0);
}

void BM_Create(benchmark::State& state) {
  log::setStderrEnabled(false);
  g_form = int(state.range(1));
  Runtime rt;
  const size_t n = size_t(state.range(0));
  std::vector<float> xs(n);
  makeBatch(xs, 0, n, 100, 1);  // grow the pool once, as a running game would have
  clearPool();
  for (auto _ : state) {
    makeBatch(xs, 0, n, 100, 1);
    state.PauseTiming();
    clearPool();
    state.ResumeTiming();
  }
  state.counters["ns_per_tween"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Update(benchmark::State& state) {
  log::setStderrEnabled(false);
  g_form = int(state.range(1));
  Runtime rt;
  const size_t n = size_t(state.range(0));
  std::vector<float> xs(n);
  size_t heapBefore = heapInUse();
  makeBatch(xs, 0, n, 100, 1);
  tw::update(kStep, kStep);  // the first step reads the start values
  size_t heapBytes = heapInUse() - heapBefore;
  int steps = 1;
  float worst = 0;
  for (auto _ : state) {
    tw::update(kStep, kStep);
    if (++steps == 54) {  // stay within the first 90 % of the tween, so none completes
      state.PauseTiming();
      float p = steps * kStep, expected = 100 * (1 - (1 - p) * (1 - p));
      worst = std::max(worst, std::fabs(xs[n / 2] - expected));
      clearPool();
      std::fill(xs.begin(), xs.end(), 0.0f);
      makeBatch(xs, 0, n, 100, 1);
      tw::update(kStep, kStep);
      steps = 1;
      state.ResumeTiming();
    }
  }
  if (worst > 1e-3f) state.SkipWithError("tween values are off the out-quad curve");
  state.counters["ns_per_tween"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["heap_B_per_tween"] = double(heapBytes) / double(n);
  state.counters["pool_B_per_tween"] = double(tw::poolBytes()) / double(n);
}

// One frame: advance all tweens (finishing the batch made 0.1 s before), then make 1,000 more.
void BM_Churn(benchmark::State& state) {
  log::setStderrEnabled(false);
  g_form = int(state.range(1));
  Runtime rt;
  const float frameSeconds = 1.0f / float(state.range(0));
  const size_t batch = 1000;
  const size_t slots = size_t(std::ceil(0.1 / frameSeconds - 1e-9)) + 1;
  std::vector<float> xs(slots * batch);
  size_t frame = 0;
  auto oneFrame = [&] {
    tw::update(frameSeconds, frameSeconds);
    ++frame;
    makeBatch(xs, (frame % slots) * batch, batch, (frame & 1) ? 100.0f : -100.0f, 0.1f);
  };
  for (int i = 0; i < 1000; ++i) oneFrame();
  size_t heapAfterWarmUp = heapInUse(), poolAfterWarmUp = tw::poolBytes();
  uint64_t allocsAfterWarmUp = bench::allocations();
  for (auto _ : state) oneFrame();
  state.counters["allocations_after_warmup"] = double(bench::allocations() - allocsAfterWarmUp);
  state.counters["heap_growth_B"] = double(heapInUse()) - double(heapAfterWarmUp);
  state.counters["pool_growth_B"] = double(tw::poolBytes()) - double(poolAfterWarmUp);
  state.counters["held"] = tw::activeCount();
  state.counters["ns_per_started_tween"] =
      benchmark::Counter(double(batch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: tween count, then the form (0 getter and setter, 1 field).
BENCHMARK(BM_Create)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
// Frames per second: 10 (each batch finishes the next frame) and 60 (about six batches alive).
BENCHMARK(BM_Churn)->ArgsProduct({{10, 60}, {0, 1}})->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
