// Scene behaviours: the sector radar's frame, the particle collision pass of a physics step and
// a sound-pick play.
//   build/release/bench/toolkit/bench_toolkit_behaviours --benchmark_repetitions=5 --benchmark_report_aggregates_only
//
// SectorRadar/persons/spread: 1,000 persons over a 40 x 40 m field (a few reach the candidate
// search); /crowded: all 1,000 inside the search sphere, a fifth in the sector (one raycast each).
// ParticleCollisions: 2,000 particles bouncing on a floor of 100 box colliders, the time of the
// physics phase of a frame of exactly one step (the collision pass and the hit calls included),
// with collisions on and off.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "toolkit/behaviours/sector_radar/sector_radar.h"
#include "toolkit/behaviours/sound_picks/sound_picks.h"

using namespace engine;

namespace {

struct Person : Component, ISectorRadarTarget {
  int scans = 0;
  void OnRadarScan() override { ++scans; }
  void OutRadarScan() override { --scans; }
};

struct BenchRadar : SectorRadar {
  using SectorRadar::onUpdate;
};

struct HitCount : Component, physics::ParticleCollisionListener {
  std::vector<physics::ParticleCollisionEvent> events;
  size_t hits = 0;
  void onParticleCollision(GameObject* other) override {
    hits += size_t(physics::getCollisionEvents(*component<ParticleSystem>(), other, events));
  }
};

void quiet() {
  log::setStderrEnabled(false);
  render::setGatherWithoutBackend(false);
}

void BM_SectorRadarFrame(benchmark::State& state) {
  quiet();
  const bool crowded = state.range(0) != 0;
  Runtime rt;
  auto* turret = GameObject::create("turret");
  auto* radar = GameObject::create("radar", turret->transform())->add<BenchRadar>();
  radar->layerMask = 1u << 3;
  radar->autoPass = false;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 1000; ++i) {
    auto* p = GameObject::create("person");
    p->setLayer(3);
    Vec3 at;
    if (crowded) {
      const float a = u(rng) * 6.2831853f, r = 0.3f + 1.8f * std::sqrt(u(rng));
      at = {r * std::sin(a), 0, r * std::cos(a)};
    } else {
      at = {u(rng) * 40 - 20, 0, u(rng) * 40 - 20};
    }
    p->transform()->setPosition(at);
    auto* c = p->add<physics::CapsuleCollider>();
    c->setCenter({0, 1, 0});
    c->setRadius(0.05f);
    p->add<Person>();
  }
  rt.frame(1.0 / 60);  // start: the sector mesh, the world built
  const bool queryOnly = state.range(1) != 0;
  const Vec3 centre = radar->transform()->position();
  for (auto _ : state) {
    if (queryOnly)
      benchmark::DoNotOptimize(physics::overlapSphere(centre, 2.2f, 1u << 3));
    else
      radar->onUpdate();
  }
  state.counters["candidates"] = double(physics::overlapSphere(radar->transform()->position(), 2.2f, 1u << 3).size());
}
// query:1 times the candidate search alone (the world's sync of every collider, then the sphere).
BENCHMARK(BM_SectorRadarFrame)
    ->ArgNames({"crowded", "query"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ParticleCollisionStep(benchmark::State& state) {
  quiet();
  const bool collide = state.range(0) != 0;
  Runtime rt;
  rt.setPhaseTiming(true);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      auto* tile = GameObject::create("tile");
      tile->transform()->setPosition({float(i) - 4.5f, -0.1f, float(j) - 4.5f});
      tile->add<physics::BoxCollider>()->setSize({1, 0.2f, 1});
    }
  auto* o = GameObject::create("spray");
  auto* ps = o->add<ParticleSystem>();
  ps->configure({.looping = false,
                 .playOnAwake = false,
                 .startLifetime = 1e9f,
                 .gravityModifier = 1,
                 .maxParticles = 2000,
                 .rateOverTime = 0,
                 .collision = {.enabled = collide, .bounce = 1}});
  auto* hits = o->add<HitCount>();
  ps->emit(2000);
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(0, 1);
  for (auto& p : ps->editParticles()) {
    p.position = {u(rng) * 9 - 4.5f, 0.2f + 3 * u(rng), u(rng) * 9 - 4.5f};
    p.checkedPosition = p.position;
    p.velocity = {0, u(rng) * 8 - 4, 0};
  }
  const float step = Time::fixedDeltaTime();
  int physicsPhase = 0;
  for (int i = 0; i < FrameTiming::kPhases; ++i)
    if (std::string_view(FrameTiming::kNames[i]) == "physics") physicsPhase = i;
  for (int i = 0; i < 10; ++i) rt.frame(step);
  hits->hits = 0;
  size_t steps = 0;
  for (auto _ : state) {
    rt.frame(step);  // exactly one physics step a frame
    state.SetIterationTime(rt.lastFrameTiming().seconds[physicsPhase]);
    ++steps;
  }
  state.counters["particles"] = ps->particleCount();
  state.counters["hits/step"] = double(hits->hits) / double(std::max<size_t>(steps, 1));
}
BENCHMARK(BM_ParticleCollisionStep)->ArgName("collide")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SoundPickPlay(benchmark::State& state) {
  quiet();
  Runtime rt;
  Pelmar::AudioPart part;
  for (int i = 0; i < 5; ++i) part.audioClips.push_back(std::make_shared<AudioClip>("c", std::vector<float>(48, 0.5f)));
  part.audioVolume = 0.7f;
  part.pitchRange = {0.9f, 1.1f};
  int n = 0;
  for (auto _ : state) {
    part.PlayAudio({1, 0, 2}, false);
    if (++n == audio::kMaxVoices) {  // let the one-millisecond voices end, off the clock
      state.PauseTiming();
      rt.frame(1.0 / 60);
      n = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_SoundPickPlay)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
