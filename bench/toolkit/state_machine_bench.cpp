// State machines, beside bench/peers bench-state-machine.js: 4 states a -> b -> c -> d -> a
// in a cycle, every state with an entry and an exit action that each increment their own counter
// (so one transition runs one exit and one entry action); and making a machine of those 4 states
// (its table of state objects found by class name, the initial entry included). "allocs" is
// heap allocations per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../common/alloc_counter.h"
#include "engine/core/core.h"
#include "toolkit/foundation/state_machine/state_machine.h"

namespace cycle {

struct Counters {
  long long entry = 0;
  long long exit = 0;
};

enum class Cycle { A, B, C, D };
CRANKSET_REGISTER_ENUM(Cycle, A, B, C, D);

// Plain states: the actions reach the owner through StateOwner.
class Step : public StateBase {
 public:
  void StateEnter(StateOwner owner) override { ++owner.as<Counters>()->entry; }
  void StateExit(StateOwner owner) override { ++owner.as<Counters>()->exit; }
};
class CycleA : public Step {};
class CycleB : public Step {};
class CycleC : public Step {};
class CycleD : public Step {};
CRANKSET_REGISTER_STATE(CycleA, "com.pelmar");
CRANKSET_REGISTER_STATE(CycleB, "com.pelmar");
CRANKSET_REGISTER_STATE(CycleC, "com.pelmar");
CRANKSET_REGISTER_STATE(CycleD, "com.pelmar");

// The same with StateNormalBase: Self kept at entry, the message subscription made and dropped.
enum class Kept { A, B, C, D };
CRANKSET_REGISTER_ENUM(Kept, A, B, C, D);
class KeptStep : public StateNormalBase<Counters> {
 public:
  void StateEnter(StateOwner owner) override {
    StateNormalBase::StateEnter(owner);
    ++Self->entry;
  }
  void StateExit(StateOwner owner) override {
    StateNormalBase::StateExit(owner);
    ++Self->exit;
  }
};
class KeptA : public KeptStep {};
class KeptB : public KeptStep {};
class KeptC : public KeptStep {};
class KeptD : public KeptStep {};
CRANKSET_REGISTER_STATE(KeptA, "com.pelmar");
CRANKSET_REGISTER_STATE(KeptB, "com.pelmar");
CRANKSET_REGISTER_STATE(KeptC, "com.pelmar");
CRANKSET_REGISTER_STATE(KeptD, "com.pelmar");

template <class E>
class Machine : public StateMachineBase<E, StateBase, Counters> {
 public:
  explicit Machine(Counters* c) { this->Self = c; }
};

// A component host: the owner handed to the states is the component.
class Host;
class HostStep : public StateBase {
 public:
  void StateEnter(StateOwner) override { ++counters->entry; }
  void StateExit(StateOwner) override { ++counters->exit; }
  static inline Counters* counters = nullptr;
};
enum class Hosted { A, B, C, D };
CRANKSET_REGISTER_ENUM(Hosted, A, B, C, D);
class HostedA : public HostStep {};
class HostedB : public HostStep {};
class HostedC : public HostStep {};
class HostedD : public HostStep {};
CRANKSET_REGISTER_STATE(HostedA, "com.pelmar");
CRANKSET_REGISTER_STATE(HostedB, "com.pelmar");
CRANKSET_REGISTER_STATE(HostedC, "com.pelmar");
CRANKSET_REGISTER_STATE(HostedD, "com.pelmar");
class Host : public SingletonState<Hosted, StateBase> {
 public:
  Host() { autoName = true; }
  void SetDefault() override {}
};

}  // namespace cycle

namespace {

using namespace cycle;

void reportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(bench::allocations() - before) / double(state.iterations()));
}

template <class E>
void check(benchmark::State& state, const Counters& c, long long transitions, E now) {
  // The initial entry ran once before the timed transitions.
  if (c.entry != transitions + 1 || c.exit != transitions || int(now) != int(transitions % 4))
    state.SkipWithError("wrong count of actions or wrong final state");
}

template <class E>
void BM_Transition(benchmark::State& state) {
  Counters c;
  Machine<E> m(&c);
  m.Init();
  long long n = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    m.CurrentState(E((int(m.CurrentState()) + 1) & 3));
    ++n;
  }
  reportAllocations(state, before);
  check(state, c, n, m.CurrentState());
}
BENCHMARK(BM_Transition<Cycle>)->Name("BM_StateMachineTransition");
BENCHMARK(BM_Transition<Kept>)->Name("BM_StateMachineTransition/StateNormalBase");

void BM_SingletonStateTransition(benchmark::State& state) {
  engine::log::setStderrEnabled(false);
  engine::Runtime rt;
  Counters c;
  HostStep::counters = &c;
  Host* host = engine::GameObject::create("Host")->add<Host>();
  rt.frame(1.0 / 60);  // the first frame enters A
  long long n = 0;
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    host->CurrentState(Hosted((int(host->CurrentState()) + 1) & 3));
    ++n;
  }
  reportAllocations(state, before);
  check(state, c, n, host->CurrentState());
}
BENCHMARK(BM_SingletonStateTransition);

// A machine of 4 states made and initialised (its table built by class name, A entered); kept
// alive in batches as the peer script keeps its machines, then dropped untimed.
void BM_StateMachineCreate(benchmark::State& state) {
  Counters c;
  std::vector<std::unique_ptr<Machine<Cycle>>> keep;
  keep.reserve(10000);
  const uint64_t before = bench::allocations();
  for (auto _ : state) {
    auto m = std::make_unique<Machine<Cycle>>(&c);
    m->Init();
    keep.push_back(std::move(m));
    if (keep.size() == 10000) {
      state.PauseTiming();
      keep.clear();
      state.ResumeTiming();
    }
  }
  reportAllocations(state, before);
  if (c.entry != (long long)state.iterations()) state.SkipWithError("each machine enters A once");
}
BENCHMARK(BM_StateMachineCreate);

}  // namespace

BENCHMARK_MAIN();
