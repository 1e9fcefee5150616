/*
 * Runs the WaveFunctionCollapse grid stages and checks each result against fixed numbers or
 * against the plain versions in naive. Data goes from ring positions to points, triangle bands,
 * randomly merged faces, split quads and finally relaxed positions, each stage taking the output
 * of the one before. The points are live transforms that splitting and relaxing move, so a
 * comparison builds two grids under separate parents and compares positions, not handles. Random
 * is shared by both sides: it is seeded again before each merge, and both merges must make the
 * same draws in the same order.
 */
#include "toolkit/geometry/quad_grid/quad_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/core/core.h"

using namespace engine;
using Pelmar::BandLists;
using Pelmar::Edge;
using Pelmar::Face;
using Pelmar::GridPoint;
using Pelmar::RingLists;
using W = Pelmar::WaveFunctionCollapse;

namespace {

using PointLists = std::vector<std::vector<GridPoint>>;

// A direct reading of the merging, split and relaxation steps, with plain lists and scans, to
// hold the fast structures to the same results.
namespace naive {

bool in(const std::vector<GridPoint>& list, const GridPoint& p) {
  for (const GridPoint& q : list)
    if (q == p) return true;
  return false;
}

// The value must be in the list: when find returns end(), erase has undefined behaviour. The erase
// keeps the rest in ascending order, which the neighbour tests in merge rely on.
void removeValue(std::vector<int>& list, int v) { list.erase(std::find(list.begin(), list.end(), v)); }

// Works on free, the ascending indices of the triangles not yet merged, in three stages: random
// picks, a sweep from the back, then the pair that closes the band. What is left is copied over as
// triangles, after all the quads of its band. A band of fewer than two triangles gives an empty
// list, so list indices still match band indices.
BandLists merge(const BandLists& all) {
  BandLists result;
  for (const auto& tri : all) {
    std::vector<Face>& f = result.emplace_back();
    const int t = int(tri.size());
    if (t < 2) continue;
    std::vector<int> free;
    for (int i = 0; i < t; ++i) free.push_back(i);
    // Both indices come in by value, because removing m shifts the elements of free and a
    // reference to free[1] would then read another triangle.
    auto mergeWith = [&](int idx, int m) {
      removeValue(free, m);
      f.push_back(W::CompareTrianglesObj(tri[size_t(idx)], tri[size_t(m)]));
      removeValue(free, idx);
    };
    // A pass that finds no neighbour merges nothing but still uses up its draws. The limit of t -
    // 1 passes therefore bounds the loop, and free may still hold neighbours when it ends.
    for (int pass = 0; pass < t - 1 && !free.empty(); ++pass) {
      const int c = Random::range(0, int(free.size()));
      const int idx = free[size_t(c)];
      // The coin is drawn only when c is not 0, and a side without a neighbour doesn't fall back
      // to the other. With free = {0, 2, 3} and c = 1, a value above 0.5 merges 2 with 3;
      // otherwise 2 - 0 is not 1 and nothing merges. An extra or missing draw here would shift the
      // picks of all later passes and bands.
      if (c == 0) {
        if (free.size() > 1 && free[1] - idx == 1) mergeWith(idx, free[1]);
      } else if (Random::value() > 0.5f) {
        if (size_t(c) + 1 < free.size() && free[size_t(c) + 1] - idx == 1) mergeWith(idx, free[size_t(c) + 1]);
      } else if (idx - free[size_t(c) - 1] == 1) {
        mergeWith(idx, free[size_t(c) - 1]);
      }
    }
    // Pairs up the neighbours the random passes left. With free = {0, 1, 2, 5}, 5 and 2 are not
    // adjacent, 2 and 1 merge, and p drops from 2 to 0, which ends the sweep with {0, 5}. Stepping
    // by 2 skips the two removed slots, so p stays a valid index.
    for (int p = int(free.size()) - 1; p >= 1;) {
      if (free[size_t(p)] - free[size_t(p) - 1] == 1) {
        const int a = free[size_t(p)], b = free[size_t(p) - 1];
        f.push_back(W::CompareTrianglesObj(tri[size_t(a)], tri[size_t(b)]));
        removeValue(free, a);
        removeValue(free, b);
        p -= 2;
      } else {
        p -= 1;
      }
    }
    // The band is a closed loop, so its first and last triangles are neighbours although their
    // indices are far apart: in a band of 6, a remaining {0, 5} merges here. This has to follow
    // the sweep, which compares index differences only.
    if (!free.empty() && free.front() == 0 && free.back() == t - 1) {
      f.push_back(W::CompareTrianglesObj(tri[0], tri[size_t(t - 1)]));
      removeValue(free, 0);
      removeValue(free, t - 1);
    }
    for (int n : free) f.push_back(tri[size_t(n)]);
  }
  return result;
}

GridPoint create(Transform* parent, Vec3 at) {
  Transform* t = GameObject::create("GameObject", parent)->transform();
  t->setPosition(at);
  return t;
}

// Cuts a face of n edges into n quads around its centroid. Band b fills two lists in both the
// result and over: 2b for what touches the inner ring and 2b + 1 for the rest. Centroids go to
// list 2b whatever they touch. Each band reads rings[b], so there must be at least as many rings
// as bands.
std::vector<std::vector<Face>> split(const BandLists& all, const RingLists<GridPoint>& rings, Transform* parent,
                                     PointLists& over) {
  std::vector<std::vector<Face>> result;
  over.clear();
  for (size_t b = 0; b < all.size(); ++b) {
    const auto& inner = rings[b];
    result.emplace_back();
    result.emplace_back();
    over.emplace_back();
    over.emplace_back();
    for (const Face& face : all[b]) {
      std::vector<GridPoint> pts;
      // The centroid is always pts[0], and the midpoint of edge i becomes pts[i + 1].
      GridPoint c = create(parent, W::Centroid(face));
      over[over.size() - 2].push_back(c);
      pts.push_back(c);
      for (const Edge& e : face) {
        const Vec3 m = (e.first->position() + e.second->position()) / 2.0f;
        GridPoint found;
        // Takes the first point within reach in list order, not the nearest, and looks through the
        // lists of earlier bands as well. Centroids are candidates too, since they sit in the same
        // lists. Another search order could pick another point and change the quads.
        for (const auto& list : over) {
          for (const GridPoint& p : list)
            if (glm::length(p->position() - m) <= 0.02f) {
              found = p;
              break;
            }
          if (found) break;
        }
        if (!found) {
          found = create(parent, m);
          // A midpoint belongs to the inner list as soon as one end of its edge lies on the inner
          // ring, so the last list of the outermost band holds only midpoints away from that ring.
          // relax keeps the points of that list fixed.
          over[over.size() - (in(inner, e.first) || in(inner, e.second) ? 2 : 1)].push_back(found);
        }
        pts.push_back(found);
      }
      const size_t n = face.size();
      // Quad i joins a corner, the midpoint of edge i, the centroid and the midpoint of the edge
      // before. For a triangle, quad 1 uses pts[2], pts[0] and pts[1], while quad 0 wraps round to
      // pts[3].
      for (size_t i = 0; i < n; ++i) {
        const Edge& e = face[i];
        // When an edge starts at the same point as the one before it, its first end has already
        // served as a corner, so the other end is taken.
        GridPoint corner = i >= 1 && e.first == face[i - 1].first ? e.second : e.first;
        // MergePointsToCube also snaps the four points to 3 decimal places. The quads of a face
        // must therefore be made before the next face is handled, whose midpoints are measured
        // from the moved corners.
        Face q = W::MergePointsToCube({corner, pts[i + 1], pts[0], pts[i == 0 ? n : i]});
        bool touching = false;
        for (const GridPoint& p : W::GetPointInFace(q)) touching = touching || in(inner, p);
        result[result.size() - (touching ? 2 : 1)].push_back(q);
      }
    }
  }
  return result;
}

// Works in two rounds: all forces are computed from the old positions, then applied. Moving points
// during the first round would make later faces see half-relaxed neighbours. The centres must have
// an entry for each face, and a face may have at most four points, the size of the force array.
void relax(const std::vector<std::vector<Face>>& cubes, const std::vector<std::vector<Vec3>>& centres,
           const RingLists<GridPoint>& out, const PointLists& split, float speed) {
  std::vector<std::vector<std::array<Vec2, 4>>> forces(cubes.size());
  for (size_t b = 0; b < cubes.size(); ++b)
    for (size_t k = 0; k < cubes[b].size(); ++k) {
      const Vec3 c = centres[b][k];
      const auto p = W::GetPointInFace(cubes[b][k]);
      std::array<Vec2, 4> f{};
      float A = 0, B = 0;
      // Adds up the corner offsets from the centre while turning the running sum a quarter turn
      // per corner. For the offsets (0, 1), (-1, 0), (0, -1), (1, 0) the terms cancel and A and B
      // end at 0.
      for (const GridPoint& q : p) {
        const float dx = q->position().x - c.x, dz = q->position().z - c.z;
        const float a2 = B + dz, b2 = -(A + dx);
        A = a2, B = b2;
      }
      A = A * 0.25f, B = B * 0.25f;
      // Corner j is drawn towards c + (B, -A), and the pair is then turned for the next corner, so
      // the four targets lie a quarter turn apart at equal distance from the centre. With A = B =
      // 0 all four targets are the centre itself.
      for (size_t j = 0; j < p.size(); ++j) {
        f[j].x += c.x + B - p[j]->position().x;
        f[j].y += c.z - A - p[j]->position().z;
        const float a2 = B, b2 = -A;
        A = a2, B = b2;
      }
      forces[b].push_back(f);
    }
  // The position is read again for each face, so a point shared by several quads collects the push
  // of each. The order of these float additions matters for a bit-for-bit comparison.
  for (size_t b = 0; b < cubes.size(); ++b)
    for (size_t k = 0; k < cubes[b].size(); ++k) {
      const auto p = W::GetPointInFace(cubes[b][k]);
      for (size_t j = 0; j < p.size(); ++j) {
        if (in(out.back(), p[j]) || in(split.back(), p[j])) continue;
        const Vec3 v = p[j]->position();
        p[j]->setPosition(Vec3(v.x + forces[b][k][j].x * speed, v.y, v.z + forces[b][k][j].y * speed));
      }
    }
}

}  // namespace naive

// Takes the first end of each edge, which for a closed loop gives each corner once, in loop order.
std::vector<Vec3> positionsOf(const Face& face) {
  std::vector<Vec3> out;
  for (const Edge& e : face) out.push_back(e.first->position());
  return out;
}

// Turns faces into nested position lists, so that two grids made of different transforms can be
// compared with ==. The order of lists, faces and corners counts as well.
template <class Lists>
std::vector<std::vector<std::vector<Vec3>>> shapeOf(const Lists& lists) {
  std::vector<std::vector<std::vector<Vec3>>> out;
  for (const auto& list : lists) {
    auto& l = out.emplace_back();
    for (const Face& f : list) l.push_back(positionsOf(f));
  }
  return out;
}

std::vector<std::vector<Vec3>> pointPositions(const PointLists& lists) {
  std::vector<std::vector<Vec3>> out;
  for (const auto& list : lists) {
    auto& l = out.emplace_back();
    for (const GridPoint& p : list) l.push_back(p->position());
  }
  return out;
}

std::vector<std::vector<Vec3>> centroids(const std::vector<std::vector<Face>>& quads) {
  std::vector<std::vector<Vec3>> out;
  for (const auto& list : quads) {
    auto& l = out.emplace_back();
    for (const Face& f : list) l.push_back(W::Centroid(f));
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so each one gets its own Runtime.
class QuadGrid : public ::testing::Test {
 protected:
  Transform* parent(const char* name = "grid") { return GameObject::create(name)->transform(); }
  Runtime rt_;
};

// Needs no fixture, since CountHexPoints returns plain positions and creates no objects.
TEST(QuadGridRings, RingPositionsOnTheHexagon) {
  const Vec3 start(2, 0.5f, -1);
  const auto rings = W::CountHexPoints(start, 3, {6, 0});
  ASSERT_EQ(rings.size(), 3u);
  EXPECT_EQ(rings[0], std::vector<Vec3>{start});
  ASSERT_EQ(rings[1].size(), 6u);
  ASSERT_EQ(rings[2].size(), 12u);
  for (int k = 0; k < 6; ++k) {
    const float angle = (60.0f * float(k) - 30.0f) * kDeg2Rad;
    const Vec3 corner1 = start + Vec3(std::cos(angle), 0, std::sin(angle));
    const Vec3 corner2 = start + 2.0f * Vec3(std::cos(angle), 0, std::sin(angle));
    EXPECT_NEAR(glm::length(rings[1][size_t(k)] - corner1), 0, 1e-5f) << k;
    EXPECT_NEAR(glm::length(rings[2][size_t(2 * k)] - corner2), 0, 1e-5f) << k;
    // In ring 2 the corners sit at even indices and the side midpoints at odd ones. For k = 5 the
    // next corner is (10 + 2) % 12 = 0, back at the start of the ring.
    const Vec3 nextCorner2 = rings[2][size_t(2 * k + 2) % 12];
    EXPECT_NEAR(glm::length(rings[2][size_t(2 * k + 1)] - (corner2 + nextCorner2) / 2.0f), 0, 1e-5f)
        << "midpoint " << k;
    EXPECT_EQ(rings[2][size_t(2 * k + 1)].y, start.y);
  }
  for (int ring : {1, 0, -3}) EXPECT_EQ(W::CountHexPoints(start, ring, {6, 0}).size(), 1u) << ring;
}

TEST_F(QuadGrid, PointsAndBandsPerRing) {
  Transform* grid = parent();
  grid->setPosition({1, 0, 0});
  const auto points = W::CreatePoints(W::CountHexPoints({0.123456f, 0, 0}, 5, {6, 0}), grid);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(grid->childCount(), 1u + 6 + 12 + 18 + 24);
  EXPECT_EQ(points[0][0]->parent(), grid);
  EXPECT_NEAR(points[0][0]->position().x, 0.1235f, 1e-6f) << "snapped to 4 places in world space";

  const BandLists bands = W::CreateTriangles(points);
  ASSERT_EQ(bands.size(), 4u);
  for (size_t b = 0; b < bands.size(); ++b) {
    const auto& band = bands[b];
    // The bands hold 6, 18, 30 and 42 triangles; five rings leave four bands between them.
    EXPECT_EQ(band.size(), 6 * (2 * b + 1)) << b;
    for (size_t t = 0; t < band.size(); ++t) {
      const Face& a = band[t];
      // The modulo also checks the last triangle against the first, the adjacency on which merging
      // the two ends of a band depends.
      const Face& next = band[(t + 1) % band.size()];
      bool shares = false;
      for (const Edge& e : a)
        for (const Edge& f : next) shares = shares || W::SameEdgeObj(e, f);
      EXPECT_TRUE(shares) << "band " << b << " triangle " << t;
    }
  }
  EXPECT_TRUE(W::CreateTriangles({points[0]}).empty());
}

TEST_F(QuadGrid, MergePointsToCubeSnapsAndOrdersCorners) {
  Transform* grid = parent();
  auto at = [&](float x, float z) {
    Transform* t = GameObject::create("p", grid)->transform();
    t->setPosition({x, 0, z});
    return GridPoint(t);
  };
  // Given in a scrambled order; the corners come out top left, bottom left, bottom right, top right.
  std::vector<GridPoint> square = {at(1, -1), at(-1, 1), at(1, 1), at(-1, -1)};
  const Face q = W::MergePointsToCube(square);
  EXPECT_EQ(positionsOf(q), (std::vector<Vec3>{{-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}}));
  EXPECT_TRUE(q[3].second == q[0].first) << "the loop closes";

  // Ties to even at the rounding: 0.0625 -> 0.062 and 0.1875 -> 0.188 at 3 places; at 2 places the
  // sort keys of 0.125 and 0.115 (0.12 both) tie, so the earlier point stays first.
  std::vector<GridPoint> ties = {at(0.0625f, 1), at(0.1875f, 0), at(-1, 0.125f), at(-1, 0.115f)};
  // The return value is dropped on purpose: the call is made for its side effect on the positions
  // of the points.
  W::MergePointsToCube(ties);
  EXPECT_EQ(ties[0]->position().x, 0.062f);
  EXPECT_EQ(ties[1]->position().x, 0.188f);
  const Face tied = W::MergePointsToCube({ties[3], ties[2], ties[1], ties[0]});
  EXPECT_TRUE(tied[1].first == ties[3]) << "equal keys keep the input order";

  std::vector<GridPoint> three = {at(0.12345f, 0), at(1, 0), at(0, 1)};
  EXPECT_THROW(W::MergePointsToCube(three), std::out_of_range);
  EXPECT_EQ(three[0]->position().x, 0.12345f) << "a refused call moves nothing";
  EXPECT_THROW(W::Centroid({}), std::invalid_argument);
  EXPECT_EQ(W::ComparePointsToCube({}).size(), 0u);
}

// Merging takes neighbours in pairs, so an even number of the six stays single. Pairs 0-1 and 3-4
// leave 2 and 5, which don't touch. Four singles can't remain, because after one pair they would
// be adjacent and the later sweep would merge them.
TEST_F(QuadGrid, SixTrianglesMergeIntoThreeQuadsOrTwoAndTwoTriangles) {
  const auto points = W::CreatePoints(W::CountHexPoints({}, 2, {6, 0}), parent());
  const BandLists triangles = W::CreateTriangles(points);
  std::map<int, int> leftovers;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    Random::setSeed(seed);
    log::Capture capture;
    const auto merged = W::MergeRandomTrianglesToCubes(triangles);
    ASSERT_EQ(merged.size(), 1u);
    const auto& faces = merged[0];
    int quads = 0;
    for (const Face& f : faces) quads += f.size() == 4;
    const int left = int(faces.size()) - quads;
    ++leftovers[left];
    EXPECT_EQ(quads * 2 + left, 6);
    EXPECT_TRUE(capture.contains(fmt::format("Triangles not compare {0}", left))) << seed;
    if (left == 2) {
      // Two leftovers are never neighbours in the band (the last and the first count as such).
      const Face& a = faces[size_t(quads)];
      const Face& b = faces[size_t(quads) + 1];
      for (const Edge& e : a)
        for (const Edge& f : b) EXPECT_FALSE(W::SameEdgeObj(e, f)) << seed;
    }
  }
  EXPECT_EQ(leftovers.size(), 2u) << "both endings happen over 40 seeds";
  EXPECT_TRUE(leftovers.count(0) && leftovers.count(2));
}

// Each triangle gives three quads, one at the centre point and two at the outer corners, hence 6
// and 12. The 18 edges need only 12 midpoints, as each of the 6 spokes belongs to two triangles;
// with the 6 centroids that makes 18 new children.
TEST_F(QuadGrid, SplittingSixTrianglesGivesEighteenQuads) {
  Transform* grid = parent();
  const auto points = W::CreatePoints(W::CountHexPoints({}, 2, {6, 0}), grid);
  const BandLists triangles = W::CreateTriangles(points);
  // Starts with a list already in it, so the size check below shows that old content is dropped.
  PointLists over = {{GridPoint(grid)}};
  log::Capture capture;
  const auto quads = W::SplitCubeAndTriangles(triangles, points, grid, over);
  EXPECT_TRUE(capture.contains("Total ring: 2"));
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].size(), 6u) << "touching the centre";
  EXPECT_EQ(quads[1].size(), 12u);
  ASSERT_EQ(over.size(), 2u) << "the out lists are replaced";
  EXPECT_EQ(over[0].size(), 12u) << "6 centres and 6 spoke midpoints, each spoke shared by two triangles";
  EXPECT_EQ(over[1].size(), 6u) << "the boundary midpoints";
  EXPECT_EQ(grid->childCount(), 7u + 18u);
  for (const auto& list : quads)
    for (const Face& q : list) EXPECT_EQ(W::GetPointInFace(q).size(), 4u);
}

// The whole pipeline, fast against the direct reading, bit for bit.
TEST_F(QuadGrid, FastStagesGiveTheDirectReadingsResults) {
  for (int rings : {2, 4, 7}) {
    for (uint64_t seed : {3u, 11u}) {
      Transform* fastParent = parent("fast");
      Transform* slowParent = parent("slow");
      const auto positions = W::CountHexPoints({0.3f, 0, -0.2f}, rings, {6.5f, 0});
      const auto fastPoints = W::CreatePoints(positions, fastParent);
      const auto slowPoints = W::CreatePoints(positions, slowParent);
      Random::setSeed(seed);
      const auto fastMerged = W::MergeRandomTrianglesToCubes(W::CreateTriangles(fastPoints));
      // The same seed again, so that the plain merge draws the numbers the fast one drew.
      Random::setSeed(seed);
      const auto slowMerged = naive::merge(W::CreateTriangles(slowPoints));
      ASSERT_EQ(shapeOf(fastMerged), shapeOf(slowMerged)) << rings << " rings, seed " << seed;

      PointLists fastOver, slowOver;
      auto fastQuads = W::SplitCubeAndTriangles(fastMerged, fastPoints, fastParent, fastOver);
      auto slowQuads = naive::split(slowMerged, slowPoints, slowParent, slowOver);
      ASSERT_EQ(shapeOf(fastQuads), shapeOf(slowQuads)) << rings;
      ASSERT_EQ(pointPositions(fastOver), pointPositions(slowOver)) << rings;

      for (int pass = 0; pass < 3; ++pass) {
        // The centroids are worked out anew for each pass from the positions the last pass left,
        // separately for each grid.
        W::RelaxFace(fastQuads, centroids(fastQuads), fastPoints, fastOver, 0.3f);
        naive::relax(slowQuads, centroids(slowQuads), slowPoints, slowOver, 0.3f);
      }
      ASSERT_EQ(shapeOf(fastQuads), shapeOf(slowQuads)) << rings << " rings after relaxing";
      // The same lists with two faces changed round: the relaxation reads them afresh.
      std::swap(fastQuads[0][0], fastQuads[0][1]);
      // The centroids are recomputed after the swap, so each centre still goes with its face;
      // forces or point lists kept from an earlier call would show up as a difference.
      std::swap(slowQuads[0][0], slowQuads[0][1]);
      W::RelaxFace(fastQuads, centroids(fastQuads), fastPoints, fastOver, 0.3f);
      naive::relax(slowQuads, centroids(slowQuads), slowPoints, slowOver, 0.3f);
      ASSERT_EQ(shapeOf(fastQuads), shapeOf(slowQuads)) << rings << " rings, faces changed";
      destroyImmediate(fastParent->gameObject());
      destroyImmediate(slowParent->gameObject());
    }
  }
}

// Loose faces crowded into a small area, so that many edge midpoints fall within 0.02 of points
// made earlier, in other buckets and other lists: the split still picks what a scan would.
TEST_F(QuadGrid, MidpointSearchFindsTheFirstPointWithinReach) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    RandomStream r(seed);
    std::vector<Vec3> where;
    for (int i = 0; i < 40; ++i) where.push_back({r.range(-0.2f, 0.2f), r.range(0.f, 0.05f), r.range(-0.3f, 0.3f)});
    auto build = [&](Transform* grid, RingLists<GridPoint>& rings) {
      std::vector<GridPoint> all;
      for (Vec3 p : where) all.push_back(naive::create(grid, p));
      // Points 0 to 7 act as the inner ring of the first band and 8 to 19 as that of the second.
      // The other 20 are on no ring, so both the touching and the non-touching lists get filled.
      rings = {{all.begin(), all.begin() + 8}, {all.begin() + 8, all.begin() + 20}, {}};
      // Seeded inside build, so both calls choose the same corners and the two grids differ only
      // in their transforms.
      RandomStream pick(seed);
      BandLists bands(2);
      for (auto& band : bands)
        for (int f = 0; f < 25; ++f) {
          std::vector<GridPoint> corners;
          const int n = pick.range(3, 5);
          while (int(corners.size()) < n) {
            const GridPoint p = all[size_t(pick.range(0, int(all.size())))];
            if (!naive::in(corners, p)) corners.push_back(p);
          }
          // Built with ComparePointsToCube because some faces have three corners, which
          // MergePointsToCube refuses.
          band.push_back(W::ComparePointsToCube(corners));
        }
      return bands;
    };
    RingLists<GridPoint> fastRings, slowRings;
    Transform* fastParent = parent("fast");
    Transform* slowParent = parent("slow");
    const BandLists fastFaces = build(fastParent, fastRings);
    const BandLists slowFaces = build(slowParent, slowRings);
    PointLists fastOver, slowOver;
    const auto fastQuads = W::SplitCubeAndTriangles(fastFaces, fastRings, fastParent, fastOver);
    const auto slowQuads = naive::split(slowFaces, slowRings, slowParent, slowOver);
    EXPECT_EQ(shapeOf(fastQuads), shapeOf(slowQuads)) << seed;
    EXPECT_EQ(pointPositions(fastOver), pointPositions(slowOver)) << seed;
    EXPECT_EQ(fastParent->childCount(), slowParent->childCount()) << seed;
    // The limit is 40 points, 50 centroids and 175 midpoints, 265 in all; 25 * 7 is the edge count
    // of 25 triangles and 25 four-sided faces.
    EXPECT_LT(fastParent->childCount(), where.size() + 50 + 25 * 7) << "some midpoints were shared";
  }
}

TEST_F(QuadGrid, RelaxKeepsTheOutlineAndPullsSquaresToTheirCentre) {
  Transform* grid = parent();
  const auto points = W::CreatePoints(W::CountHexPoints({}, 4, {6, 0}), grid);
  Random::setSeed(5);
  PointLists over;
  const auto quads =
      W::SplitCubeAndTriangles(W::MergeRandomTrianglesToCubes(W::CreateTriangles(points)), points, grid, over);
  // Reads all children of the grid, so it covers ring points, centroids and midpoints alike, in
  // child order.
  auto everything = [&] {
    std::vector<Vec3> all;
    for (Transform* c : grid->children()) all.push_back(c->position());
    return all;
  };
  const auto before = everything();
  W::RelaxFace(quads, centroids(quads), points, over, 0);
  EXPECT_EQ(everything(), before) << "speed 0 moves nothing";

  std::vector<Vec3> outline;
  for (const GridPoint& p : points.back()) outline.push_back(p->position());
  for (const GridPoint& p : over.back()) outline.push_back(p->position());
  for (int i = 0; i < 5; ++i) W::RelaxFace(quads, centroids(quads), points, over, 0.5f);
  std::vector<Vec3> after;
  for (const GridPoint& p : points.back()) after.push_back(p->position());
  for (const GridPoint& p : over.back()) after.push_back(p->position());
  EXPECT_EQ(after, outline) << "the outer ring and the boundary midpoints stay";
  EXPECT_NE(everything(), before);

  // A lone counter-clockwise square (top, left, bottom, right) about its centre: every free
  // point goes speed times its offset towards the centre; one point is held by the outline.
  auto at = [&](Vec3 p) {
    Transform* t = GameObject::create("p", grid)->transform();
    t->setPosition(p);
    return GridPoint(t);
  };
  std::vector<GridPoint> diamond = {at({3, 2, 1}), at({2, 2, 0}), at({3, 2, -1}), at({4, 2, 0})};
  const Face square = W::ComparePointsToCube(diamond);
  const Vec3 centre(3, 0, 0);
  // The top corner is 1 above the centre in z and moves by 0.25 * 1 to 0.75; the left one goes
  // from x = 2 to 2.25. The centre has height 0 and the points height 2, which shows that y plays
  // no part. The fourth corner is held because it is in the last split list.
  W::RelaxFace({{square}}, {{centre}}, {{at({9, 0, 9})}}, {{diamond[3]}}, 0.25f);
  EXPECT_EQ(diamond[0]->position(), Vec3(3, 2, 0.75f));
  EXPECT_EQ(diamond[1]->position(), Vec3(2.25f, 2, 0)) << "heights never change";
  EXPECT_EQ(diamond[2]->position(), Vec3(3, 2, -0.75f));
  EXPECT_EQ(diamond[3]->position(), Vec3(4, 2, 0)) << "fixed";

  // Both calls lack a list the relaxation must index: first the centres of the faces, then the
  // rings whose last one is the outline.
  EXPECT_THROW(W::RelaxFace({{square}}, {}, points, over, 1), std::out_of_range);
  EXPECT_THROW(W::RelaxFace({{square}}, {{centre}}, {}, over, 1), std::out_of_range);
}

TEST(WfcCellRecord, StartsWithEveryTilePossible) {
  const WfcCell cell(3);
  EXPECT_EQ(cell.tileIDs, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(cell.collapsed);
  EXPECT_EQ(cell.front, nullptr);
  EXPECT_TRUE(cell.quad.empty());
  EXPECT_THROW(WfcCell(-1), std::invalid_argument);
}

}  // namespace
