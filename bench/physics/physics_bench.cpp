/*
 * Times physics frames with jointed riders dragged by kinematic seats, rays against a triangle
 * mesh, and rays over a large grid of box tiles. Replaced global allocation operators and a pair
 * of Bullet hooks feed two process-wide counters, which the rider benchmark reads before and after
 * its timed loop to report allocations per frame. Each benchmark creates its own runtime and
 * builds its scene before timing begins.
 */
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

// Counts heap allocations made through operator new (our code and the standard library; Bullet
// allocates through its own aligned allocator), so a steady step can be checked for allocations.
std::atomic<uint64_t> g_allocations{0};

// The replacements pair malloc with free themselves; GCC cannot see that and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // Relaxed order is enough because the counter is a plain tally and no other data is published
  // through it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failed allocation here, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // Failure comes back as null, as callers of the nothrow form expect, where the plain form
  // throws.
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every delete below ends here. Memory from the operators above comes from malloc, so it must go
// back through free; the sized forms can ignore their size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

std::atomic<uint64_t> g_bulletAllocations{0};
// Uses malloc directly, since going through operator new would add Bullet's allocations to
// g_allocations as well.
void* countedBulletAlloc(size_t size) {
  g_bulletAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void countedBulletFree(void* p) { std::free(p); }

namespace {

// Creates one body part of mass 2 at a position relative to the parent: a box for the trunk and
// head, a capsule for arms and legs. Parts are siblings under the rider, so only the joints added
// later hold them together.
GameObject* limb(const char* name, Transform* parent, Vec3 local, bool box) {
  auto* o = GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  if (box) {
    o->add<BoxCollider>()->setSize({0.3f, 0.3f, 0.2f});
  } else {
    auto* c = o->add<CapsuleCollider>();
    c->setRadius(0.06f);
    c->setHeight(0.4f);
  }
  o->add<Rigidbody>()->setMass(2);
  return o;
}

// A rider: 11 bodies and 10 joints (hinges at elbows and knees, configurable elsewhere), with
// the hips held by a kinematic seat and the hands by kinematic grips.
struct Rider {
  // These are the two objects the benchmark moves each frame: the rig carries the rider along the
  // track, and the seat rocks within it.
  GameObject* rig;
  GameObject* seat;
};

Rider makeRider(Vec3 at) {
  auto* rig = GameObject::create("rig");
  rig->transform()->setPosition(at);
  auto* seat = GameObject::create("seat", rig->transform());
  seat->transform()->setLocalPosition({0, 1, 0});
  seat->add<Rigidbody>()->setIsKinematic(true);
  auto* rider = GameObject::create("rider", rig->transform());
  Transform* r = rider->transform();
  // Starts at the same point as the seat, so the fixed joint between them begins with no offset.
  GameObject* hips = limb("hips", r, {0, 1, 0}, true);
  GameObject* chest = limb("chest", r, {0, 1.35f, 0}, true);
  GameObject* head = limb("head", r, {0, 1.7f, 0}, true);
  // Even indexes are upper segments and the odd index after each is the lower segment hinged to
  // it, for example parts[1], the left forearm, to parts[0]. Names, positions and the joint calls
  // below depend on this order.
  GameObject* parts[8];
  const char* names[8] = {"lUpperArm", "lForeArm", "rUpperArm", "rForeArm", "lThigh", "lShin", "rThigh", "rShin"};
  const Vec3 at8[8] = {{-0.25f, 1.4f, 0}, {-0.45f, 1.4f, 0}, {0.25f, 1.4f, 0}, {0.45f, 1.4f, 0},
                       {-0.1f, 0.75f, 0}, {-0.1f, 0.35f, 0}, {0.1f, 0.75f, 0}, {0.1f, 0.35f, 0}};
  for (int i = 0; i < 8; ++i) parts[i] = limb(names[i], r, at8[i], false);

  // The joint sits on the first object and ties it to the second: no sliding on any axis, and
  // rotation limited to 30 degrees either way about x and 20 about y and z.
  auto configurable = [](GameObject* o, GameObject* to) {
    auto* j = o->add<ConfigurableJoint>();
    j->setConnectedBody(to->component<Rigidbody>());
    j->setXMotion(JointMotion::Locked);
    j->setYMotion(JointMotion::Locked);
    j->setZMotion(JointMotion::Locked);
    j->setAngularXMotion(JointMotion::Limited);
    j->setAngularYMotion(JointMotion::Limited);
    j->setAngularZMotion(JointMotion::Limited);
    j->setLowAngularXLimit({-30});
    j->setHighAngularXLimit({30});
    j->setAngularYLimit({20});
    j->setAngularZLimit({20});
  };
  auto hinge = [](GameObject* o, GameObject* to) {
    auto* j = o->add<HingeJoint>();
    j->setConnectedBody(to->component<Rigidbody>());
    j->setAxis({1, 0, 0});
    // Starts from the joint's current limits so that fields other than min and max keep their
    // values.
    JointLimits l = j->limits();
    l.min = -60;
    l.max = 60;
    j->setLimits(l);
    j->setUseLimits(true);
  };
  configurable(chest, hips);
  configurable(head, chest);
  configurable(parts[0], chest);
  hinge(parts[1], parts[0]);
  configurable(parts[2], chest);
  hinge(parts[3], parts[2]);
  configurable(parts[4], hips);
  hinge(parts[5], parts[4]);
  configurable(parts[6], hips);
  hinge(parts[7], parts[6]);
  // The only joint from the body parts to a kinematic body; the rest of the rider follows through
  // the hips.
  auto* glue = hips->add<FixedJoint>();  // the 11th body is the seat effector
  glue->setConnectedBody(seat->component<Rigidbody>());
  return {rig, seat};
}

void BM_FourRagDollsOnKinematicRigs(benchmark::State& state) {
  // Installed before the runtime exists, so allocations made while the physics world is set up use
  // the same pair of functions as later ones.
  btAlignedAllocSetCustom(countedBulletAlloc, countedBulletFree);
  Runtime rt;
  // Matches the 0.02 s passed to each frame below; a different value would change how many physics
  // steps a frame runs.
  Time::setFixedDeltaTime(0.02f);
  auto* track = GameObject::create("track");
  // With the 400 x 1 x 12 box, the track spans x from -25 to 375 and its top lies at y = 0.
  track->transform()->setPosition({175, -0.5f, 0});
  track->add<BoxCollider>()->setSize({400, 1, 12});
  Rider riders[4];
  for (int i = 0; i < 4; ++i) riders[i] = makeRider({0, 0, -3.0f + 2.0f * float(i)});
  for (int i = 0; i < 50; ++i) rt.frame(0.02);  // settle
  float x = 0;
  int frame = 0;
  // Scene building and settling have already raised the counters, so only the difference from here
  // is reported.
  const uint64_t allocationsBefore = g_allocations.load();
  const uint64_t bulletAllocationsBefore = g_bulletAllocations.load();
  for (auto _ : state) {
    // 0.2 units per 0.02 s step is a speed of 10 units per second.
    x += 0.2f;
    ++frame;
    for (auto& r : riders) {
      // Reads z back so that each rider stays in its own lane: -3, -1, 1 or 3.
      r.rig->transform()->setPosition({x, 0, r.rig->transform()->position().z});
      r.seat->transform()->setLocalEulerAngles({0, 0, 20 * std::sin(float(frame) * 0.3f)});
    }
    rt.frame(0.02);  // exactly one physics step
  }
  // Whole frames, so this includes the runtime's own per-frame work as well as the physics.
  state.counters["allocs_per_frame"] =
      double(g_allocations.load() - allocationsBefore) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["bullet_allocs_per_frame"] =
      double(g_bulletAllocations.load() - bulletAllocationsBefore) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["bodies"] = stats().bodies;
  state.counters["joints"] = stats().joints;
}
BENCHMARK(BM_FourRagDollsOnKinematicRigs)->Unit(benchmark::kMicrosecond);

// A 2,000-triangle height field with uv sets 0 and 1.
void BM_RaycastMeshWithUv2(benchmark::State& state) {
  Runtime rt;
  const int n = 32;  // 32 x 32 quads: 2,048 triangles
  TriangleData d;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      d.positions.push_back({float(x), 0.2f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.5f), float(z)});
      d.uv.push_back({float(x) / n, float(z) / n});
      // The second uv set swaps the axes of the first, so its x follows z and differs from the
      // first set's x.
      d.uv2.push_back({float(z) / n, float(x) / n});
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // A row has n + 1 = 33 vertices. The quad at x 1, z 1 has i = 34 and gives triangles 34, 67,
      // 68 and 34, 68, 35.
      const uint32_t i = uint32_t(z * (n + 1) + x);
      // Clockwise seen from above.
      d.indices.insert(d.indices.end(), {i, i + uint32_t(n) + 1, i + uint32_t(n) + 2, i, i + uint32_t(n) + 2, i + 1});
    }
  auto* o = GameObject::create("terrain");
  o->add<MeshCollider>()->setTriangles(d);
  state.counters["triangles"] = double(d.triangleCount());
  // Done before timing so that bringing the new collider up to date is not charged to the first
  // ray.
  syncTransforms();
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits over 2^24 give a value from 0 up to but not including 1, which a float holds
    // exactly. The fixed seed repeats the same rays on every run.
    return float(seed >> 8) / float(1u << 24);
  };
  Vec3 origins[10000];
  for (auto& p : origins) p = {next() * n, 5, next() * n};
  double hits = 0;
  for (auto _ : state) {
    for (const Vec3& p : origins) {
      auto h = raycast(p, vec3::down, 20);
      if (h) hits += h->textureCoord2.x;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * 10000);
  // Rays per second, inverted to seconds per ray: 10,000 rays in 2.5 ms give 2.5e-7, or 250 ns.
  state.counters["ns_per_ray"] =
      benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RaycastMeshWithUv2)->Unit(benchmark::kMillisecond);

// Picking a tile under a dragged pointer over 10,000 static box tiles (100 x 100): one ray per
// frame. moved:0 nothing in the scene moves (only the pointer), moved:1 the camera (no collider)
// and the dragged tile move every frame, so the query first brings that one tile up to date.
void BM_RaycastStaticTiles(benchmark::State& state) {
  Runtime rt;
  const bool moved = state.range(0) != 0;
  const int side = 100;
  std::vector<Transform*> tiles;
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) {
      auto* tile = GameObject::create("tile");
      tile->transform()->setPosition({float(x), 0, float(z)});
      // Tiles sit one unit apart but are 0.95 wide, so a ray can fall through the 0.05 gap and
      // miss.
      tile->add<BoxCollider>()->setSize({0.95f, 0.2f, 0.95f});
      tiles.push_back(tile->transform());
    }
  Transform* camera = GameObject::create("camera")->transform();
  // Tiles are stored row by row, so index 50 * 100 + 50 = 5050 is the one at x 50, z 50.
  Transform* dragged = tiles[size_t(side * side / 2 + side / 2)];
  syncTransforms();
  int frame = 0;
  size_t hits = 0;
  for (auto _ : state) {
    ++frame;
    // 997 and 100 share no factor, so the pointer repeats a position only after 99,700 frames.
    const float u = float(frame % 997) / 997.0f;
    const Vec3 pointer{u * float(side - 1), 5, float(frame % side)};
    if (moved) {
      camera->setPosition({pointer.x, 20, pointer.z - 10});
      dragged->setPosition({float(side / 2) + u, 0.5f, float(side / 2)});
    }
    if (auto h = raycast(pointer, vec3::down, 20)) hits += size_t(h->collider != nullptr);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_RaycastStaticTiles)->ArgName("moved")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
