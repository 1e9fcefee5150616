/*
 * Steps small scenes at a fixed 60 frames a second and checks which targets the radar reports,
 * when it hands one to its listener and what becomes of its running catch counter. An arena holds
 * a turret at the origin with the radar hanging under it; tests place persons around it, advance
 * frames and read the tallies kept by the stub target and listener. Positions are chosen on either
 * side of a radius of 2 and a full angle of 70 degrees, the values pinned by the mesh test.
 * Timings are chosen around a catch time of 0.35 s.
 */
#include "toolkit/behaviours/sector_radar/sector_radar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"

using namespace engine;
using namespace engine::physics;

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kPersonLayer = 3;

// Separates "seen" (scans) from "outside the sector" (outs). A person hidden by a wall raises
// neither, so both tallies are needed to tell the three situations apart.
struct Person : Component, ISectorRadarTarget {
  int scans = 0, outs = 0;
  void OnRadarScan() override { ++scans; }
  void OutRadarScan() override { ++outs; }
};

// Records each person handed over, including those it refuses; answer is what the radar gets back
// and decides whether the catch counts.
struct Turret : Component, ISectorRadarListener {
  bool answer = true;
  std::vector<Transform*> caught;
  bool CatchPerson(Transform* person) override {
    caught.push_back(person);
    return answer;
  }
};

struct Arena {
  // Declared first, so the runtime exists before the constructor creates objects in it.
  Runtime rt;
  Turret* turret = nullptr;
  SectorRadar* radar = nullptr;
  Arena() {
    auto* t = GameObject::create("turret");
    t->setLayer(kPersonLayer);  // in the mask, but the radar ignores its carrier
    t->add<CapsuleCollider>()->setCenter({0, 1, 0});
    turret = t->add<Turret>();
    radar = GameObject::create("radar", t->transform())->add<SectorRadar>();
    radar->layerMask = 1u << kPersonLayer;
  }
  Person* person(Vec3 at) {
    auto* o = GameObject::create("person");
    o->setLayer(kPersonLayer);
    o->transform()->setPosition(at);
    o->add<CapsuleCollider>()->setCenter({0, 1, 0});
    return o->add<Person>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.frame(kFrame);
  }
};

// Point on the ground at an angle from +z, positive towards +x: 30 degrees at 1.5 gives about
// (0.75, 0, 1.30).
Vec3 offForward(float degrees, float distance) {
  return {distance * std::sin(degrees * kDeg2Rad), 0, distance * std::cos(degrees * kDeg2Rad)};
}

TEST(SectorRadar, DrawsItsSectorUnderANamedChild) {
  Arena a;
  a.frames(1);
  Transform* area = a.radar->transform()->find("AttackArea");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->localPosition(), Vec3(0, 0.001f, 0));
  const auto& mesh = area->gameObject()->component<MeshFilter>()->sharedMesh();
  EXPECT_EQ(mesh->name, "Sector-a70-r2");
  // One centre vertex plus 101 points on the arc; the 100 triangles between neighbouring points
  // need 300 indices. Arc points start at index 1, which puts the middle one at 51.
  ASSERT_EQ(mesh->vertexCount(), 102u);
  EXPECT_EQ(mesh->triangles().size(), 300u);
  EXPECT_NEAR(mesh->vertices()[51].z, 2, 1e-4f);                            // the middle of the arc
  EXPECT_NEAR(mesh->vertices()[1].x, -2 * std::sin(35 * kDeg2Rad), 1e-4f);  // its first edge
  // The carrier sits in the pass list from the start, which is why a turret on the scanned layer
  // is not caught. Later tests count this entry too.
  ASSERT_EQ(a.radar->passTargets.size(), 1u);
  EXPECT_EQ(a.radar->passTargets[0].get(), a.turret->transform());
}

TEST(SectorRadar, CatchesATargetSeenForCatchTimeAsTheListenerAndAutoPassSay) {
  struct Case {
    const char* what;
    bool answer, autoPass;
    size_t catches;  // in 60 frames
    bool passed;
  };
  const Case cases[] = {
      {"a counted catch with autoPass is ignored from then on", true, true, 1, true},
      {"a refused catch stays a target and counts again from 0", false, true, 2, false},
      {"without autoPass a counted catch stays a target", true, false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arena a;
    a.turret->answer = c.answer;
    a.radar->autoPass = c.autoPass;
    Person* p = a.person({0, 0, 1.9f});
    a.frames(20);
    EXPECT_TRUE(a.turret->caught.empty());  // 20 frames: a third of a second, short of 0.35
    // 22 frames are 0.367 s, just past the catch time. A target that stays is due again about 21
    // frames later, and a third catch would need more than 60 frames, hence 2 in the table.
    a.frames(2);
    ASSERT_EQ(a.turret->caught.size(), 1u);
    EXPECT_EQ(a.turret->caught[0], p->transform());
    const int scansAtCatch = p->scans;
    a.frames(38);
    EXPECT_EQ(a.turret->caught.size(), c.catches);
    // A passed target gets no more scans, while one that remains a target keeps being scanned
    // after the catch.
    EXPECT_EQ(p->scans > scansAtCatch, !c.passed);
    EXPECT_EQ(a.radar->passTargets.size(), c.passed ? 2u : 1u);
    EXPECT_EQ(p->outs, 0);
  }
}

// What a first program does: a radar added as it is, a target on the default layer.
TEST(SectorRadar, ANewRadarSeesEveryLayer) {
  Runtime rt;
  auto* turret = GameObject::create("turret");
  auto* listener = turret->add<Turret>();
  GameObject::create("radar", turret->transform())->add<SectorRadar>();
  auto* person = GameObject::create("person");
  person->transform()->setPosition({0, 0, 1.5f});
  person->add<CapsuleCollider>()->setCenter({0, 1, 0});
  auto* seen = person->add<Person>();
  for (int i = 0; i < 30; ++i) rt.frame(kFrame);
  EXPECT_GT(seen->scans, 0);
  ASSERT_EQ(listener->caught.size(), 1u);
  EXPECT_EQ(listener->caught[0], person->transform());
}

TEST(SectorRadar, TargetsOutsideTheSectorResetTheOneCounter) {
  struct Case {
    const char* what;
    Vec3 at;
    bool seen;
  };
  const Case cases[] = {
      {"at 30 degrees, inside 70", offForward(30, 1.5f), true},
      {"at 40 degrees, outside 70", offForward(40, 1.5f), false},
      {"behind", {0, 0, -1}, false},
      {"beyond the radius, inside the search", {0, 0, 2.1f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arena a;
    Person* p = a.person(c.at);
    a.frames(1);
    // Set by hand to a value that tells the outcomes apart after one frame: a sighting adds a
    // frame time and gives about 0.117, a target outside the sector drops it to 0.
    a.radar->catchingTime = 0.1f;
    a.frames(1);
    EXPECT_EQ(p->scans, c.seen ? 2 : 0);
    // The out call comes on both frames, not just on the first one spent outside.
    EXPECT_EQ(p->outs, c.seen ? 0 : 2);
    EXPECT_NEAR(a.radar->catchingTime, c.seen ? 0.1f + float(kFrame) : 0, 1e-5f);
  }
}

TEST(SectorRadar, TwoSeenTargetsShareTheCounterSoTheFirstCatchComesSooner) {
  Arena a;
  a.person(offForward(-10, 1.5f));
  a.person(offForward(10, 1.5f));
  // Each person adds its own frame time, so 11 frames count 22/60 = 0.367 s; one person alone
  // would have reached only 0.183.
  a.frames(11);  // 22 frame times counted
  EXPECT_EQ(a.turret->caught.size(), 1u);
}

TEST(SectorRadar, AWallHidesATargetWithoutTouchingTheCounter) {
  Arena a;
  Person* p = a.person({0, 0, 1.9f});
  auto* wall = GameObject::create("wall");
  wall->transform()->setPosition({0, 0.5f, 1});
  // The wall stays on the default layer, outside the radar's mask, and still blocks the view.
  wall->add<BoxCollider>()->setSize({2, 2, 0.1f});
  a.frames(1);
  // Counting on for 30 frames would pass 0.35 and catch, and a reset would leave 0, so an
  // unchanged 0.2 rules out both.
  a.radar->catchingTime = 0.2f;
  a.frames(30);
  EXPECT_EQ(p->scans, 0);
  EXPECT_EQ(p->outs, 0);
  EXPECT_EQ(a.radar->catchingTime, 0.2f);
  EXPECT_TRUE(a.turret->caught.empty());
}

TEST(SectorRadar, ListedTargetsAndATriggerWithoutAListener) {
  Arena a;
  Person* listed = a.person({0, 0, 1.9f});
  a.radar->passTargets.emplace_back(listed->transform());
  a.frames(30);
  EXPECT_EQ(listed->scans, 0);
  EXPECT_TRUE(a.turret->caught.empty());
  // A trigger holder without a listener: the catch resets the counter and goes nowhere.
  a.radar->passTargets.pop_back();
  a.radar->trigger = GameObject::create("empty")->transform();
  // Long enough for one catch from 0. Without the reset the counter would stand near 0.367, far
  // above the limit checked below.
  a.frames(22);
  EXPECT_TRUE(a.turret->caught.empty());
  EXPECT_LT(a.radar->catchingTime, 0.05f);
}

}  // namespace
