#include "toolkit/geometry/hex_helper/hex_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/render/mesh.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/foundation/extensions/extensions.h"

using engine::Vec3;
using Pelmar::HexSphere::HexHelper;
using Pelmar::HexSphere::HexHelperExtensions;

namespace {

constexpr float kS = 0.8660254f;  // sin 60°

// Compares the raw bytes, which is stricter than ==: 0 and -0 count as different here, though ==
// takes them as equal.
bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The size check comes first so that the loop can't read past the end of want. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void expectNear(const std::vector<Vec3>& got, const std::vector<Vec3>& want, float eps = 1e-5f) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_LT(glm::length(got[i] - want[i]), eps) << i << ": " << got[i].x << "," << got[i].y << "," << got[i].z;
}

// Corner order used throughout: top (+z), down the left side, bottom, then up the right side.
// Entries 1 and 2 share one x and entries 4 and 5 the other, so both sides stand upright.
const std::vector<Vec3> kHex = {{0, 0, 1}, {-kS, 0, 0.5f}, {-kS, 0, -0.5f}, {0, 0, -1}, {kS, 0, -0.5f}, {kS, 0, 0.5f}};

// A pointy-top hexagon mesh of circumradius 1: rings of vertices from the centre out, every
// vertex with normal up; the outer ring is the hexagon itself.
engine::Mesh hexMesh(int rings) {
  // The centre plus 6r vertices for ring r, so 3 rings give 1 + 6 + 12 + 18 = 37 vertices.
  std::vector<Vec3> v{Vec3(0)};
  for (int r = 1; r <= rings; ++r) {
    const float f = float(r) / float(rings);
    for (int side = 0; side < 6; ++side)
      for (int k = 0; k < r; ++k) {
        // k stops before r, so t stays below 1 and the end corner of a side is added only once, as
        // the start of the next side.
        const float t = float(k) / float(r);
        // The height grows with the ring up to 0.25 at the rim, so a reading of the hexagon has to
        // flatten y to match kHex.
        v.push_back((kHex[size_t(side)] + (kHex[size_t((side + 1) % 6)] - kHex[size_t(side)]) * t) * f +
                    Vec3(0, 0.25f * f, 0));
      }
  }
  engine::Mesh mesh;
  // The normals take their count from v, so they must be set before v is moved into the mesh.
  mesh.setNormals(std::vector<Vec3>(v.size(), engine::vec3::up));
  mesh.setVertices(std::move(v));
  return mesh;
}

// Makes a mesh with vertices but no normals, which is enough for reading a hexagon but makes
// WarpHexMesh throw.
engine::Mesh meshOf(std::vector<Vec3> v) {
  engine::Mesh mesh;
  mesh.setVertices(std::move(v));
  return mesh;
}

// The reading of a mesh's hexagon written out with stable sorts.
std::vector<Vec3> hexBySorting(const std::vector<Vec3>& v) {
  // Rounds a coordinate to five decimals for comparing only: 1.000002 becomes 100000.2, then
  // 100000, then 1. The points returned keep their unrounded x and z.
  auto r = [](float c) { return std::nearbyint(double(c) * 1e5) / 1e5; };
  std::vector<Vec3> a = v;
  // Orders from high z to low z and, within equal z, from low x to high x. The front is then the
  // top corner and the back the bottom one.
  std::stable_sort(a.begin(), a.end(),
                   [&](Vec3 p, Vec3 q) { return -r(p.z) != -r(q.z) ? -r(p.z) < -r(q.z) : r(p.x) < r(q.x); });
  // Both copies start from the order by z, and the stable sorts keep it within equal x. So b runs
  // from upper left to lower right and c from upper right to lower left, and their ends are the
  // four side corners.
  std::vector<Vec3> b = a, c = a;
  std::stable_sort(b.begin(), b.end(), [&](Vec3 p, Vec3 q) { return r(p.x) < r(q.x); });
  std::stable_sort(c.begin(), c.end(), [&](Vec3 p, Vec3 q) { return -r(p.x) < -r(q.x); });
  auto f = [](Vec3 p) { return Vec3(p.x, 0, p.z); };
  return {f(a.front()), f(b.front()), f(c.back()), f(a.back()), f(b.back()), f(c.front())};
}

// QuadMove written out with the toolkit's intersection and between-point helpers.
Vec3 quadMoveLiteral(Vec3 v, const std::vector<Vec3>& o, const std::vector<Vec3>& n) {
  using Pelmar::PelmarExtensions::GetBetweenPoint;
  auto meet = [](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    Vec3 p;
    CommonPelmar::TryGetIntersectPoint(a, b, c, d, p);
    return p;
  };
  // Works on the ground plane: the height is set aside here and put back in the result.
  const Vec3 v0(v.x, 0, v.z);
  const Vec3 p1 = meet(o[0], o[1], o[3], o[2]);
  const Vec3 p2 = meet(v0, p1, o[2], o[1]);
  // t2 tells how far along the side from o[1] to o[2] the point lies, seen from where the sides
  // o[0]o[1] and o[3]o[2] meet. t1 below does the same for the side from o[1] to o[0].
  const float t2 = glm::length(p2 - o[1]) / glm::length(o[2] - o[1]);
  Vec3 p3, p4;
  // If o[0]o[3] and o[1]o[2] are parallel they have no meeting point to look from, so the line
  // through v0 is drawn along their common direction instead.
  if (CommonPelmar::TryGetIntersectPoint(o[0], o[3], o[1], o[2], p3))
    p4 = meet(v0, p3, o[0], o[1]);
  else
    p4 = meet(v0 + engine::normalized(o[1] - o[2]), v0, o[0], o[1]);
  const float t1 = glm::length(p4 - o[1]) / glm::length(o[0] - o[1]);
  // The two fractions are carried over to the new quad, and the mapped point is where the two
  // lines joining opposite sides cross.
  const Vec3 r = meet(GetBetweenPoint(n[1], n[0], t1), GetBetweenPoint(n[2], n[3], t1), GetBetweenPoint(n[1], n[2], t2),
                      GetBetweenPoint(n[0], n[3], t2));
  return {r.x, v.y, r.z};
}

TEST(HexHelper, RegularHexagonMeshReadsBack) {
  const engine::Mesh mesh = hexMesh(3);
  expectNear(HexHelper::GetHexFromMesh(mesh), kHex);
  // The rectangle around the hexagon: x comes from the upright sides (±0.866) and z from the top
  // and bottom corners (±1).
  const std::vector<Vec3> cube = {{-kS, 0, 1}, {-kS, 0, -1}, {kS, 0, -1}, {kS, 0, 1}};
  expectNear(HexHelper::GetCubeFromMesh(mesh), cube);
  expectNear(HexHelperExtensions::GetCubeFromMesh(mesh), cube);
  expectNear(HexHelper::GetCubeFromHex(kHex), cube);
}

TEST(HexHelper, MeshReadingMatchesStableSorts) {
  // Ties on both axes, repeats, and coordinates that differ only past the fifth decimal.
  std::mt19937 rng(7);
  // 40 points on a 7 by 7 grid with steps of 0.5 give many ties. The nudges of at most 2e-7 vanish
  // in the rounding but change the bits, so choosing the wrong one of two tied points can be
  // noticed.
  std::uniform_int_distribution<int> grid(-3, 3), nudge(0, 2);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<Vec3> v;
    for (int i = 0; i < 40; ++i)
      v.push_back({float(grid(rng)) * 0.5f + float(nudge(rng)) * 1e-7f, float(i),
                   float(grid(rng)) * 0.5f - float(nudge(rng)) * 1e-7f});
    const std::vector<Vec3> got = HexHelper::GetHexFromMesh(meshOf(v)), want = hexBySorting(v);
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(sameBits(got[i], want[i])) << "trial " << trial << " corner " << i;
  }
  // Near a rounding half, the one-pass reading agrees with the sorts.
  const std::vector<Vec3> halves = {{0, 0, 0.000025f}, {0, 0, 0.00002f}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}};
  EXPECT_TRUE(sameBits(HexHelper::GetHexFromMesh(meshOf(halves))[0], hexBySorting(halves)[0]));
  // Equal under the rounding: the first in mesh order is the top one.
  const std::vector<Vec3> close = {{0.000001f, 0, 1}, {0, 0, 1.000002f}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}};
  EXPECT_EQ(HexHelper::GetHexFromMesh(meshOf(close))[0], Vec3(0.000001f, 0, 1));
}

TEST(HexHelper, QuadMoveMatchesTheLiteralSteps) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  const auto [a, b, diag] = HexHelper::SplitHexToCube(kHex);
  EXPECT_EQ(diag, kHex[0] - kHex[3]);
  std::vector<Vec3> target = kHex;
  // Each corner moves by at most 0.2 along x and z and stays at height 0.
  for (Vec3& p : target) p += Vec3(u(rng) * 0.2f, 0, u(rng) * 0.2f);
  const auto [na, nb, unused] = HexHelper::SplitHexToCube(target);
  (void)unused;
  for (int i = 0; i < 200; ++i) {
    const Vec3 v(u(rng), u(rng), u(rng));
    // Odd rounds use the first half of the hexagon and even rounds the second. The points range
    // over the whole square from -1 to 1, so the two versions must agree outside the quad as well.
    const auto& [o, n] = i % 2 ? std::pair{a, na} : std::pair{b, nb};
    ASSERT_TRUE(sameBits(HexHelper::QuadMove(v, o, n), quadMoveLiteral(v, o, n))) << i;
  }
  // Mapping a quad onto itself gives the point back (half hexagons are trapezoids), y kept.
  for (Vec3 v : {Vec3(-0.3f, 2, 0.1f), Vec3(-0.8f, -1, 0.45f), Vec3(-0.01f, 0, -0.9f)}) {
    const Vec3 m = HexHelper::QuadMove(v, a, a);
    EXPECT_LT(glm::length(m - v), 1e-5f);
    EXPECT_EQ(m.y, v.y);
  }
  // The corners of the old quad land on the corners of the new one.
  for (size_t k = 0; k < 4; ++k) EXPECT_LT(glm::length(HexHelper::QuadMove(a[k], a, na) - na[k]), 1e-4f) << k;
}

TEST(HexHelper, WarpFollowsTheNewHexagon) {
  engine::Mesh same = hexMesh(4);
  const std::vector<Vec3> before = same.vertices();
  HexHelper::WarpHexMesh(same, HexHelper::GetHexFromMesh(same));
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_LT(glm::length(same.vertices()[i] - before[i]), 1e-5f) << i;
    EXPECT_LT(glm::length(same.normals()[i] - engine::vec3::up), 1e-5f) << i;
  }

  engine::Mesh mesh = hexMesh(4);
  std::vector<Vec3> target = kHex;
  // Top and bottom anywhere, the sides kept upright (as the reading needs them).
  target[0] = {0.2f, 0, 1.4f};
  target[3] = {-0.1f, 0, -1.2f};
  // Both right corners get x = 1.1. The reading finds side corners by their extreme x, so with
  // different x values the outermost corner would be taken for both.
  target[4] = {1.1f, 0, -0.7f};
  target[5] = {1.1f, 0, 0.4f};
  HexHelper::WarpHexMesh(mesh, target);
  expectNear(HexHelper::GetHexFromMesh(mesh), target, 1e-4f);
  for (size_t i = 0; i < mesh.vertexCount(); ++i) {
    // before comes from another mesh made with the same ring count, so the indices match one to
    // one.
    EXPECT_EQ(mesh.vertices()[i].y, before[i].y) << "heights stay";
    EXPECT_LT(glm::length(mesh.normals()[i] - engine::vec3::up), 1e-5f) << "up stays up";
  }

  engine::Mesh noNormals = meshOf(before);
  EXPECT_THROW(HexHelper::WarpHexMesh(noNormals, target), std::out_of_range);
  // The missing normals have to be noticed before the first vertex is written.
  EXPECT_EQ(noNormals.vertices(), before) << "nothing changed";
}

// Each vertex comes out exactly as QuadMove moves it on its half of the hexagon (the warp works
// four vertices at a time, the last group of a block filled up), its normal exactly as the move
// of the point one normal below it.
TEST(HexHelper, WarpMovesEveryVertexAsQuadMoveDoes) {
  engine::Mesh mesh = hexMesh(7);  // 169 vertices: both halves, the diagonal, a partial group
  std::vector<Vec3> normals = mesh.normals();
  for (size_t i = 0; i < normals.size(); ++i) normals[i] = {0.1f * float(i % 3), 1, -0.05f * float(i % 5)};
  mesh.setNormals(normals);
  const std::vector<Vec3> before = mesh.vertices();
  const std::vector<Vec3> old = HexHelper::GetHexFromMesh(mesh);
  const std::vector<Vec3> target = {{0.2f, 0, 1.4f},   {-kS, 0, 0.5f},   {-kS, 0, -0.5f},
                                    {-0.1f, 0, -1.2f}, {1.1f, 0, -0.7f}, {1.1f, 0, 0.4f}};
  HexHelper::WarpHexMesh(mesh, target);
  const auto [oA, oB, diagonal] = HexHelper::SplitHexToCube(old);
  const auto [nA, nB, unused] = HexHelper::SplitHexToCube(target);
  (void)unused;
  const Vec3 g = engine::normalized(diagonal);
  for (size_t i = 0; i < before.size(); ++i) {
    const Vec3 d = engine::normalized(before[i] - old[3]);
    const bool second = d.x * g.z - d.z * g.x > 0;
    const Vec3 p = HexHelper::QuadMove(before[i], second ? oB : oA, second ? nB : nA);
    const Vec3 q = HexHelper::QuadMove(before[i] - normals[i], second ? oB : oA, second ? nB : nA);
    EXPECT_TRUE(sameBits(mesh.vertices()[i], p)) << i;
    EXPECT_TRUE(sameBits(mesh.normals()[i], p - q)) << i;
  }
}

TEST(HexHelper, ClosePointAndOrdering) {
  struct Case {
    Vec3 vertex;
    int index;
  };
  const std::vector<Vec3> pts = {{0, 0, 0}, {2, 0, 0}, {1, 0, 5}};
  // (1, 0, 0) is equally far from the first two points and gives 1, so the later of two equal
  // distances wins. (20000, 0, 0) gives 0 although pts[1] is nearer: a point that far away isn't
  // matched.
  for (const Case& c : {Case{{1, 0, 0}, 1}, Case{{0.1f, 0, 0}, 0}, Case{{1, 0, 4}, 2}, Case{{20000, 0, 0}, 0}})
    EXPECT_EQ(HexHelper::ClosePoint(pts, c.vertex), c.index) << c.vertex.x;

  // Same winding: rotated so the point nearest oldHex[0] comes first.
  const std::vector<Vec3> rotated = {kHex[2], kHex[3], kHex[4], kHex[5], kHex[0], kHex[1]};
  EXPECT_EQ(HexHelper::OrderHexPoints(rotated, kHex), kHex);
  // Opposite winding: only reversed.
  const std::vector<Vec3> reversed(kHex.rbegin(), kHex.rend());
  EXPECT_EQ(HexHelper::OrderHexPoints(reversed, kHex), kHex);
  // Reversing this list gives rotated, which starts at kHex[2]. The expected result keeps that
  // start and isn't turned to begin at kHex[0].
  const std::vector<Vec3> shiftedReversed(rotated.rbegin(), rotated.rend());
  EXPECT_EQ(HexHelper::OrderHexPoints(shiftedReversed, kHex), rotated);
}

TEST(HexHelper, MovesToGroundAndPlane) {
  const std::vector<Vec3> lifted = {{1, 5, 0}, {-1, 5, 0}, {0, 5, 1}, {0, 5, -1}};
  expectNear(HexHelper::HexMoveToGround(lifted), {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}});
  // A square facing +x, centred at (3, 0, 0): turned up and flattened.
  const std::vector<Vec3> side = {{3, 1, 0}, {3, -1, 0}, {3, 0, 1}, {3, 0, -1}};
  // Only the distance from the centre is checked, because the turn about the up axis is left open.
  for (Vec3 p : HexHelper::HexMoveToPlane(side)) {
    EXPECT_EQ(p.y, 0);
    EXPECT_NEAR(glm::length(p), 1, 1e-5f);
  }
  // Centred on the origin: no direction, so no turn.
  expectNear(HexHelper::HexMoveToPlane(std::vector<Vec3>{{1, 2, 0}, {-1, -2, 0}}), {{1, 0, 0}, {-1, 0, 0}});
}

TEST(HexHelper, ShortArraysAndEmptyMeshesThrow) {
  // One corner short of a hexagon and one short of a quad, the largest sizes that must be refused.
  const std::vector<Vec3> five(kHex.begin(), kHex.begin() + 5), three(kHex.begin(), kHex.begin() + 3);
  EXPECT_THROW(HexHelper::GetCubeFromHex(five), std::out_of_range);
  EXPECT_THROW(HexHelper::SplitHexToCube(five), std::out_of_range);
  EXPECT_THROW(HexHelper::QuadMove(Vec3(0), three, three), std::out_of_range);
  EXPECT_THROW(HexHelper::OrderHexPoints(std::vector<Vec3>(kHex.begin(), kHex.begin() + 2), kHex), std::out_of_range);
  EXPECT_THROW(HexHelper::GetHexFromMesh(engine::Mesh()), std::invalid_argument);
  EXPECT_THROW(HexHelper::GetCubeFromMesh(engine::Mesh()), std::invalid_argument);
  HexHelper::DrawHex(kHex);  // without a running engine it draws nothing and does not fail
}

}  // namespace
