// The game events (EventManager's engine::Event), beside bench/peers bench-events.js:
// a raise with 0, 1, 10 and 100 listeners, each its own closure adding the float argument to one
// shared sum (x changes every raise, as in the peer script); add plus remove of one listener
// beside 0 or 10 others, cycling through 1,024 distinct closures. "allocs" is heap allocations
// per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../common/alloc_counter.h"
#include "engine/core/event.h"
#include "toolkit/foundation/event_manager/event_manager.h"

namespace {

struct Acc {
  double sum = 0;
};

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::allocations() - before) / double(state.iterations()));
}

void BM_EventRaise(benchmark::State& state) {
  const int listeners = int(state.range(0));
  engine::Event<float> e;
  Acc acc;
  for (int i = 0; i < listeners; ++i) e.add([&acc](float x) { acc.sum += x; });
  unsigned k = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    e.raise(float(k & 1023) * 0.001f + 0.5f);
    ++k;
  }
  reportAllocations(state, before);
  // The same check as the peer script: every listener saw every value.
  double expected = 0;
  for (unsigned i = 0; i < k; ++i) expected += double(float(i & 1023) * 0.001f + 0.5f);
  expected *= listeners;
  if (listeners > 0 && std::abs(acc.sum - expected) > 1e-6 * expected) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_EventRaise)->Arg(0)->Arg(1)->Arg(10)->Arg(100);

// No event at all: N pointers to one sum, each added through in turn. This is the floor of the
// case above, whatever calls the adds.
void BM_SharedSumFloor(benchmark::State& state) {
  Acc acc;
  std::vector<double*> targets(static_cast<size_t>(state.range(0)), &acc.sum);
  benchmark::DoNotOptimize(targets.data());
  unsigned k = 0;
  for (auto _ : state) {
    const float x = float(k & 1023) * 0.001f + 0.5f;
    for (double* t : targets) *t += x;
    benchmark::ClobberMemory();
    ++k;
  }
  if (acc.sum <= 0) state.SkipWithError("no sum");
}
BENCHMARK(BM_SharedSumFloor)->Arg(1)->Arg(10)->Arg(100);

// The same raise with every listener adding to its own sum. With one shared sum each listener
// waits for the previous one's add to reach memory (a load, an add and a store in a chain, some
// 9 cycles); this case shows what the event itself costs per listener.
void BM_EventRaiseOwnSums(benchmark::State& state) {
  const int listeners = int(state.range(0));
  engine::Event<float> e;
  std::vector<Acc> sums(static_cast<size_t>(listeners));
  for (Acc& acc : sums) e.add([&acc](float x) { acc.sum += x; });
  unsigned k = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    e.raise(float(k & 1023) * 0.001f + 0.5f);
    ++k;
  }
  reportAllocations(state, before);
  double expected = 0;
  for (unsigned i = 0; i < k; ++i) expected += double(float(i & 1023) * 0.001f + 0.5f);
  for (const Acc& acc : sums)
    if (std::abs(acc.sum - expected) > 1e-6 * expected) state.SkipWithError("wrong sum");
}
BENCHMARK(BM_EventRaiseOwnSums)->Arg(1)->Arg(10)->Arg(100);

// One of EventManager's own events, one listener (the same type as above, a bool argument).
void BM_EventManagerGamePauseRaise(benchmark::State& state) {
  int heard = 0;
  auto h = Pelmar::EventManager::GamePause.add([&heard](bool on) { heard += on; });
  bool on = false;
  for (auto _ : state) Pelmar::EventManager::GamePause.raise(on = !on);
  Pelmar::EventManager::GamePause.remove(h);
  if (heard == 0) state.SkipWithError("not heard");
}
BENCHMARK(BM_EventManagerGamePauseRaise);

void BM_EventAddRemove(benchmark::State& state) {
  const int base = int(state.range(0));
  engine::Event<float> e;
  Acc acc;
  for (int i = 0; i < base; ++i) e.add([&acc](float x) { acc.sum += x; });
  // 1,024 distinct closures: each captures its own slot of `sums`.
  std::vector<double> sums(1024);
  unsigned k = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    double* slot = &sums[k++ & 1023];
    engine::EventHandle h = e.add([slot](float x) { *slot += x; });
    e.remove(h);
  }
  reportAllocations(state, before);
  e.raise(1.0f);
  if (acc.sum != base || e.listenerCount() != size_t(base)) state.SkipWithError("listeners left behind");
}
BENCHMARK(BM_EventAddRemove)->Arg(0)->Arg(10);

// Free-function listener, removed by its pointer (a search from the newest registration).
void tick(float) {}
void BM_EventAddRemoveFunction(benchmark::State& state) {
  engine::Event<float> e;
  for (int i = 0; i < 10; ++i) e.add([](float) {});
  for (auto _ : state) {
    e.add(&tick);
    e.remove(&tick);
  }
}
BENCHMARK(BM_EventAddRemoveFunction);

}  // namespace

BENCHMARK_MAIN();
