/*
 * Places colliders in a scene, fires rays, sphere casts and overlap checks at them, and compares
 * the answers with numbers worked out by hand. A Runtime has to exist before game objects are
 * created, and the queries are free functions that look at whatever that scene holds. No frame is
 * run here, so a move, a layer change or a switched-off collider must be picked up by the next
 * query itself. The last test measures what that pick-up costs by watching a counter of transform
 * reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"

using namespace engine;
using namespace engine::physics;

namespace {

// A 2 x 2 quad in the plane z = 0 facing -z (corners clockwise seen from there), uv0 covering
// the unit square and uv2 mapped into the right half of the paint texture.
TriangleData quad() {
  TriangleData d;
  d.positions = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  // The diagonal from (0, 0) to (2, 2) splits the quad: triangle 0 holds the points with y > x,
  // triangle 1 those with y < x. The expected indices below rest on this order.
  d.indices = {0, 1, 2, 0, 2, 3};
  d.uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // At a point (x, y), uv is (x / 2, y / 2) and uv2 is (0.5 + x / 4, y / 2). The two differ in u
  // except at x = 2, so mixing up the sets shows in a hit.
  d.uv2 = {{0.5f, 0}, {0.5f, 1}, {1, 1}, {1, 0}};
  return d;
}

// With the default size the faces lie half a unit from the centre: a box at z = 5 is met at z =
// 4.5 by a ray along +z.
GameObject* box(const char* name, Vec3 at, int layer, Vec3 size = Vec3(1)) {
  auto* o = GameObject::create(name);
  o->transform()->setPosition(at);
  o->setLayer(layer);
  o->add<BoxCollider>()->setSize(size);
  return o;
}

TEST(Raycast, MeshHitsReportTriangleAndInterpolatedUvSets) {
  Runtime rt;
  auto* q = GameObject::create("quad");
  // Moved and stretched: the hit maths must work in the mesh's own space.
  q->transform()->setPosition({10, 0, 5});
  q->transform()->setLocalScale({2, 1, 1});
  q->add<MeshCollider>()->setTriangles(quad());

  struct Case {
    Vec2 local;  // point on the quad in mesh units
    int triangle;
    Vec2 uv, uv2;
  };
  // First row worked through: (0.5, 1.5) has y > x, so triangle 0; uv is (0.5 / 2, 1.5 / 2) =
  // (0.25, 0.75), and uv2.x is 0.5 + 0.5 / 4 = 0.625. No point lies on the diagonal, where either
  // triangle would be a fair answer.
  const Case cases[] = {
      {{0.5f, 1.5f}, 0, {0.25f, 0.75f}, {0.625f, 0.75f}},
      {{1.5f, 0.5f}, 1, {0.75f, 0.25f}, {0.875f, 0.25f}},
      {{1.0f, 1.9f}, 0, {0.5f, 0.95f}, {0.75f, 0.95f}},
      {{1.9f, 0.1f}, 1, {0.95f, 0.05f}, {0.975f, 0.05f}},
  };
  for (const Case& c : cases) {
    // Applies the object's position and its x scale of 2 by hand, so local x = 1.5 is aimed at
    // world x = 13.
    const Vec3 world(10 + c.local.x * 2, c.local.y, 5);
    auto hit = raycast(world + Vec3(0, 0, -20), vec3::forward, 100);
    ASSERT_TRUE(hit) << c.local.x << "," << c.local.y;
    EXPECT_EQ(hit->triangleIndex, c.triangle);
    EXPECT_NEAR(hit->distance, 20, 1e-3);
    EXPECT_NEAR(hit->point.x, world.x, 1e-3);
    EXPECT_NEAR(hit->normal.z, -1, 1e-4);
    EXPECT_NEAR(hit->textureCoord.x, c.uv.x, 1e-4);
    EXPECT_NEAR(hit->textureCoord.y, c.uv.y, 1e-4);
    EXPECT_NEAR(hit->textureCoord2.x, c.uv2.x, 1e-4);
    EXPECT_NEAR(hit->textureCoord2.y, c.uv2.y, 1e-4);
    EXPECT_EQ(hit->gameObject(), q);
  }
  // The stretched quad covers world x 10 to 14, so x = 15 misses although y = 1 is within its
  // height.
  EXPECT_FALSE(raycast({15, 1, -20}, vec3::forward, 100));  // beside the quad
}

// Colliders on one render mesh share one copy of its triangles, in this scene and the next, at
// any scale; a ray still meets each at its own size, with the scaled surface's normal.
TEST(Raycast, CollidersOnOneMeshShareItsTrianglesAtAnyScale) {
  // A slope rising along x (y = x / 2) over x 0..2, z -1..1.
  auto mesh = std::make_shared<Mesh>("slope");
  mesh->setVertices({{0, 0, -1}, {0, 0, 1}, {2, 1, 1}, {2, 1, -1}});
  mesh->setTriangles({0, 1, 2, 0, 2, 3});
  // Held across both scenes, so the first copy stays alive and its address cannot be reused. That
  // makes the pointer comparisons below meaningful.
  std::shared_ptr<const TriangleData> first;
  for (int load = 0; load < 2; ++load) {
    Runtime rt;
    auto* plain = GameObject::create("plain");
    auto* tall = GameObject::create("tall");
    tall->transform()->setPosition({10, 0, 0});
    tall->transform()->setLocalScale({1, 3, 1});  // y = 1.5 x
    auto* a = plain->add<MeshCollider>();
    auto* b = tall->add<MeshCollider>();
    a->setSharedMesh(mesh);
    b->setSharedMesh(mesh);
    EXPECT_EQ(a->triangles(), b->triangles());
    if (load == 0) first = a->triangles();
    EXPECT_EQ(a->triangles(), first) << "a later scene reuses the copy";
    // Height at x = 1 is 1 / 2. The normal of y = x / 2 is (-1, 2, 0) / sqrt(5), hence the x
    // component checked here.
    auto low = raycast({1, 10, 0}, vec3::down, 100);
    ASSERT_TRUE(low);
    EXPECT_NEAR(low->point.y, 0.5f, 1e-4);
    EXPECT_NEAR(low->normal.x, -1 / std::sqrt(5.0f), 1e-4);
    // World x = 11 is local x = 1 on the tall object: local height 0.5 times the y scale of 3
    // gives 1.5.
    auto high = raycast({11, 10, 0}, vec3::down, 100);
    ASSERT_TRUE(high);
    EXPECT_EQ(high->gameObject(), tall);
    EXPECT_NEAR(high->point.y, 1.5f, 1e-4);
    // Normals do not scale like points. Stretching the plain slope's (-1, 2, 0) by 3 in y would
    // give (-1, 6, 0), while the true direction is (-1.5, 1, 0), as scaling by the inverse gives.
    const Vec3 n = glm::normalize(Vec3(-1.5f, 1, 0));  // the scaled slope's normal, facing the ray
    EXPECT_NEAR(high->normal.x, n.x, 1e-4);
    EXPECT_NEAR(high->normal.y, n.y, 1e-4);
  }
  // Edits the same Mesh object in place, now y = x. A cache keyed on the mesh alone would hand
  // back the old slope and put the hit at 0.5 instead of 1.
  mesh->setVertices({{0, 0, -1}, {0, 0, 1}, {2, 2, 1}, {2, 2, -1}});
  Runtime rt;
  auto* c = GameObject::create("edited")->add<MeshCollider>();
  c->setSharedMesh(mesh);
  EXPECT_NE(c->triangles(), first) << "an edited mesh is copied again";
  auto hit = raycast({1, 10, 0}, vec3::down, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, 1, 1e-4);
}

TEST(Raycast, MeshesAreTwoSidedUnlessBackfacesAreTurnedOff) {
  Runtime rt;
  auto* q = GameObject::create("quad");
  q->add<MeshCollider>()->setTriangles(quad());
  ASSERT_TRUE(settings().queriesHitBackfaces);

  // From behind: the same triangle and texture point as from the front, the normal towards the ray.
  auto front = raycast({0.5f, 1.5f, -5}, vec3::forward, 100);
  auto back = raycast({0.5f, 1.5f, 5}, vec3::back, 100);
  ASSERT_TRUE(front);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->distance, 5, 1e-3);
  EXPECT_NEAR(back->normal.z, 1, 1e-4);
  EXPECT_EQ(back->triangleIndex, front->triangleIndex);
  EXPECT_NEAR(back->textureCoord2.x, front->textureCoord2.x, 1e-4);
  EXPECT_NEAR(back->textureCoord2.y, front->textureCoord2.y, 1e-4);
  // The point lies inside triangle 0, off the shared edge, so the list holds one hit and not a
  // front and a back one.
  EXPECT_EQ(raycastAll(Ray{{0.5f, 1.5f, 5}, vec3::back}, 100).size(), 1u);

  // setSettings takes the whole struct, so start from the current values to leave the other
  // settings as they are.
  Settings s = settings();
  s.queriesHitBackfaces = false;
  setSettings(s);
  EXPECT_FALSE(raycast({0.5f, 1.5f, 5}, vec3::back, 100));
  EXPECT_TRUE(raycast({0.5f, 1.5f, -5}, vec3::forward, 100));
}

TEST(Raycast, BadMeshIndicesClearTheShapeInsteadOfReadingOutOfRange) {
  Runtime rt;
  auto* q = GameObject::create("quad");
  TriangleData d = quad();
  // The mesh has four vertices, so 99 is out of range. Triangle 0 is still intact and the ray at
  // (1, 1) runs along its edge, so the miss shows that the whole shape was refused, not just the
  // bad triangle.
  d.indices.back() = 99;
  EXPECT_FALSE(q->add<MeshCollider>()->setTriangles(d));
  EXPECT_FALSE(raycast({1, 1, -5}, vec3::forward, 100));
}

TEST(Raycast, LayerMasksIncludeAndExclude) {
  Runtime rt;
  box("near", {0, 0, 5}, 0);
  box("middle", {0, 0, 10}, 8);
  box("far", {0, 0, 15}, 31);
  GameObject* trigger = box("trigger", {0, 0, 2}, 0);
  trigger->component<BoxCollider>()->setIsTrigger(true);

  struct Case {
    uint32_t mask;
    QueryTriggerInteraction triggers;
    const char* expected;  // nullptr: no hit
  };
  // Along the ray the order is trigger, near, middle, far. A row expects the first of these that
  // passes both its mask and its trigger rule; the second row also shows that triggers count under
  // the default global setting.
  const Case cases[] = {
      {kAllLayers, QueryTriggerInteraction::Ignore, "near"},
      {kAllLayers, QueryTriggerInteraction::UseGlobal, "trigger"},
      {1u << 8, QueryTriggerInteraction::UseGlobal, "middle"},
      {(1u << 8) | (1u << 31), QueryTriggerInteraction::UseGlobal, "middle"},
      {1u << 31, QueryTriggerInteraction::UseGlobal, "far"},
      {1u << 9, QueryTriggerInteraction::UseGlobal, nullptr},
      {0, QueryTriggerInteraction::Collide, nullptr},
  };
  for (const Case& c : cases) {
    auto hit = raycast({0, 0, -5}, vec3::forward, 100, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit) << c.mask;
      continue;
    }
    ASSERT_TRUE(hit) << c.mask;
    EXPECT_EQ(hit->gameObject()->name(), c.expected) << c.mask;
  }
  EXPECT_TRUE(maskHasLayer(1u << 31, -1));  // wrapped, never a negative shift

  auto all = raycastAll(Ray{{0, 0, -5}, vec3::forward}, 100, kAllLayers, QueryTriggerInteraction::Ignore);
  ASSERT_EQ(all.size(), 3u);
  // Hits come back sorted by distance, nearest first.
  EXPECT_EQ(all[0].gameObject()->name(), "near");
  EXPECT_EQ(all[2].gameObject()->name(), "far");
  // A length of 14 from z = -5 ends at z = 9: past the faces at 1.5 and 4.5, short of the middle
  // box's face at 9.5.
  EXPECT_EQ(raycastAll(Ray{{0, 0, -5}, vec3::forward}, 14).size(), 2u);  // trigger, near
}

TEST(Raycast, DegenerateInputHitsNothing) {
  Runtime rt;
  box("b", {0, 0, 5}, 0);
  EXPECT_FALSE(raycast({0, 0, 0}, Vec3(0), 100));
  EXPECT_FALSE(raycast({0, 0, 0}, vec3::forward, 0));
  // The box's face is at z = 4.5, just beyond this ray's end.
  EXPECT_FALSE(raycast({0, 0, 0}, vec3::forward, 4.4f));
  EXPECT_TRUE(raycast({0, 0, 0}, vec3::forward * 7.0f));  // unnormalised, unlimited
}

TEST(Overlap, SphereFindsCollidersOnTheMaskAndCheckSphereCanSkipTriggers) {
  Runtime rt;
  // Centre at -0.5 and height 1 put the top of the ground at y = 0.
  box("ground", {0, -0.5f, 0}, 4, {10, 1, 10});
  GameObject* water = box("water", {3, 0, 0}, 4);
  water->component<BoxCollider>()->setIsTrigger(true);
  box("other", {-3, 0, 0}, 6);

  // The sphere reaches down to y = -0.1, just into the ground, and sideways to x = 0.3, well short
  // of the water at 2.5.
  auto found = overlapSphere({0, 0.2f, 0}, 0.3f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gameObject()->name(), "ground");
  // Radius 4 touches the three boxes; layer 4 keeps ground and water, and ignoring triggers then
  // drops the water.
  EXPECT_EQ(overlapSphere({0, 0, 0}, 4, 1u << 4).size(), 2u);
  EXPECT_EQ(overlapSphere({0, 0, 0}, 4, 1u << 4, QueryTriggerInteraction::Ignore).size(), 1u);
  EXPECT_FALSE(checkSphere({3, 0.8f, 0}, 0.2f, kAllLayers, QueryTriggerInteraction::Ignore));
  // This sphere spans y 0.2 to 0.6, above the ground and inside the water, so what it finds is the
  // trigger.
  EXPECT_TRUE(checkSphere({3, 0.4f, 0}, 0.2f, kAllLayers, QueryTriggerInteraction::Collide));
  EXPECT_FALSE(checkSphere({0, 3, 0}, 1));
}

TEST(Overlap, StaticColliderFollowsItsTransformAndLeavesWhenDisabled) {
  Runtime rt;
  GameObject* b = box("b", {0, 0, 5}, 0);
  // Moved after the collider was made and with no frame in between; the face is now at 8 - 0.5 =
  // 7.5.
  b->transform()->setPosition({0, 0, 8});
  auto hit = raycast({0, 0, 0}, vec3::forward, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 7.5f, 1e-4);
  b->component<BoxCollider>()->setEnabled(false);
  EXPECT_FALSE(raycast({0, 0, 0}, vec3::forward, 100));
  b->component<BoxCollider>()->setEnabled(true);
  b->setActive(false);
  EXPECT_FALSE(raycast({0, 0, 0}, vec3::forward, 100));
  b->setActive(true);
  EXPECT_TRUE(raycast({0, 0, 0}, vec3::forward, 100));
}

TEST(SphereCast, StopsAtTheFirstSurface) {
  Runtime rt;
  box("wall", {0, 0, 5}, 0, {4, 4, 1});
  auto hit = sphereCast({0, 0, 0}, 0.5f, vec3::forward, 20);
  ASSERT_TRUE(hit);
  // The distance is how far the sphere's centre travels: the wall's face at 4.5 less the radius
  // 0.5. The reported point is on the face itself.
  EXPECT_NEAR(hit->distance, 4.0f, 0.05f);
  EXPECT_NEAR(hit->point.z, 4.5f, 0.05f);
}

TEST(Raycast, PrimitivesAreHitOnTheirExactSurfaceWhereverTheyStand) {
  Runtime rt;
  // Turned a quarter about y and moved, so each case checks the shape's own frame too.
  auto* o = GameObject::create("shape");
  o->transform()->setPosition({2, 1, 3});
  o->transform()->setEulerAngles({0, 90, 0});
  struct Case {
    const char* what;
    Vec3 from, dir;
    bool hits;
    float distance;
    Vec3 normal;
  };
  auto* sphere = o->add<SphereCollider>();
  sphere->setRadius(0.5f);
  // The sphere's near side is at z = 3 - 0.5 = 2.5, 7.5 from z = -5. "From above" uses a direction
  // of length 2 yet expects 7.5, so distances are in world units. A ray that starts inside a shape
  // does not hit it.
  const Case sphereCases[] = {
      {"head on", {2, 1, -5}, {0, 0, 1}, true, 7.5f, {0, 0, -1}},
      {"from above", {2, 9, 3}, {0, -2, 0}, true, 7.5f, {0, 1, 0}},
      {"grazing past", {2.6f, 1, -5}, {0, 0, 1}, false, 0, {}},
      {"pointing away", {2, 1, -5}, {0, 0, -1}, false, 0, {}},
      {"from inside", {2, 1, 3}, {1, 0, 0}, false, 0, {}},
  };
  auto run = [](const Case* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const Case& c = cases[i];
      auto hit = raycast(c.from, c.dir, 100);
      // An ASSERT inside a lambda leaves the lambda only: the rest of this shape's cases are
      // skipped, and the test goes on to the next shape.
      ASSERT_EQ(bool(hit), c.hits) << c.what;
      if (!hit) continue;
      EXPECT_NEAR(hit->distance, c.distance, 1e-4) << c.what;
      EXPECT_NEAR(glm::length(hit->normal - c.normal), 0, 1e-4) << c.what;
    }
  };
  run(sphereCases, std::size(sphereCases));
  // The shapes share one object, so the finished one is switched off or it would answer the next
  // shape's rays.
  sphere->setEnabled(false);

  // Local x (direction 0) is world -z after the turn: the capsule lies along z, 3 long.
  auto* capsule = o->add<CapsuleCollider>();
  capsule->setRadius(0.5f);
  capsule->setHeight(3);
  capsule->setDirection(0);
  // The height includes the caps, so the capsule spans z 1.5 to 4.5 with cap centres at 2 and 4.
  // Off the axis by 0.3, the cap surface is at 4 + sqrt(0.25 - 0.09) = 4.4, with normal (0, 0.3,
  // 0.4) / 0.5.
  const Case capsuleCases[] = {
      {"side of the body", {-5, 1, 3.5f}, {1, 0, 0}, true, 6.5f, {-1, 0, 0}},
      {"end cap, along the axis", {2, 1, -5}, {0, 0, 1}, true, 6.5f, {0, 0, -1}},
      {"end cap, off the axis", {2, 1.3f, 10}, {0, 0, -1}, true, 10 - 4.4f, {0, 0.6f, 0.8f}},
      {"past the end", {-5, 1, 5.1f}, {1, 0, 0}, false, 0, {}},
      {"from inside", {2, 1, 4}, {1, 0, 0}, false, 0, {}},
  };
  run(capsuleCases, std::size(capsuleCases));
  capsule->setEnabled(false);

  auto* b = o->add<BoxCollider>();
  b->setSize({1, 2, 4});  // after the turn: 4 along x, 2 along y, 1 along z
  b->setCenter({0, 0.5f, 0});
  // The box spans x 0 to 4, y 0.5 to 2.5 and z 2.5 to 3.5. The slanted ray needs 3.5 in z at 4 per
  // step, so 0.875 steps of length sqrt(17), and meets the face at y = 1.875.
  const Case boxCases[] = {
      {"x face", {-5, 1.2f, 3}, {1, 0, 0}, true, 5, {-1, 0, 0}},
      {"top face", {3.5f, 9, 3.2f}, {0, -1, 0}, true, 6.5f, {0, 1, 0}},
      {"z face, slanted", {2, 1, -1}, {0, 1, 4}, true, std::sqrt(17.0f) * 0.875f, {0, 0, -1}},
      {"beside", {-5, 1, 3.6f}, {1, 0, 0}, false, 0, {}},
      {"from inside", {2, 1, 3}, {0, 1, 0}, false, 0, {}},
  };
  run(boxCases, std::size(boxCases));
}

TEST(Sync, AQueryReadsOnlyTheCollidersWhoseTransformsChanged) {
  Runtime rt;
  // A row of 100 boxes, two of them under an empty parent that carries them.
  auto* carrier = GameObject::create("carrier");
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 100; ++i) boxes.push_back(box("b", {float(i) * 2, 0, 0}, 0));
  boxes[10]->transform()->setParent(carrier->transform());
  boxes[11]->transform()->setParent(carrier->transform());
  auto reads = [] { return stats().posesRead; };
  // Takes in the new boxes first, so that the baseline below does not include their initial reads.
  syncTransforms();
  const uint64_t start = reads();
  ASSERT_TRUE(raycast({40, 5, 0}, vec3::down, 10));
  EXPECT_EQ(reads(), start) << "nothing moved, nothing read";

  // One box moved: the next query sees it where it is now, and reads it alone.
  boxes[20]->transform()->setPosition({40, 3, 0});
  auto hit = raycast({40, 5, 0}, vec3::down, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject(), boxes[20]);
  EXPECT_NEAR(hit->distance, 1.5f, 1e-4);
  EXPECT_EQ(reads(), start + 1);

  // Moving the parent moves both children; a camera-like object without a collider costs nothing.
  GameObject::create("camera")->transform()->setPosition({0, 9, 9});
  carrier->transform()->setPosition({0, 0, 4});
  // Box 10 has left x = 20, z = 0 with its parent, and box 11 is found at z = 4. The two children
  // add two reads to the earlier one, hence start + 3.
  EXPECT_FALSE(raycast({20, 5, 0}, vec3::down, 10));
  hit = raycast({22, 5, 4}, vec3::down, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider->gameObject(), boxes[11]);
  EXPECT_EQ(reads(), start + 3);

  // A layer change is seen without a move.
  boxes[30]->setLayer(5);
  EXPECT_FALSE(raycast({60, 5, 0}, vec3::down, 10, ~(1u << 5)));
  EXPECT_TRUE(raycast({60, 5, 0}, vec3::down, 10, 1u << 5));

  // A box put under a moving body joins that body's shape.
  auto* cart = GameObject::create("cart");
  cart->transform()->setPosition({80, 0, 10});
  cart->add<Rigidbody>()->setIsKinematic(true);
  syncTransforms();
  boxes[40]->transform()->setParent(cart->transform());
  // The box keeps its world place when parented, 10 behind the cart in z. Moving the cart to z =
  // 20 therefore carries it to z = 10, where the ray looks.
  cart->transform()->setPosition({80, 0, 20});
  hit = raycast({80, 5, 10}, vec3::down, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->rigidbody, cart->component<Rigidbody>());
}

}  // namespace
