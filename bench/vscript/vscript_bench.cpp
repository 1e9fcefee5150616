// Visual-scripting costs: a flow through a long chain of action units, one hook heard by many
// event units, and loading a large graph document.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "bench/common/alloc_counter.h"
#include "engine/core/core.h"
#include "engine/vscript/vscript.h"

using namespace engine;
using namespace engine::vscript;

namespace {

// An event unit on hook "Go" and a chain of `n` units that each add 1 to the variable "sum".
std::string chainDocument(int n) {
  // The hook unit comes first, so the action units added below can lead with a comma without
  // leaving a stray one.
  std::string units = R"({"id": "go", "type": "OnHook", "settings": {"name": "Go"}})";
  std::string controls;
  for (int i = 0; i < n; ++i) {
    units += fmt::format(
        R"(, {{"id": "a{}", "type": "AddToVariable", "settings": {{"name": "sum"}}, "inputs": {{"amount": 1}}}})", i);
    // Links the enter of a unit to the exit before it: i = 0 gives go.trigger to a0.enter, and i =
    // 3 gives a2.exit to a3.enter.
    controls +=
        fmt::format(R"({}["{}", "a{}.enter"])", i ? ", " : "", i ? fmt::format("a{}.exit", i - 1) : "go.trigger", i);
  }
  return fmt::format(R"({{"version": 1, "variables": [{{"name": "sum", "type": "Float", "value": 0}}],
    "units": [{}], "controls": [{}]}})",
                     units, controls);
}

// Parses the document and starts it on a new object. A parse or set-up error is thrown, so a
// broken document stops the run instead of being timed.
GraphComponent* runGraph(const std::string& text) {
  Graph::LoadResult r = Graph::parse(text, "bench");
  if (!r) throw std::runtime_error(r.error());
  auto* g = GameObject::create("graph")->add<GraphComponent>();
  if (auto set = g->setGraph(*r); !set) throw std::runtime_error(set.error());
  return g;
}

void BM_ActionChain(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  const int n = int(state.range(0));
  GraphComponent* g = runGraph(chainDocument(n));
  GraphInstance& graph = *g->instance();
  Unit& go = *graph.unit("go");
  for (int i = 0; i < 10; ++i) graph.fire(go, {});  // warm
  // Read after the warm-up flows, so allocations made only on first use stay out of the per-flow
  // figure.
  const uint64_t before = bench::allocations();
  for (auto _ : state) graph.fire(go, {});
  const uint64_t allocs = bench::allocations() - before;
  benchmark::DoNotOptimize(g->variable("sum"));
  // The rate is units per second, and kInvert turns it into seconds per unit: 1,000 flows of 1,000
  // units in 1 s give 1e-6 s, or 1,000 ns.
  state.counters["ns_per_unit"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_flow"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_ActionChain)->Arg(1000);

// Times one bus trigger heard by n units that share the hook name and have no controls attached,
// so little but the start of a flow is measured.
void BM_HookTrigger(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  const int n = int(state.range(0));
  std::string units;
  for (int i = 0; i < n; ++i)
    units += fmt::format(R"({}{{"id": "h{}", "type": "OnHook", "settings": {{"name": "Ping"}}}})", i ? ", " : "", i);
  runGraph(fmt::format(R"({{"version": 1, "units": [{}]}})", units));
  const Value value(true);
  for (int i = 0; i < 10; ++i) bus::trigger("Ping", value);
  const uint64_t before = bench::allocations();
  for (auto _ : state) bus::trigger("Ping", value);
  const uint64_t allocs = bench::allocations() - before;
  // Counts n units per trigger, so the fixed cost of a trigger weighs most with one listener and
  // is spread over 100 in the largest run.
  state.counters["ns_per_started_unit"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_trigger"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_HookTrigger)->Arg(1)->Arg(10)->Arg(100);

void BM_LoadDocument(benchmark::State& state) {
  log::setStderrEnabled(false);
  // Built before the loop, so only parsing is timed.
  const std::string text = chainDocument(int(state.range(0)) - 1);  // the hook and the chain: n units
  for (auto _ : state) {
    Graph::LoadResult r = Graph::parse(text, "bench");
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(*r);
  }
  state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_LoadDocument)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
