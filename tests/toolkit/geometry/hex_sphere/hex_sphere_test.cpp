/*
 * Checks the hexagon sphere build against a slow second implementation kept here, and pins down
 * how its points, faces and tiles behave. The reference, naive::Sphere, cuts an icosahedron into
 * small triangles, makes a tile around each cut point and joins the tiles' corner fans into one
 * mesh; the comparison asks for the same ids, the same orders and the same float bits. Ids are
 * drawn from the static counter Point::IDList, so they depend on the order in which points are
 * created. Tests that expect fixed ids therefore set the counter first or run a build, which
 * restarts it.
 */
#include "toolkit/geometry/hex_sphere/hex_sphere.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/serialize/serialize.h"

using engine::Vec3;
using Pelmar::HexSphere::Face;
using Pelmar::HexSphere::HexSphere;
using Pelmar::HexSphere::Point;
using Pelmar::HexSphere::Tile;
using Pelmar::HexSphere::TileList;

namespace {

// Stricter than ==: 0 and -0 count as different here, so even a changed order of float operations
// in the build can show up.
bool sameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sphere build written out the slow, literal way: objects linked by pointers, the point cache
// and the vertex lookup as linear scans, ids as texts. The fast build must agree with it exactly.
namespace naive {

struct Face;
struct Point {
  Vec3 pos;
  std::string id;
  // Only faces made with track set are listed, in the order they were made; ordered() starts from
  // the first entry, so this order decides where a tile's ring begins.
  std::shared_ptr<std::vector<Face*>> faces;
};
struct Face {
  std::vector<Point*> pts;
};
struct Tile {
  Point* center;
  std::vector<Point*> corners, neighbours;
  std::vector<Face*> faces;
  Vec3 centroid;
};
struct Sphere {
  int idList = 0;
  // Both arenas are deques because push_back on a deque leaves existing elements in place. Points,
  // faces and tiles hold raw pointers into them, which a growing vector would leave dangling.
  std::deque<Point> pointArena;
  std::deque<Face> faceArena;
  std::vector<Point*> points;
  std::vector<Tile> tiles;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;

  // Spends an id on every call, even when cachePoint then drops the point in favour of an older
  // one. The gaps this leaves in the ids are part of what the test compares.
  Point* newPoint(Vec3 p) {
    pointArena.push_back({p, std::to_string(idList++), std::make_shared<std::vector<Face*>>()});
    return &pointArena.back();
  }
  // Merges points that differ by at most 0.0001 on each axis, so neighbouring base faces share the
  // points on their common edge. The earliest match wins and keeps its id; only points that pass
  // through here become tile centres.
  Point* cachePoint(Point* p) {
    for (Point* q : points)
      if (std::abs(q->pos.x - p->pos.x) <= 0.0001f && std::abs(q->pos.y - p->pos.y) <= 0.0001f &&
          std::abs(q->pos.z - p->pos.z) <= 0.0001f)
        return q;
    points.push_back(p);
    return p;
  }
  static float mag(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
  // Swaps b and c unless a step of one unit along the normal leads away from the origin. With the
  // triangle's plane at distance d, an inward normal changes the squared length by 1 - 2d, so the
  // swap happens only when d is above 0.5; closer to the origin, inward winding stays. A normal no
  // longer than 1e-5 becomes zero, the lengths tie, and the points are swapped.
  Face* newFace(Point* a, Point* b, Point* c, bool track) {
    const Vec3 centre = (a->pos + b->pos + c->pos) / 3.0f;
    Vec3 normal = glm::cross(b->pos - a->pos, c->pos - a->pos);
    const float m = mag(normal);
    normal = m > 1e-5f ? normal / m : Vec3(0);
    faceArena.push_back(
        {mag(centre) < mag(centre + normal) ? std::vector<Point*>{a, b, c} : std::vector<Point*>{a, c, b}});
    Face* f = &faceArena.back();
    if (track)
      for (Point* p : f->pts) p->faces->push_back(f);
    return f;
  }
  // Returns count + 2 points: from, the cuts at 1/count up to count/count, then to. The last cut
  // already lies on the target, so out[count] is the cached point there and the final entry
  // repeats the position. Callers use indices 0 to count.
  std::vector<Point*> subdivide(Point* from, Point* to, int count) {
    std::vector<Point*> out{from};
    for (int i = 1; i <= count; ++i) {
      const float c = float(i) / float(count);
      out.push_back(cachePoint(newPoint(to->pos * c + from->pos * (1 - c))));
    }
    out.push_back(to);
    return out;
  }
  // Exactly two shared ids means a shared edge. A face compared with itself shares three and is
  // not adjacent.
  static bool adjacent(Face* a, Face* b) {
    std::set<std::string> x, y;
    for (Point* p : a->pts) x.insert(p->id);
    for (Point* p : b->pts) y.insert(p->id);
    int common = 0;
    for (const std::string& id : x) common += int(y.count(id));
    return common == 2;
  }
  // Walks from the first registered face to the first unused one that shares an edge with the last
  // face taken. Around a cut point both neighbours of the first face qualify, so registration
  // order also picks the direction of the walk. The point needs at least one face, and its faces
  // must link up without a break.
  static std::vector<Face*> ordered(Point* p) {
    std::vector<Face*> out{p->faces->front()};
    while (out.size() < p->faces->size())
      for (Face* f : *p->faces)
        if (std::find(out.begin(), out.end(), f) == out.end() && adjacent(f, out.back())) {
          out.push_back(f);
          break;
        }
    return out;
  }

  // The order of the phases fixes the ids: 12 base points, then the cuts of the 20 base faces,
  // then face centres and corners tile by tile. Creating anything earlier or later shifts the ids
  // that follow.
  void build(float radius, int divisions, float hexSize) {
    const float T = 157.07964f;
    const Vec3 ico[12] = {{100, T, 0},  {-100, T, 0},  {100, -T, 0}, {-100, -T, 0}, {0, 100, T},  {0, -100, T},
                          {0, 100, -T}, {0, -100, -T}, {T, 0, 100},  {-T, 0, 100},  {T, 0, -100}, {-T, 0, -100}};
    for (Vec3 p : ico) cachePoint(newPoint(p));
    const int tri[20][3] = {{0, 1, 4},  {1, 9, 4},  {4, 9, 5},  {5, 9, 3},  {2, 3, 7},  {3, 2, 5}, {7, 10, 2},
                            {0, 8, 10}, {0, 4, 8},  {8, 2, 10}, {8, 4, 5},  {8, 5, 2},  {1, 0, 6}, {3, 9, 11},
                            {6, 10, 7}, {3, 11, 7}, {11, 6, 7}, {6, 0, 10}, {11, 1, 6}, {9, 1, 11}};
    std::vector<Face*> base;
    // Base faces are not tracked. If they were, the 12 base points would list large faces beside
    // the small ones, and their rings would no longer be made of small triangles alone.
    for (const auto& t : tri) base.push_back(newFace(points[t[0]], points[t[1]], points[t[2]], false));
    for (Face* f : base) {
      // The corners are read back from the face, not from the table, because newFace may have
      // swapped the last two.
      Point *A = f->pts[0], *B = f->pts[1], *C = f->pts[2];
      std::vector<Point*> prev{A}, ab = subdivide(A, B, divisions), ac = subdivide(A, C, divisions);
      for (int row = 1; row <= divisions; ++row) {
        // Row r runs from edge AB to edge AC and is cut into r pieces, so cur[0] to cur[row] are
        // its r + 1 points. Its ends are found again through the cache, which ties the row to both
        // edges.
        std::vector<Point*> cur = subdivide(ab[row], ac[row], row);
        for (int j = 0; j < row; ++j) {
          newFace(prev[j], cur[j], cur[j + 1], true);
          // Fills the gap between two triangles of the row above. Row r thus gives r + (r - 1)
          // faces, and n rows give n × n: 4 small faces per base face at two divisions.
          if (j > 0) newFace(prev[j - 1], prev[j], cur[j], true);
        }
        prev = cur;
      }
    }
    // Limits the tile size to 0.01 to 1, so 5 acts as 1 and -2 as 0.01.
    const float size = std::max(std::min(hexSize, 1.0f), 0.01f);
    // The loop makes new points, but through newPoint alone, which fills the arena and not this
    // vector. Sending them through cachePoint would grow the vector while it is being walked.
    for (Point* center : points) {
      Tile t{center, {}, {}, {}, Vec3(0)};
      const std::vector<Face*> ring = ordered(center);
      // Neighbours are collected in ring order, each at its first appearance. Adjacent faces share
      // an outer point, so without the id check each neighbour would be listed twice.
      for (Face* f : ring)
        for (Point* p : f->pts)
          if (p->id != center->id &&
              std::none_of(t.neighbours.begin(), t.neighbours.end(), [&](Point* q) { return q->id == p->id; }))
            t.neighbours.push_back(p);
      std::vector<Vec3> cs;
      // The face centres of the whole ring take their ids before the first corner does. A pentagon
      // thus spends five ids on centres and the next five on corners.
      for (Face* f : ring) {
        const Vec3 fc = newPoint((f->pts[0]->pos + f->pts[1]->pos + f->pts[2]->pos) / 3.0f)->pos;
        cs.push_back(center->pos + (fc - center->pos) * size);
      }
      for (Vec3 c : cs) {
        Point* corner = newPoint(c);
        // Scales the corner to length radius and then halves it, so radius 4 puts corners at
        // distance 2. The tile centre is not projected and stays at the scale of the base
        // icosahedron.
        corner->pos = corner->pos * (radius / mag(corner->pos)) * 0.5f;  // the projected copy keeps id and faces
        t.corners.push_back(corner);
      }
      // A fan from corner 0: three triangles for a pentagon, four for a hexagon, with corner 0 in
      // each of them.
      for (size_t j = 1; j + 1 < std::min<size_t>(t.corners.size(), 6); ++j)
        t.faces.push_back(newFace(t.corners[0], t.corners[j], t.corners[j + 1], true));
      Vec3 sum(0);
      for (Point* c : t.corners) sum += c->pos;
      t.centroid = sum / float(t.corners.size());
      tiles.push_back(t);
    }
    std::vector<Point*> vs;
    for (const Tile& t : tiles) {
      for (Point* c : t.corners) vs.push_back(c);
      // The tile's corners are already in vs, so the lookup by id finds them and yields indices
      // into the whole mesh. Corner ids are unique to a tile, so tiles share no vertices even
      // where their corners coincide.
      for (Face* f : t.faces)
        for (Point* p : f->pts)
          triangles.push_back(
              int(std::find_if(vs.begin(), vs.end(), [&](Point* q) { return q->id == p->id; }) - vs.begin()));
    }
    for (Point* p : vs) vertices.push_back(p->pos);
  }
};

}  // namespace naive

std::vector<std::string> ids(const std::vector<Point>& points) {
  std::vector<std::string> out;
  for (const Point& p : points) out.push_back(p.ID());
  return out;
}

struct BuildCase {
  float radius;
  int divisions;
  float hexSize;
};

class HexSphereAgainstNaive : public ::testing::TestWithParam<BuildCase> {};

TEST_P(HexSphereAgainstNaive, SameIdsPositionsOrdersAndMesh) {
  const BuildCase c = GetParam();
  naive::Sphere expected;
  expected.build(c.radius, c.divisions, c.hexSize);
  HexSphere sphere;
  sphere.HexSphereBuild(c.radius, c.divisions, c.hexSize);
  // The reference counts from 0, so this holds after earlier tests only because the build restarts
  // the shared counter.
  EXPECT_EQ(Point::IDList, expected.idList);

  const auto tiles = sphere.Tiles();
  // Sizes are asserted, not just expected, because the loops below index both sides with the same
  // counter.
  ASSERT_EQ(tiles.size(), expected.tiles.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "tile " << i);
    const Tile t = tiles[i];
    const naive::Tile& e = expected.tiles[i];
    ASSERT_EQ(t.myCenterId(), e.center->id);
    ASSERT_TRUE(sameBits(t.Center().Position(), e.center->pos));
    ASSERT_TRUE(sameBits(t.Centroid(), e.centroid));
    std::vector<std::string> neighbourIds;
    for (naive::Point* p : e.neighbours) neighbourIds.push_back(p->id);
    ASSERT_EQ(t.NeighbourIds(), neighbourIds);
    const std::vector<Point> corners = t.Points();
    ASSERT_EQ(corners.size(), e.corners.size());
    for (size_t k = 0; k < corners.size(); ++k) {
      ASSERT_EQ(corners[k].ID(), e.corners[k]->id);
      ASSERT_TRUE(sameBits(corners[k].Position(), e.corners[k]->pos));
    }
    const std::vector<Face> faces = t.Faces();
    ASSERT_EQ(faces.size(), e.faces.size());
    for (size_t k = 0; k < faces.size(); ++k) {
      std::vector<std::string> stored;
      for (naive::Point* p : e.faces[k]->pts) stored.push_back(p->id);
      // Comparing the ids in stored order covers the winding too, since a swapped pair would
      // change the order.
      ASSERT_EQ(ids(faces[k].Points()), stored);
    }
    // The centre's registered faces, in registration order, as point ids.
    const std::vector<Face> centreFaces = t.Center().Faces();
    ASSERT_EQ(centreFaces.size(), e.center->faces->size());
    for (size_t k = 0; k < centreFaces.size(); ++k) {
      std::vector<std::string> stored;
      for (naive::Point* p : (*e.center->faces)[k]->pts) stored.push_back(p->id);
      ASSERT_EQ(ids(centreFaces[k].Points()), stored);
    }
  }
  const auto* mesh = sphere.MeshDetails();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->Triangles(), expected.triangles);
  ASSERT_EQ(mesh->Vertices().size(), expected.vertices.size());
  for (size_t i = 0; i < expected.vertices.size(); ++i)
    ASSERT_TRUE(sameBits(mesh->Vertices()[i], expected.vertices[i])) << i;
}

// The sizes 5 and -2 lie outside the allowed range, so both implementations must clamp them alike.
INSTANTIATE_TEST_SUITE_P(Sizes, HexSphereAgainstNaive,
                         ::testing::Values(BuildCase{1, 1, 1}, BuildCase{10, 2, 0.9f}, BuildCase{2.5f, 3, 0.5f},
                                           BuildCase{7, 5, 1}, BuildCase{100, 6, 0.95f}, BuildCase{1, 4, 5},
                                           BuildCase{3, 3, -2}),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                           // Test names must be unique and may not hold a decimal point. Two cases
                           // have three divisions, so the index tells them apart, and radius and
                           // size are left out.
                           return "divisions" + std::to_string(info.param.divisions) + "_case" +
                                  std::to_string(info.index);
                         });

TEST(HexSphere, CountsPerDivision) {
  struct Row {
    int n;
    size_t vertices, indices;
  };
  // A zero means there is no literal count to compare; the formulas below still apply. For n = 2
  // there are 42 tiles, 30 of them hexagons: 60 + 6 × 30 = 240 vertices and 3 × (36 + 4 × 30) =
  // 468 indices.
  for (const Row r : {Row{1, 60, 108}, Row{2, 240, 156 * 3}, Row{3, 540, 0}, Row{8, 0, 0}}) {
    SCOPED_TRACE(r.n);
    HexSphere s;
    s.HexSphereBuild(1, r.n, 1);
    const auto tiles = s.Tiles();
    ASSERT_EQ(tiles.size(), size_t(10 * r.n * r.n + 2));
    int pentagons = 0;
    for (const Tile t : tiles) {
      pentagons += t.edgeCount() == 5;
      EXPECT_EQ(t.NeighbourIds().size(), size_t(t.edgeCount())) << "a pentagon has five neighbours, a hexagon six";
      EXPECT_TRUE(t.Neighbours().empty());
    }
    EXPECT_EQ(pentagons, 12);
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(tiles[size_t(i)].myCenterId(), std::to_string(i)) << "the base vertices are pentagons";
    for (int i = 0; i < 12; ++i) EXPECT_EQ(tiles[size_t(i)].edgeCount(), 5);
    const size_t hexagons = tiles.size() - 12;
    EXPECT_EQ(s.MeshDetails()->Vertices().size(), 60 + 6 * hexagons);
    EXPECT_EQ(s.MeshDetails()->Triangles().size(), 3 * (36 + 4 * hexagons));
    if (r.vertices) {
      EXPECT_EQ(s.MeshDetails()->Vertices().size(), r.vertices);
    }
    if (r.indices) {
      EXPECT_EQ(s.MeshDetails()->Triangles().size(), r.indices);
    }
  }
}

TEST(HexSphere, GeometryOfTheTiles) {
  HexSphere s;
  s.HexSphereBuild(4, 5, 0.8f);
  std::set<std::string> centreIds;
  // The centre ids are gathered in a pass of their own because a tile's neighbour may come later
  // in the list.
  for (const Tile t : s.Tiles()) centreIds.insert(t.myCenterId());
  const auto& v = s.MeshDetails()->Vertices();
  const auto& tri = s.MeshDetails()->Triangles();
  for (Vec3 p : v) EXPECT_NEAR(glm::length(p), 2.0f, 1e-5f) << "every corner lies at radius × 0.5";
  for (size_t i = 0; i < tri.size(); i += 3) {
    const Vec3 a = v[size_t(tri[i])], b = v[size_t(tri[i + 1])], c = v[size_t(tri[i + 2])];
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), a + b + c), 0) << "triangle " << i / 3 << " winds outward";
  }
  for (const Tile t : s.Tiles()) {
    // The mean of different points on a sphere lies inside it, so the centroid falls short of the
    // corner distance 2.
    EXPECT_LT(glm::length(t.Centroid()), 2.0f);
    EXPECT_GT(glm::length(t.Center().Position()), 100.0f) << "the centre keeps its icosahedron position";
    // Base vertices lie about 186.21 from the origin. The other centres are cut from flat faces
    // between them and so lie closer.
    EXPECT_LE(glm::length(t.Center().Position()), 186.22f);
    for (const std::string& id : t.NeighbourIds()) EXPECT_TRUE(centreIds.count(id)) << id;
  }
}

// The winding rule of the header: outward above radius 1.1; at radius 1 some fans wind inward.
TEST(HexSphere, FansWindOutwardOnlyAboveRadiusOnePointOne) {
  // Corners lie at half the radius. At radius 1 that is 0.5, so no fan's plane is farther out than
  // the limit for the swap described at newFace, and inward fans stay inward. At 1.15 the corners
  // are at 0.575, and the fans here clear the limit.
  for (float radius : {0.5f, 1.0f, 1.15f, 2.0f, 40.0f}) {
    HexSphere s;
    s.HexSphereBuild(radius, 3, 1);
    const auto& v = s.MeshDetails()->Vertices();
    const auto& tri = s.MeshDetails()->Triangles();
    size_t inward = 0;
    for (size_t i = 0; i < tri.size(); i += 3) {
      const Vec3 a = v[size_t(tri[i])], b = v[size_t(tri[i + 1])], c = v[size_t(tri[i + 2])];
      if (glm::dot(glm::cross(b - a, c - a), a + b + c) <= 0) ++inward;
    }
    if (radius > 1.1f)
      EXPECT_EQ(inward, 0u) << "radius " << radius;
    else
      EXPECT_GT(inward, 0u) << "radius " << radius;
  }
}

// Pinned: the first two tiles at one and two divisions (ids and corner positions), and the mesh
// indices of the first tiles of the smallest sphere.
TEST(HexSphere, PinnedFirstTiles) {
  struct Pin {
    int divisions;
    size_t tile;
    std::vector<std::string> corners, neighbours;
    Vec3 corner0;
  };
  // The ids can be worked out by hand. One division uses 12 + 20 × 3 = 72 ids for points, so tile
  // 0 spends 72 to 76 on face centres and 77 to 81 on corners, and tile 1 has corners 87 to 91. At
  // two divisions the tiles start at 152, and the 12 pentagons take ten ids each, so tile 12
  // starts at 272 and its corners at 278.
  const std::vector<Pin> pins = {
      {1, 0, {"77", "78", "79", "80", "81"}, {"1", "4", "8", "10", "6"}, Vec3(0, 0.467504501f, 0.177312076f)},
      {1, 1, {"87", "88", "89", "90", "91"}, {"0", "4", "9", "11", "6"}, Vec3(0, 0.467504501f, 0.177312076f)},
      {2,
       0,
       {"157", "158", "159", "160", "161"},
       {"12", "14", "61", "63", "101"},
       Vec3(0.158236668f, 0.467008173f, 0.0828525275f)},
      {2,
       12,
       {"278", "279", "280", "281", "282", "283"},
       {"0", "14", "17", "1", "98", "101"},
       Vec3(0.158236668f, 0.467008173f, 0.0828525275f)},
  };
  for (const Pin& p : pins) {
    SCOPED_TRACE(::testing::Message() << p.divisions << " divisions, tile " << p.tile);
    HexSphere s;
    s.HexSphereBuild(1, p.divisions, 1);
    const Tile t = s.Tiles()[p.tile];
    EXPECT_EQ(ids(t.Points()), p.corners);
    EXPECT_EQ(t.NeighbourIds(), p.neighbours);
    EXPECT_NEAR(t.Points()[0].Position().x, p.corner0.x, 1e-6f);
    EXPECT_NEAR(t.Points()[0].Position().y, p.corner0.y, 1e-6f);
    EXPECT_NEAR(t.Points()[0].Position().z, p.corner0.z, 1e-6f);
    // 12 base points, then 2n + n(n+1)/2 cut points per base face, then two ids per corner.
    EXPECT_EQ(Point::IDList, p.divisions == 1 ? 192 : 632);
  }
  HexSphere s;
  s.HexSphereBuild(1, 1, 1);
  // 18 indices are the fans of two pentagons, three triangles each. The second fan starts at
  // vertex 5 because tile 0 owns vertices 0 to 4.
  const std::vector<int> first(s.MeshDetails()->Triangles().begin(), s.MeshDetails()->Triangles().begin() + 18);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9}));
}

TEST(HexSphere, BuildLogsAndRebuildsFromScratch) {
  HexSphere s;
  engine::log::Capture capture;
  s.HexSphereBuild(1, 1, 1);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].text, "Non mesh details");
  EXPECT_EQ(capture.lines()[1].text, "20");
  s.ReleaseMesh();
  EXPECT_EQ(capture.lines().back().text, "release");
  EXPECT_NE(s.MeshDetails(), nullptr) << "releasing keeps the mesh";

  // The list follows its sphere, while a tile taken from it stays with the build it came from.
  // Here list goes from 12 tiles to 42 and later back to 12, and old keeps its first corner id
  // throughout.
  const TileList list = s.Tiles();
  const Tile old = list[0];
  const std::string firstCorner = old.Points()[0].ID();
  s.HexSphereBuild(1, 2, 1);
  EXPECT_EQ(s.Tiles().size(), 42u);
  EXPECT_EQ(list.size(), 42u) << "a list taken before the rebuild shows the new build";
  EXPECT_EQ(list[41], s.Tiles()[41]);
  EXPECT_EQ(s.Tiles()[0].myCenterId(), "0");
  EXPECT_EQ(old.Points()[0].ID(), firstCorner) << "a tile of the earlier build still reads as it was";

  // A copy has lists of its own: the original's rebuild leaves them on the copied build.
  HexSphere copy = s;
  const TileList copied = copy.Tiles();
  s.HexSphereBuild(1, 1, 1);
  EXPECT_EQ(list.size(), 12u);
  EXPECT_EQ(copied.size(), 42u);
  copy = s;
  EXPECT_EQ(copied.size(), 12u) << "an assignment is a new build for the lists";
}

TEST(HexSphere, TooFewOrTooManyDivisionsThrowAndKeepTheSphere) {
  HexSphere s;
  s.HexSphereBuild(1, 2, 1);
  // A marker value that no build here would leave behind: a refused build must throw before it
  // touches the counter or the tiles.
  Point::IDList = 1234;
  for (int bad : {0, -3, 5000}) {
    EXPECT_THROW(s.HexSphereBuild(1, bad, 1), std::out_of_range) << bad;
    EXPECT_EQ(s.Tiles().size(), 42u);
    EXPECT_EQ(s.Divisions(), 2);
    EXPECT_EQ(Point::IDList, 1234);
  }
}

TEST(HexSphere, TileSizeIsClamped) {
  auto vertices = [](float size) {
    HexSphere s;
    s.HexSphereBuild(2, 2, size);
    return s.MeshDetails()->Vertices();
  };
  EXPECT_EQ(vertices(5), vertices(1));
  EXPECT_EQ(vertices(0), vertices(0.01f));
  EXPECT_EQ(vertices(-1), vertices(0.01f));
  // Guards the checks above, which would also pass if the size had no effect at all.
  EXPECT_NE(vertices(0.5f), vertices(1));
}

TEST(HexSphere, FreeTileBuiltAroundAVertexMatchesTheSphereTile) {
  HexSphere s;
  s.HexSphereBuild(3, 3, 0.7f);
  for (size_t i : {size_t(0), size_t(50)}) {
    const Tile built = s.Tiles()[i];
    Tile t;
    const int before = Point::IDList;
    // Radius and size must repeat those of the sphere for the positions to match bit for bit. The
    // corners get fresh ids, so only their positions are compared. The counter rises by 10 for
    // tile 0, a pentagon, and by 12 for tile 50, a hexagon.
    t.Build(built.Center(), 3, 0.7f);
    EXPECT_EQ(Point::IDList, before + 2 * built.edgeCount());
    EXPECT_TRUE(t.NeighbourIds().empty()) << "ids come with ResolveNeighbourTiles";
    t.ResolveNeighbourTiles(s.Tiles());
    EXPECT_EQ(t.NeighbourIds(), built.NeighbourIds());
    EXPECT_EQ(t.myCenterId(), built.myCenterId());
    EXPECT_EQ(t.edgeCount(), built.edgeCount());
    EXPECT_TRUE(sameBits(t.Centroid(), built.Centroid()));
    ASSERT_EQ(t.Points().size(), built.Points().size());
    for (size_t k = 0; k < t.Points().size(); ++k)
      EXPECT_TRUE(sameBits(t.Points()[k].Position(), built.Points()[k].Position()));
    EXPECT_EQ(t.Faces().size(), built.Faces().size());
    EXPECT_EQ(t.Points()[0].Faces().size(), t.Faces().size()) << "corner 0 is in every fan triangle";
  }
}

TEST(HexSphere, BuiltObjectsAreReadOnly) {
  HexSphere s;
  s.HexSphereBuild(1, 1, 1);
  const Tile t = s.Tiles()[0];
  Point corner = t.Points()[0];
  const Face f = t.Faces()[0];
  EXPECT_THROW(corner.AssignFace(f), std::logic_error);
  // A tracked face would have to register itself with points of a finished build, so the
  // constructor throws; the same face untracked is allowed below.
  EXPECT_THROW(Face(corner, t.Points()[1], t.Points()[2], true), std::logic_error);
  Tile copy = t;
  EXPECT_THROW(copy.Build(t.Center(), 1, 1), std::logic_error);
  // Untracked faces and reads work on them.
  const Face loose(corner, t.Points()[1], t.Points()[2], false);
  EXPECT_EQ(loose.GetOtherPoints(corner).size(), 2u);
  EXPECT_EQ(t.Center().GetOrderedFaces().size(), 5u);
}

TEST(Point, IdsTextsAndOverlap) {
  // Setting the counter makes the ids predictable: p takes 7 and the temporary point below takes
  // 8. Another point created between them would break the expected texts.
  Point::IDList = 7;
  const Point p(Vec3(1, 2, 3));
  EXPECT_EQ(p.ID(), "7");
  EXPECT_EQ(Point::IDList, 8);
  EXPECT_EQ(p.ToString(), "1,2,3");
  EXPECT_EQ(p.ToJson(), R"({"x":1,"y":2,"z":3, "guid":"7"})");
  EXPECT_EQ(Point(Vec3(0.5f, -1.25f, 0)).ToJson(), R"({"x":0.5,"y":-1.25,"z":0, "guid":"8"})");

  struct Overlap {
    Vec3 a, b;
    bool expected;
  };
  // The tolerance applies to each axis separately and includes the limit. The second pair overlaps
  // although its straight distance is about 0.00014.
  for (const Overlap& o :
       {Overlap{Vec3(0), Vec3(0.0001f, 0, 0), true}, Overlap{Vec3(0), Vec3(0, -0.0001f, 0.0001f), true},
        Overlap{Vec3(0), Vec3(0, 0, 0.00011f), false}, Overlap{Vec3(1), Vec3(1.0002f, 1, 1), false}})
    EXPECT_EQ(Point::IsOverlapping(Point(o.a), Point(o.b)), o.expected) << o.b.x << "," << o.b.y << "," << o.b.z;
}

TEST(Point, SubdivideAndProject) {
  Point::IDList = 0;
  const Point a(Vec3(0, 0, 0)), b(Vec3(4, 0, 0));
  int calls = 0;
  // The finder sees the four cuts but not the two ends, hence four calls for six points. The ends
  // keep ids 0 and 1, and the cuts take 2 to 5.
  const std::vector<Point> row = a.Subdivide(b, 4, [&](const Point& p) {
    ++calls;
    return p;
  });
  EXPECT_EQ(calls, 4);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(ids(row), (std::vector<std::string>{"0", "2", "3", "4", "5", "1"}));
  EXPECT_EQ(row[4].Position(), b.Position()) << "the last interpolated point lies on the target";
  EXPECT_EQ(row[2].Position(), Vec3(2, 0, 0));
  // The finder may hand back an existing point: the id is spent anyway.
  const std::vector<Point> merged = a.Subdivide(b, 2, [&](const Point&) { return a; });
  EXPECT_EQ(ids(merged), (std::vector<std::string>{"0", "0", "0", "1"}));
  EXPECT_EQ(Point::IDList, 8);

  Point c(Vec3(0, 3, 4));
  // The point has length 5, so the factor is 10 / 5 × 0.5 = 1 and the position comes out
  // unchanged.
  const Point projected = c.ProjectToSphere(10, 0.5f);
  EXPECT_EQ(projected.ID(), c.ID());
  EXPECT_EQ(projected.Position(), Vec3(0, 3, 4));
  EXPECT_EQ(Point::IDList, 9) << "a projection takes no id";
  // The face is untracked and assigned by hand after the projection was made, so finding it there
  // shows that both points use one list and not a copy.
  const Face f(c, a, b, false);
  c.AssignFace(f);
  ASSERT_EQ(projected.Faces().size(), 1u) << "the projection shares the face list";
  EXPECT_EQ(projected.Faces()[0], f);
}

TEST(Face, WindingOtherPointsAdjacencyAndCentre) {
  const Point a(Vec3(10, 0, 0)), b(Vec3(0, 10, 0)), c(Vec3(0, 0, 10)), d(Vec3(10, 10, 10));
  // (b - a) × (c - a) points away from the origin for a, b, c; the opposite order gets swapped.
  EXPECT_EQ(Face(a, b, c, false).Points(), (std::vector<Point>{a, b, c}));
  EXPECT_EQ(Face(a, c, b, false).Points(), (std::vector<Point>{a, b, c}));

  const Face f(a, b, c, true);
  EXPECT_EQ(a.Faces(), std::vector<Face>{f});
  EXPECT_EQ(f.GetOtherPoints(b), (std::vector<Point>{a, c}));
  // Written as try and catch because the text of the exception is checked as well as its type.
  try {
    (void)f.GetOtherPoints(d);
    ADD_FAILURE() << "a foreign point was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Given point must be one of the points on the face!");
  }
  EXPECT_TRUE(f.IsAdjacentToFace(Face(a, b, d, false)));
  // Only point a is shared here; one common corner is not an edge.
  EXPECT_FALSE(f.IsAdjacentToFace(Face(a, d, Point(Vec3(5, 5, 9)), false)));
  EXPECT_FALSE(f.IsAdjacentToFace(f)) << "three ids in common is not adjacent";

  const int before = Point::IDList;
  const Point centre = f.GetCenter();
  EXPECT_EQ(centre.IdNumber(), before);
  EXPECT_EQ(centre.Position(), (a.Position() + b.Position() + c.Position()) / 3.0f);

  EXPECT_EQ(Point(Vec3(1)).GetOrderedFaces().size(), 0u);
  // The pattern is that of a random (version 4) UUID. The id belongs to the face object, so a
  // second face on the same points gets another one.
  const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(f.ID(), guid)) << f.ID();
  EXPECT_NE(f.ID(), Face(a, b, c, false).ID());
}

TEST(Point, OrderedFacesNeedARing) {
  const Point centre(Vec3(0, 0, 10)), p1(Vec3(1, 0, 10)), p2(Vec3(0, 1, 10)), p3(Vec3(-1, 0, 10)), far1(Vec3(5, 5, 10)),
      far2(Vec3(6, 5, 10));
  Point c = centre;
  c.AssignFace(Face(centre, p1, p2, false));
  // This face shares only the centre with the first one, so no chain can be formed, and the call
  // must throw instead of searching on.
  c.AssignFace(Face(centre, far1, far2, false));
  EXPECT_THROW(c.GetOrderedFaces(), std::runtime_error);
  Point ring(Vec3(0, 0, 10));
  // Registered out of order on purpose: f1 and f3 share ring and p2, f3 and f2 share ring and p3.
  // The chain is therefore f1, f3, f2, and it need not close to be accepted.
  const Face f1(ring, p1, p2, false), f2(ring, p3, Point(Vec3(0, -1, 10)), false), f3(ring, p2, p3, false);
  for (const Face& f : {f1, f2, f3}) ring.AssignFace(f);
  EXPECT_EQ(ring.GetOrderedFaces(), (std::vector<Face>{f1, f3, f2}));
}

TEST(HexMapTile, CoordinateAndSphereParametersGoThroughTheSerializer) {
  Pelmar::HexMapTile tile;
  EXPECT_EQ(tile.ID, glm::ivec3(0));
  // Three different values, one of them negative, so that a swapped axis or a lost sign would
  // show.
  tile.ID = {1, -2, 3};
  Pelmar::HexMapTile loaded;
  auto json = engine::serialize::toJson(tile);
  EXPECT_TRUE(engine::serialize::fromJson(json, loaded).empty());
  EXPECT_EQ(loaded.ID, glm::ivec3(1, -2, 3));

  HexSphere sphere;
  sphere.HexSphereBuild(3, 2, 0.5f);
  HexSphere copy;
  json = engine::serialize::toJson(sphere);
  EXPECT_TRUE(engine::serialize::fromJson(json, copy).empty());
  EXPECT_EQ(copy.Radius(), 3);
  EXPECT_EQ(copy.Divisions(), 2);
  EXPECT_EQ(copy.HexSize(), 0.5f);
  // Loading restores radius, divisions and size but does not run the build, so a loaded sphere has
  // no mesh yet.
  EXPECT_EQ(copy.MeshDetails(), nullptr) << "the mesh is not stored";
}

}  // namespace
