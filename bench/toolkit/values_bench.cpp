// Observable values, the global table, the object pool and the slot grid: ns per call and heap
// allocations per call ("allocs").
//   build/release/bench/toolkit/bench_toolkit_values --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <string>

#include "../common/alloc_counter.h"
#include "engine/core/core.h"
#include "toolkit/foundation/pool/pool.h"
#include "toolkit/foundation/slot_grid/slot_grid.h"
#include "toolkit/foundation/values/values.h"

using namespace engine;

namespace {

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::allocations() - before) / double(state.iterations()));
}

// Every write changes the value, so the listener runs each time.
void BM_VcWriteOneListener(benchmark::State& state) {
  Pelmar::Vc<int> v;
  int sum = 0;
  v.ValueChanged += [&] { sum += v.Value(); };
  int i = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    v.Set(++i);
    benchmark::DoNotOptimize(sum);
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_VcWriteOneListener);

void BM_VcWriteUnchanged(benchmark::State& state) {
  Pelmar::Vc<bool> v(true);
  int calls = 0;
  v.ValueChanged += [&] { ++calls; };
  for (auto _ : state) {
    v.Set(true);
    benchmark::DoNotOptimize(calls);
  }
}
BENCHMARK(BM_VcWriteUnchanged);

// A table of 100 entries; an int read by a text key. With threads: that many readers at once.
void BM_GlobalVariablesGet(benchmark::State& state) {
  if (state.thread_index() == 0)
    for (int i = 0; i < 100; ++i) GlobalVariables::Set("bench.key" + std::to_string(i), i);
  const std::string key = "bench.key" + std::to_string(state.thread_index() % 100);
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(GlobalVariables::Get<int>(key));
  if (state.thread_index() == 0) reportAllocations(state, before);
}
BENCHMARK(BM_GlobalVariablesGet);
BENCHMARK(BM_GlobalVariablesGet)->Threads(8)->UseRealTime();

// One pooled copy taken and returned again (warm: the queue has held it before).
void BM_DictPoolTakeReturn(benchmark::State& state) {
  Runtime rt;
  auto* pool = GameObject::create("Pool")->add<Pelmar::DictPool>();
  GameObject* box = GameObject::create("Box");
  box->setActive(false);
  pool->Destroy(pool->Create(box));
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    GameObject* o = pool->Create(box);
    pool->Destroy(o);
    benchmark::DoNotOptimize(o);
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_DictPoolTakeReturn);

// One slot taken and given back in a 10 x 10 x 10 grid, empty or half full (after a give-back
// the search starts again at the first slot, so it crosses the taken half).
void BM_QueueStuffPushTake(benchmark::State& state) {
  Pelmar::QueueStuff q(10, 10, 10);
  for (int64_t i = 0; i < state.range(0); ++i) q.Push();
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    const Vec3 slot = q.Push();
    q.Remove(slot);
    benchmark::DoNotOptimize(slot);
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_QueueStuffPushTake)->Arg(0)->Arg(500);

// Filling a 10 x 10 x 10 grid in order, per slot.
void BM_QueueStuffFill(benchmark::State& state) {
  Pelmar::QueueStuff q(10, 10, 10);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(q.Push());
    q.Clear();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_QueueStuffFill);

}  // namespace

BENCHMARK_MAIN();
