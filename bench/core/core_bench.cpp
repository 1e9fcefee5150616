// Frame loop, object creation and instantiate costs of the engine core.
#include <benchmark/benchmark.h>

#include "bench/common/alloc_counter.h"
#include "engine/core/core.h"

using namespace engine;

namespace {

// One float addition per update keeps the component's own work small beside the cost of the frame
// loop that calls it.
class Spinner : public Component {
 public:
  float angle = 0;

 protected:
  void onUpdate() override { angle += Time::deltaTime(); }
};

// Overrides nothing, so it adds a second component to each object without adding update work.
class Tag : public Component {};

// One frame with N objects each carrying one stepping component.
void BM_FrameSteps(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) GameObject::create("o")->add<Spinner>();
  for (int i = 0; i < 10; ++i) rt.frame(1.0 / 60);  // reach the steady state
  // Read after the warm-up, so allocations made by the set-up and the first frames are not
  // counted.
  uint64_t allocsBefore = bench::allocations();
  for (auto _ : state) rt.frame(1.0 / 60);
  uint64_t allocs = bench::allocations() - allocsBefore;
  // The rate is steps per second and kInvert turns it into seconds per step: 1000 objects in a 50
  // microsecond frame give 50 nanoseconds.
  state.counters["ns_per_step"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_FrameSteps)->Arg(1000);

// Create and destroy objects with two components each.
void BM_CreateDestroy(benchmark::State& state) {
  Runtime rt;
  const int n = int(state.range(0));
  // Sized before the timed loop, so storing the pointers never grows the vector there.
  std::vector<GameObject*> objects(size_t(n), nullptr);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      GameObject* o = GameObject::create("o");
      o->add<Spinner>();
      o->add<Tag>();
      objects[size_t(i)] = o;
    }
    for (GameObject* o : objects) destroy(o);
    // The frame is timed too, so ns_per_object includes what it does after the objects were passed
    // to destroy.
    rt.frame(1.0 / 60);
  }
  state.counters["ns_per_object"] =
      benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateDestroy)->Arg(10000)->Unit(benchmark::kMillisecond);

class Link : public Component {
 public:
  Ref<GameObject> target;
  Ref<Transform> root;
};

// Instantiate a 50-object template hierarchy (7 levels of branching) with references inside it.
void BM_Instantiate50(benchmark::State& state) {
  Runtime rt;
  GameObject* tmpl = GameObject::create("template");
  std::vector<GameObject*> all{tmpl};
  for (int i = 1; i < 50; ++i) {
    // Each object gets up to two children: parts 1 and 2 hang under the template, part 3 under
    // part 1, part 49 under part 24. The parent's index is smaller than i, so it already exists.
    GameObject* parent = all[size_t((i - 1) / 2)];
    GameObject* o = GameObject::create("part" + std::to_string(i), parent->transform());
    o->transform()->setLocalPosition({float(i), 0, 0});
    auto* l = o->add<Link>();
    l->target = parent;
    l->root = tmpl->transform();
    all.push_back(o);
  }
  for (auto _ : state) {
    GameObject* copy = instantiate(tmpl);
    // Removing the copy in the same iteration keeps copies from piling up; its cost is part of the
    // measured time.
    destroyImmediate(copy);
  }
}
BENCHMARK(BM_Instantiate50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
