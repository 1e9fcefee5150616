#include "engine/nav/nav.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/jobs/jobs.h"

using namespace engine;

namespace {

// A 20 x 20 m floor with a 4 x 3 x 4 m box in the middle and a 3 m high box tower at (7, 7);
// nothing can climb either.
struct Layout {
  Runtime rt;
  Layout() {
    auto* floor = GameObject::create("floor")->ensure<NavMeshSource>();
    floor->setPlane({20, 20});
    auto* box = GameObject::create("box");
    box->transform()->setPosition({0, 1.5f, 0});
    box->ensure<NavMeshSource>()->setBox({4, 3, 4});
    auto* tower = GameObject::create("tower");
    tower->transform()->setPosition({7, 1.5f, 7});
    tower->ensure<NavMeshSource>()->setBox({3, 3, 3});
    EXPECT_TRUE(NavMesh::bake());
  }
};

TEST(NavMesh, APointInsideABoxSnapsToTheBoxEdge) {
  Layout l;
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::samplePosition({0.3f, 0, 1.2f}, hit, 3, 1));
  // The box's side at z = 2 plus the agent radius (rounded up to cells: 0.6), within a cell.
  EXPECT_NEAR(hit.position.z, 2.6f, 0.25f);
  EXPECT_NEAR(hit.position.x, 0.3f, 0.3f);
  EXPECT_NEAR(hit.position.y, 0, 0.2f);
  EXPECT_NEAR(hit.distance, glm::distance(hit.position, Vec3(0.3f, 0, 1.2f)), 1e-4f);
  EXPECT_EQ(hit.mask, 1);
  // Out of reach, or on no area of the mask: no hit.
  EXPECT_FALSE(NavMesh::samplePosition({0.3f, 0, 1.2f}, hit, 1.0f, 1));
  EXPECT_FALSE(hit.hit);
  EXPECT_FALSE(NavMesh::samplePosition({-5, 0, -5}, hit, 1, 2));
  EXPECT_TRUE(NavMesh::samplePosition({-5, 0, -5}, hit, 1, kAllAreas));
}

TEST(NavMesh, PathsGoAroundObstaclesAndAnUnreachablePointGivesNoPath) {
  Layout l;
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::calculatePath({-6, 0, 0}, {6, 0, 0}, 1, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Complete);
  ASSERT_GE(path.corners.size(), 3u) << "the straight line runs through the box";
  EXPECT_NEAR(path.corners.front().x, -6, 0.2f);
  EXPECT_NEAR(path.corners.back().x, 6, 0.2f);
  EXPECT_GT(path.length(), 12.5f);
  // Off the mesh altogether: no path at all.
  EXPECT_FALSE(NavMesh::calculatePath({-6, 0, 0}, {50, 0, 50}, 1, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Invalid);
  EXPECT_TRUE(path.corners.empty());
  // On the tower's top, which no slope reaches: only a partial path that stops short.
  ASSERT_TRUE(NavMesh::calculatePath({-6, 0, 0}, {7, 3, 7}, 1, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::Partial);
  EXPECT_GT(glm::distance(path.corners.back(), Vec3(7, 3, 7)), 1.0f);
}

TEST(NavMesh, TriangulationAndRandomPointsCoverTheSurface) {
  Layout l;
  NavMeshTriangulation tri = NavMesh::calculateTriangulation();
  ASSERT_GT(tri.indices.size(), 6u);
  EXPECT_EQ(tri.indices.size() % 3, 0u);
  EXPECT_EQ(tri.areas.size(), tri.indices.size() / 3);
  for (int i : tri.indices) ASSERT_LT(static_cast<size_t>(i), tri.vertices.size());
  float area = 0;
  for (size_t t = 0; t < tri.indices.size(); t += 3) {
    Vec3 a = tri.vertices[tri.indices[t]], b = tri.vertices[tri.indices[t + 1]], c = tri.vertices[tri.indices[t + 2]];
    area += 0.5f * glm::length(glm::cross(b - a, c - a));
  }
  // The floor less the agent radius (0.6 m in cells) at its border, less the two boxes grown by
  // the radius, plus their tops less the radius and a ledge cell.
  EXPECT_NEAR(area, 18.8f * 18.8f - 5.2f * 5.2f - 4.2f * 4.2f + 2.4f * 2.4f + 1.4f * 1.4f, 25);
  const NavMeshData* d = NavMesh::data();
  d->setRandomSeed(3);
  std::vector<Vec3> first;
  for (int i = 0; i < 50; ++i) {
    Vec3 p;
    ASSERT_TRUE(NavMesh::randomPoint(p));
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::samplePosition(p, hit, 0.1f, kAllAreas)) << "a random point lies on the surface";
    EXPECT_FALSE(std::abs(p.x) < 2.2f && std::abs(p.z) < 2.2f && p.y < 2.5f) << "never inside the box";
    first.push_back(p);
  }
  d->setRandomSeed(3);
  Vec3 again;
  NavMesh::randomPoint(again);
  EXPECT_EQ(again, first[0]) << "the same seed gives the same points";
}

TEST(NavMesh, RandomPointsAreAreaWeightedAndPinnedForASeed) {
  Layout l;
  const NavMeshData* d = NavMesh::data();
  d->setRandomSeed(3);
  // The first points of seed 3 (a change of these is a change of every seeded spawn).
  const Vec3 pinned[] = {{-3.660663f, 0.2f, -1.079483f}, {4.678679f, 0.2f, -4.188838f}, {4.837101f, 0.2f, 2.128375f}};
  for (const Vec3& want : pinned) {
    Vec3 p;
    ASSERT_TRUE(NavMesh::randomPoint(p));
    EXPECT_NEAR(glm::distance(p, want), 0, 1e-4f) << p.x << ", " << p.y << ", " << p.z;
  }
  // The two box tops are about 2.4% of the surface; a draw by polygon instead of by area would
  // land there far more often.
  int onTop = 0;
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    Vec3 p;
    ASSERT_TRUE(NavMesh::randomPoint(p));
    if (p.y > 1) ++onTop;
  }
  EXPECT_GT(onTop, n * 12 / 1000);
  EXPECT_LT(onTop, n * 40 / 1000);
}

// A 40 x 40 m ground of 1 m quads with 14 seeded boxes (one of them solid), baked whole and in
// tiles of 48 cells (9.6 m: 5 x 5 tiles, every box near some tile edge).
struct Boxes {
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  std::vector<NavSolidBox> solids;
  std::vector<Vec3> footprints;  // x0, z0, then x1, z1
  Boxes() {
    const int n = 40;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) vertices.push_back({float(i - 20), 0, float(j - 20)});
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(seed >> 8) / 16777216.0f;
    };
    for (int k = 0; k < 14; ++k) {
      const float cx = -17 + 34 * next(), cz = -17 + 34 * next(), w = 1 + 3 * next(), d = 1 + 3 * next();
      const int base = int(vertices.size());
      for (float y : {0.0f, 2.0f})
        vertices.insert(vertices.end(), {{cx - w / 2, y, cz - d / 2},
                                         {cx + w / 2, y, cz - d / 2},
                                         {cx + w / 2, y, cz + d / 2},
                                         {cx - w / 2, y, cz + d / 2}});
      const int quads[5][4] = {{4, 7, 6, 5}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
      for (const auto& q : quads)
        indices.insert(indices.end(), {base + q[0], base + q[1], base + q[2], base + q[0], base + q[2], base + q[3]});
      if (k == 0) solids.push_back({glm::translate(Mat4(1), Vec3(cx, 1, cz)), Vec3(w / 2, 1, d / 2)});
      footprints.push_back({cx - w / 2, 0, cz - d / 2});
      footprints.push_back({cx + w / 2, 0, cz + d / 2});
    }
  }
  NavMeshData bake(int tileSize) const {
    NavBuildSettings s;
    s.agentRadius = 0.6f;
    s.tileSize = tileSize;
    NavMeshData m;
    EXPECT_TRUE(m.build(vertices, indices, {}, s, solids)) << m.error();
    return m;
  }
  bool clear(float x, float z) const {
    for (size_t k = 0; k < footprints.size(); k += 2)
      if (x > footprints[k].x - 1.5f && x < footprints[k + 1].x + 1.5f && z > footprints[k].z - 1.5f &&
          z < footprints[k + 1].z + 1.5f)
        return false;
    return true;
  }
};

// Tiles cut polygons at their edges, so the polygons differ; the surface and the ways across it
// do not: nearest points agree within 0.25 m (about a cell); path lengths agree in sum within
// 1%, and nine in ten within 3% + 0.3 m each (the search runs over polygon edge midpoints, so
// where a tile edge moves them a few paths pass a box on its other side).
TEST(NavMesh, ATiledBakeGivesThePathsAndNearestPointsOfABakeInOnePiece) {
  const Boxes scene;
  const NavMeshData whole = scene.bake(0), tiled = scene.bake(48);
  ASSERT_GT(tiled.polygonCount(), whole.polygonCount()) << "the tiles cut polygons";
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / 16777216.0f;
  };
  int found = 0;
  float worstPoint = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 q(-20 + 40 * next(), 0, -20 + 40 * next());
    Vec3 a, b;
    const bool inWhole = whole.nearestPoint(q, {2, 1, 2}, a), inTiled = tiled.nearestPoint(q, {2, 1, 2}, b);
    ASSERT_EQ(inWhole, inTiled) << q.x << ", " << q.z;
    if (!inWhole) continue;
    ++found;
    worstPoint = std::max(worstPoint, glm::distance(a, b));
  }
  EXPECT_GT(found, 380);
  EXPECT_LE(worstPoint, 0.25f);
  const int paths = 200;
  int close = 0;
  double sumWhole = 0, sumTiled = 0;
  for (int done = 0; done < paths;) {
    const Vec3 from(-18 + 36 * next(), 0, -18 + 36 * next()), to(-18 + 36 * next(), 0, -18 + 36 * next());
    if (!scene.clear(from.x, from.z) || !scene.clear(to.x, to.z)) continue;
    ++done;
    NavMeshPath a, b;
    ASSERT_TRUE(whole.calculatePath(from, to, a));
    ASSERT_TRUE(tiled.calculatePath(from, to, b));
    ASSERT_EQ(a.status, b.status);
    sumWhole += a.length();
    sumTiled += b.length();
    if (std::abs(a.length() - b.length()) <= 0.03f * a.length() + 0.3f) ++close;
  }
  EXPECT_NEAR(sumTiled / sumWhole, 1.0, 0.01);
  EXPECT_GE(close, paths * 9 / 10);
}

// Which thread bakes a tile does not change it.
TEST(NavMesh, TheTilesBakeTheSameOnAnyNumberOfWorkers) {
  const Boxes scene;
  const int saved = JobSystem::workerCount();
  JobSystem::setWorkerCount(0);
  const NavMeshTriangulation alone = scene.bake(48).triangulation();
  JobSystem::setWorkerCount(3);
  const NavMeshTriangulation shared = scene.bake(48).triangulation();
  JobSystem::setWorkerCount(saved);
  EXPECT_EQ(alone.vertices, shared.vertices);
  EXPECT_EQ(alone.indices, shared.indices);
}

TEST(NavMesh, ASceneWithoutAMeshAnswersEveryQueryEmpty) {
  Runtime rt;
  EXPECT_FALSE(NavMesh::exists());
  NavMeshHit hit;
  hit.hit = true;
  EXPECT_FALSE(NavMesh::samplePosition({0, 0, 0}, hit, 10, kAllAreas));
  EXPECT_FALSE(hit.hit);
  NavMeshPath path;
  path.corners.push_back({1, 2, 3});
  EXPECT_FALSE(NavMesh::calculatePath({0, 0, 0}, {1, 0, 1}, kAllAreas, path));
  EXPECT_TRUE(path.corners.empty());
  EXPECT_TRUE(NavMesh::calculateTriangulation().indices.empty());
  Vec3 p(5);
  EXPECT_FALSE(NavMesh::randomPoint(p));
  auto* agent = GameObject::create("agent")->ensure<NavMeshAgent>();
  EXPECT_FALSE(agent->isOnNavMesh());
  EXPECT_FALSE(agent->setDestination({1, 0, 1}));
  // A bake with nothing to bake fails and leaves no mesh.
  EXPECT_FALSE(NavMesh::bake());
  EXPECT_FALSE(NavMesh::exists());
  NavMeshData bad;
  std::vector<Vec3> v{{0, 0, 0}, {1, 0, 0}};
  std::vector<int> idx{0, 1, 2};
  EXPECT_FALSE(bad.build(v, idx, {}, {}));
  EXPECT_NE(bad.error().find("out of range"), std::string::npos);
}

TEST(NavMeshAgent, WalksAroundTheBoxAndStopsAtTheDestination) {
  Layout l;
  auto* go = GameObject::create("agent");
  go->transform()->setPosition({-6, 0, 0.2f});
  auto* agent = go->ensure<NavMeshAgent>();
  agent->speed = 4;
  agent->stoppingDistance = 0.2f;
  ASSERT_TRUE(agent->isOnNavMesh());
  ASSERT_TRUE(agent->setDestination({6, 0, 0}));
  EXPECT_TRUE(agent->hasPath());
  float maxSpeed = 0;
  for (int f = 0; f < 60 * 10 && agent->hasPath(); ++f) {
    l.rt.frame(1.0 / 60);
    maxSpeed = std::max(maxSpeed, glm::length(agent->velocity()));
    Vec3 p = go->transform()->position();
    ASSERT_FALSE(std::abs(p.x) < 1.9f && std::abs(p.z) < 1.9f) << "walked into the box at frame " << f;
  }
  EXPECT_FALSE(agent->hasPath()) << "arrived";
  EXPECT_LT(glm::distance(go->transform()->position(), Vec3(6, 0, 0)), 0.5f);
  EXPECT_LE(agent->remainingDistance(), 0.25f);
  EXPECT_LE(maxSpeed, 4.01f);
  EXPECT_GT(maxSpeed, 3.0f);
  EXPECT_EQ(agent->velocity(), Vec3(0));
}

}  // namespace
