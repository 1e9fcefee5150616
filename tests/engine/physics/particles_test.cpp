/*
 * Fires particles at box walls in a live runtime and checks what collision listeners are told and
 * how the particles respond. A helper emits a fixed burst along +z, the frame loop advances the
 * simulation, and a listener on the emitter's own object gathers calls and events for the
 * assertions. The last test covers the stop callback with a counting listener instead. Listeners
 * are added before the first frame, so no report is missed.
 */
#include "engine/render/particles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

using namespace engine;
using namespace engine::physics;

namespace {

// Must sit on the same object as the particle system, since the callback dereferences that
// component to fetch the events for the object hit.
struct Hits : Component, ParticleCollisionListener {
  std::vector<std::string> calls;
  std::vector<ParticleCollisionEvent> events;
  void onParticleCollision(GameObject* other) override {
    calls.push_back(other->name());
    std::vector<ParticleCollisionEvent> mine;
    getCollisionEvents(*component<ParticleSystem>(), other, mine);
    events.insert(events.end(), mine.begin(), mine.end());
  }
};

// A system at the origin shooting `count` particles straight along +z at 10 units a second.
ParticleSystem* shooter(ParticleCollisionSettings collision, int count = 1) {
  auto* o = GameObject::create("gun");
  auto* ps = o->add<ParticleSystem>();
  // With a zero rate and no play on awake, the explicit emit is the source of the particles; zero
  // angle and radius put them on one line.
  ps->configure({.looping = false,
                 .playOnAwake = false,
                 .startLifetime = 3,
                 .startSpeed = 10,
                 .rateOverTime = 0,
                 .shapeAngle = 0,
                 .shapeRadius = 0,
                 .collision = collision});
  ps->emit(count);
  return ps;
}

// The box is 0.5 thick and centred on z, so a wall at 2 has its near face at 1.75.
BoxCollider* wall(const char* name, float z, int layer) {
  auto* o = GameObject::create(name);
  o->setLayer(layer);
  o->transform()->setPosition({0, 0, z});
  auto* b = o->add<BoxCollider>();
  b->setSize({4, 4, 0.5f});
  return b;
}

TEST(ParticleCollisions, HitsAreReportedOnTheSurfaceAndTheParticleRespondsAsSet) {
  struct Case {
    const char* what;
    // Bit n selects layer n: 1u << 3 matches "near", while 1u << 4 matches neither wall.
    uint32_t mask;
    float bounce, lifetimeLoss;
    size_t hits;          // events on "near" within the run
    int alive;            // particles left
    float velocityZSign;  // of the live particle at the end
  };
  const Case cases[] = {
      {"stops dead on the surface", 1u << 3, 0, 0, 1, 1, 0},
      {"bounces back", 1u << 3, 1, 0, 1, 1, -1},
      {"dies at its first hit", 1u << 3, 1, 1, 1, 0, 0},
      {"passes colliders off the mask", 1u << 4, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime rt;
    wall("near", 2, 3);
    wall("far", 40, 5);
    ParticleSystem* ps =
        shooter({.enabled = true, .collidesWith = c.mask, .bounce = c.bounce, .lifetimeLoss = c.lifetimeLoss});
    auto* hits = ps->gameObject()->add<Hits>();
    // Half a second at 10 units a second covers 5 units, enough to cross "near" but well within
    // the 3 second lifetime.
    for (int i = 0; i < 30; ++i) rt.frame(1.0 / 60);
    ASSERT_EQ(hits->events.size(), c.hits);
    EXPECT_EQ(hits->calls, std::vector<std::string>(c.hits, "near"));
    if (c.hits) {
      const ParticleCollisionEvent& e = hits->events[0];
      EXPECT_EQ(e.gameObject()->name(), "near");
      EXPECT_NEAR(e.intersection.z, 1.75f, 1e-3f);  // the wall's near face
      EXPECT_NEAR(e.normal.z, -1, 1e-4f);
      // The event carries the incoming velocity, even where the particle then stops or turns back.
      EXPECT_NEAR(e.velocity.z, 10, 1e-3f);
    }
    ASSERT_EQ(ps->particleCount(), c.alive);
    if (c.alive) {
      const float vz = ps->particles()[0].velocity.z;
      // Reduces the speed to a sign, treating anything within 1e-3 as stopped.
      EXPECT_EQ(vz > 1e-3f ? 1.0f : vz < -1e-3f ? -1.0f : 0.0f, c.velocityZSign);
      if (c.hits && c.bounce == 0) {
        EXPECT_LT(ps->particles()[0].position.z, 1.75f);
      }
    }
  }
}

TEST(ParticleCollisions, OneCallPerObjectAndStepAndEventsForEveryParticle) {
  {
    Runtime rt;
    wall("near", 2, 0);
    ParticleSystem* ps = shooter({.enabled = true}, 5);
    auto* hits = ps->gameObject()->add<Hits>();
    for (int i = 0; i < 30; ++i) rt.frame(1.0 / 60);
    // The five particles fly together, so they cross the face in the same step.
    EXPECT_EQ(hits->calls, std::vector<std::string>{"near"});
    EXPECT_EQ(hits->events.size(), 5u);
  }
  // Off: no collision at all.
  Runtime rt;
  wall("near", 2, 0);
  ParticleSystem* free = shooter({});
  for (int i = 0; i < 30; ++i) rt.frame(1.0 / 60);
  // Unhindered, the particle gets to about 5, beyond the wall's back face at 2.25.
  EXPECT_GT(free->particles()[0].position.z, 4.0f);
}

struct StopCounter : Component, ParticleStopListener {
  int stops = 0;
  void onParticleSystemStopped(ParticleSystem&) override { ++stops; }
};

TEST(ParticleStopAction, CallbackTellsTheObjectsListenersOnce) {
  Runtime rt;
  auto* o = GameObject::create("fx");
  auto* ps = o->add<ParticleSystem>();
  ps->configure(
      {.duration = 0.1f, .looping = false, .startLifetime = 0.2f, .stopAction = ParticleStopAction::Callback});
  auto* counter = o->add<StopCounter>();
  // One second runs well past the 0.1 s duration plus the 0.2 s lifetime, so a repeated callback
  // would be counted.
  for (int i = 0; i < 60; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(counter->stops, 1);
  EXPECT_TRUE(o->activeSelf());
}

}  // namespace
