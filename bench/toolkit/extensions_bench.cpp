// Extensions that games call every frame: random picks, a shuffle of 1,000, a search by name in
// a 1,000-object tree, colour-tag formatting and the job-backed vector product. Each case reports ns per call and heap
// allocations per call ("allocs").
#include <benchmark/benchmark.h>

#include <array>
#include <numeric>
#include <string>

#include "../common/alloc_counter.h"
#include "engine/core/core.h"
#include "toolkit/foundation/collections/collections.h"
#include "toolkit/foundation/extensions/extensions.h"
#include "toolkit/jobs/do_job/do_job.h"

using namespace engine;
using namespace Pelmar::PelmarExtensions;
using Pelmar::PelmarStringExtensions::AddColor;
using Pelmar::PelmarStringExtensions::AddColorTo;

namespace {

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::allocations() - before) / double(state.iterations()));
}

std::vector<int> numbers(int n) {
  std::vector<int> v(size_t(n), 0);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

void BM_RandPick(benchmark::State& state) {
  const std::vector<int> list = numbers(1000);
  Random::setSeed(1);
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(Rand(list));
  reportAllocations(state, before);
}
BENCHMARK(BM_RandPick);

void BM_RandToEnd(benchmark::State& state) {
  const std::vector<int> list = numbers(1000);
  Random::setSeed(1);
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(RandToEnd(list, 500));
  reportAllocations(state, before);
}
BENCHMARK(BM_RandToEnd);

// In place: no allocation.
void BM_Shuffle1000Array(benchmark::State& state) {
  std::array<int, 1000> a{};
  std::iota(a.begin(), a.end(), 0);
  int seed = 1;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    Shuffle(a, ++seed);
    benchmark::DoNotOptimize(a.data());
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_Shuffle1000Array);

// The list form returns a new list: one allocation for it.
void BM_Shuffle1000List(benchmark::State& state) {
  const std::vector<int> list = numbers(1000);
  int seed = 1;
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(Shuffle(list, ++seed));
  reportAllocations(state, before);
}
BENCHMARK(BM_Shuffle1000List);

// 1,000 objects: 10 branches of 10 nodes of 9 leaves (plus the inner nodes). The searched name is
// the last object in depth-first order, or missing: both walk the whole tree.
void BM_FindChildByName1000(benchmark::State& state) {
  Runtime rt;
  Transform* root = GameObject::create("root")->transform();
  int made = 1;
  for (int a = 0; a < 10 && made < 1000; ++a) {
    Transform* branch = GameObject::create("branch " + std::to_string(a), root)->transform();
    ++made;
    for (int b = 0; b < 10 && made < 1000; ++b) {
      Transform* node = GameObject::create("node " + std::to_string(a) + "." + std::to_string(b), branch)->transform();
      ++made;
      for (int c = 0; c < 9 && made < 1000; ++c, ++made) GameObject::create("leaf " + std::to_string(made), node);
    }
  }
  const std::string last = "leaf 999";
  const std::string name = state.range(0) ? last : std::string("missing");
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(FindChildByName(root, name));
  reportAllocations(state, before);
  state.counters["objects"] = made;
  if (state.range(0) && !FindChildByName(root, last)) state.SkipWithError("tree is missing its last leaf");
}
BENCHMARK(BM_FindChildByName1000)->Arg(1)->Arg(0)->ArgNames({"found"});

// Appending into a kept buffer: no allocation once it has grown.
void BM_AddColorToBuffer(benchmark::State& state) {
  std::string buffer;
  buffer.reserve(64);
  const Color orange = Color::fromHex(0xFFAE00);
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    buffer.clear();
    AddColorTo(buffer, "Player 1", orange);
    benchmark::DoNotOptimize(buffer.data());
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_AddColorToBuffer);

// A new text each call: one allocation for it.
void BM_AddColorNewText(benchmark::State& state) {
  const Color orange = Color::fromHex(0xFFAE00);
  const uint64_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(AddColor("Player 1", orange));
  reportAllocations(state, before);
}
BENCHMARK(BM_AddColorNewText);

// The one-element job (and its direct form with DoJob::NoJobs): what a caller pays per product.
void BM_MultiplyVector3(benchmark::State& state) {
  Pelmar::DoJob::NoJobs = state.range(0) == 0;
  Vec3 v(1, 2, 3);
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    v = MultiplyVector3(v, Vec3(1.0001f, 0.9999f, 1));
    benchmark::DoNotOptimize(v);
  }
  reportAllocations(state, before);
  Pelmar::DoJob::NoJobs = false;
}
BENCHMARK(BM_MultiplyVector3)->Arg(1)->Arg(0)->ArgNames({"jobs"});

}  // namespace

BENCHMARK_MAIN();
