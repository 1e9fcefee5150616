#include "toolkit/geometry/hex_sphere/hex_sphere.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/jobs/jobs.h"
#include "engine/serialize/serialize.h"

namespace Pelmar {
HexMapTile::~HexMapTile() = default;
CRANKSET_STORED_COMPONENT(HexMapTile);
}  // namespace Pelmar

namespace Pelmar::HexSphere {

using engine::Vec3;

namespace {

constexpr float kPointComparisonAccuracy = 0.0001f;
constexpr float kIcosahedronT = 157.07964f;  // 100 × π/2 in single precision

// A sphere's vertex has at most six faces (five at the twelve base vertices).
constexpr int kMaxVertexFaces = 6;

enum Kind : uint8_t {
  kFreePoint = 1,
  kVertex,  // a vertex of a built sphere (its index)
  kCorner,  // a tile corner of a built sphere (tile × 8 + corner)
  kFreeFace,
  kSphereFace,  // a base or cut face of a built sphere (its index; the 20 base faces first)
  kFanFace,     // a tile triangle of a built sphere (tile × 4 + triangle)
  kFreeTile,
  kSphereTile,
};

detail::Ref makeRef(Kind kind, uint64_t index) { return (uint64_t(kind) << 56) | index; }
Kind kindOf(detail::Ref r) { return Kind(r >> 56); }
uint64_t indexOf(detail::Ref r) { return r & ((uint64_t(1) << 56) - 1); }

// Unity-style helpers, written out so every path computes the same bits.
Vec3 lerpClamped(Vec3 a, Vec3 b, float t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return a + (b - a) * t;
}
float magnitude(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 normalizedOrZero(Vec3 v) {
  const float m = magnitude(v);
  return m > 1e-5f ? v / m : Vec3(0);
}
// The outward test of the face constructor: keep p1, p2, p3 when the normal of that order
// points away from the origin, else swap the last two.
bool keepsOrder(Vec3 p1, Vec3 p2, Vec3 p3) {
  const Vec3 centre = (p1 + p2 + p3) / 3.0f;
  const Vec3 normal = normalizedOrZero(glm::cross(p2 - p1, p3 - p1));
  const Vec3 away = centre + normal;
  // |centre| < |away| compared as the square roots are; the squares settle all but near-ties.
  const float a2 = centre.x * centre.x + centre.y * centre.y + centre.z * centre.z;
  const float b2 = away.x * away.x + away.y * away.y + away.z * away.z;
  if (!(a2 < b2)) return a2 >= b2 ? false : std::sqrt(a2) < std::sqrt(b2);
  if (b2 > a2 * 1.000001f) return true;
  return std::sqrt(a2) < std::sqrt(b2);
}
Vec3 projectToSphere(Vec3 p, float radius, float t) { return p * (radius / magnitude(p)) * t; }
bool overlapping(Vec3 a, Vec3 b) {
  return std::abs(a.x - b.x) <= kPointComparisonAccuracy && std::abs(a.y - b.y) <= kPointComparisonAccuracy &&
         std::abs(a.z - b.z) <= kPointComparisonAccuracy;
}
float clampSize(float size) {
  // min then max as the comparisons a < b ? a : b read, so a NaN size ends as 1
  const float s = size < 1.0f ? size : 1.0f;
  return s > 0.01f ? s : 0.01f;
}

// splitmix64: fast, and its 2^64 outputs from one stream never repeat.
struct GuidSource {
  uint64_t state;
  explicit GuidSource(uint64_t seed) : state(seed) {}
  GuidSource() {
    std::random_device rd;
    state = (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(reinterpret_cast<uintptr_t>(this));
  }
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  Guid guid() {
    Guid g{next(), next()};
    g.hi = (g.hi & ~uint64_t(0xF000)) | 0x4000;                      // version 4
    g.lo = (g.lo & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);  // variant 10xx
    return g;
  }
};
GuidSource& guidSource() {
  static thread_local GuidSource source;
  return source;
}

uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A version-4 GUID from a random key and a number: both halves are bijective mixes of the number,
// so the ids of one key repeat only if two mixes agree in 122 bits.
Guid guidFromKey(uint64_t keyHi, uint64_t keyLo, uint64_t number) {
  Guid g{mix64(keyHi + number * 0x9E3779B97F4A7C15ull), mix64(keyLo ^ number)};
  g.hi = (g.hi & ~uint64_t(0xF000)) | 0x4000;
  g.lo = (g.lo & ~(uint64_t(0xC) << 60)) | (uint64_t(0x8) << 60);
  return g;
}

}  // namespace

Guid Guid::NewGuid() { return guidSource().guid(); }

std::string Guid::ToString() const {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", uint32_t(hi >> 32), uint32_t(hi >> 16) & 0xFFFF,
                     uint32_t(hi) & 0xFFFF, uint32_t(lo >> 48), lo & 0xFFFFFFFFFFFFull);
}

namespace detail {

// A reference held inside a store: `store` is null when it points into the holding store itself
// (so a store never keeps itself alive).
struct Link {
  std::shared_ptr<Store> store;
  Ref ref = 0;
};

struct Store {
  // Free objects (made with the public constructors).
  struct FreePoint {
    Vec3 position;
    int id;
    uint32_t faceList;  // shared by a point and its projections
  };
  struct FreeFace {
    Guid id;
    std::array<Link, 3> points;
  };
  struct FreeTile {
    Link center;
    std::vector<Link> corners, faces, neighbourCenters;
    std::vector<std::string> neighbourIds;
    Vec3 centroid{0};
    std::string myCenterId;
    int edgeCount = 0;
    float radius = 0, size = 0;
  };
  std::vector<FreePoint> freePoints;
  std::vector<std::vector<Link>> faceLists;
  std::vector<FreeFace> freeFaces;
  std::vector<FreeTile> freeTiles;

  // A built sphere, in flat arrays.
  std::vector<Vec3> vertexPosition;
  std::vector<int> vertexId;
  std::vector<std::array<uint32_t, kMaxVertexFaces>> vertexFaces;  // registration order
  std::vector<uint8_t> vertexFaceCount;
  std::vector<std::array<uint32_t, 3>> facePoints;  // vertex indices in stored order
  struct SphereTile {
    Vec3 centroid;
    int idBase;            // the counter when the tile's build began: k face centres, then k corners
    uint32_t firstVertex;  // its corners in the mesh; its triangles start at firstVertex - 2 × tile
    uint8_t edgeCount;
    uint8_t swapped;  // bit j: triangle j is stored as (corner0, corner j+2, corner j+1)
    std::array<uint32_t, kMaxVertexFaces> neighbours;  // vertex indices, ring order
  };
  std::vector<SphereTile> tiles;
  // Face ids: one random key per build, mixed with each face's number (the 20 base faces, the
  // cut faces, then the tile triangles), so every face of a sphere has its own id, none is stored.
  uint64_t idKeyHi = 0, idKeyLo = 0;
  Guid faceGuid(uint64_t number) const { return guidFromKey(idKeyHi, idKeyLo, number); }
  std::shared_ptr<const MeshDetails> mesh;
  float radius = 0, size = 0;

  Link link(const std::shared_ptr<Store>& holder, const std::shared_ptr<Store>& target, Ref ref) const {
    return Link{holder.get() == target.get() ? nullptr : target, ref};
  }
};

}  // namespace detail

namespace {

using detail::Link;
using detail::Store;

// The pool of free objects of this thread; replaced by a fresh one once no handle refers to it.
std::shared_ptr<Store>& freePool() {
  static thread_local std::shared_ptr<Store> pool;
  if (!pool ||
      (pool.use_count() == 1 && (!pool->freePoints.empty() || !pool->freeFaces.empty() || !pool->freeTiles.empty())))
    pool = std::make_shared<Store>();
  return pool;
}

const std::shared_ptr<Store>& resolve(const Link& l, const std::shared_ptr<Store>& holder) {
  return l.store ? l.store : holder;
}

void requireStore(const std::shared_ptr<Store>& s) {
  if (!s) throw std::logic_error("hex sphere handle refers to nothing");
}

[[noreturn]] void readOnly(const char* what) {
  throw std::logic_error(fmt::format("{}: the points, faces and tiles of a built sphere are read-only", what));
}

}  // namespace

// ---- Point -------------------------------------------------------------------------------------

Point::Point(Vec3 position) {
  std::shared_ptr<Store>& pool = freePool();
  store_ = pool;
  pool->faceLists.emplace_back();
  pool->freePoints.push_back({position, IDList++, uint32_t(pool->faceLists.size() - 1)});
  ref_ = makeRef(kFreePoint, pool->freePoints.size() - 1);
}

Vec3 Point::Position() const {
  requireStore(store_);
  const Store& s = *store_;
  const uint64_t i = indexOf(ref_);
  switch (kindOf(ref_)) {
    case kFreePoint:
      return s.freePoints[i].position;
    case kVertex:
      return s.vertexPosition[i];
    case kCorner:
      return s.mesh->Vertices()[s.tiles[i / 8].firstVertex + i % 8];
    default:
      throw std::logic_error("not a point");
  }
}

int Point::IdNumber() const {
  requireStore(store_);
  const Store& s = *store_;
  const uint64_t i = indexOf(ref_);
  switch (kindOf(ref_)) {
    case kFreePoint:
      return s.freePoints[i].id;
    case kVertex:
      return s.vertexId[i];
    case kCorner: {
      const Store::SphereTile& t = s.tiles[i / 8];
      return t.idBase + t.edgeCount + int(i % 8);
    }
    default:
      throw std::logic_error("not a point");
  }
}

std::string Point::ID() const { return std::to_string(IdNumber()); }

std::vector<Face> Point::Faces() const {
  requireStore(store_);
  const Store& s = *store_;
  const uint64_t i = indexOf(ref_);
  std::vector<Face> out;
  switch (kindOf(ref_)) {
    case kFreePoint:
      for (const Link& l : s.faceLists[s.freePoints[i].faceList]) out.push_back(Face(resolve(l, store_), l.ref));
      break;
    case kVertex:
      for (int k = 0; k < s.vertexFaceCount[i]; ++k)
        out.push_back(Face(store_, makeRef(kSphereFace, s.vertexFaces[i][k])));
      break;
    case kCorner: {
      // The fan triangle j holds corners 0, j + 1 and j + 2.
      const uint64_t t = i / 8, c = i % 8;
      const int triangles = s.tiles[t].edgeCount - 2;
      for (int j = 0; j < triangles; ++j)
        if (c == 0 || c == uint64_t(j) + 1 || c == uint64_t(j) + 2)
          out.push_back(Face(store_, makeRef(kFanFace, t * 4 + j)));
      break;
    }
    default:
      throw std::logic_error("not a point");
  }
  return out;
}

void Point::AssignFace(const Face& face) {
  requireStore(store_);
  if (kindOf(ref_) != kFreePoint) readOnly("AssignFace");
  Store& s = *store_;
  s.faceLists[s.freePoints[indexOf(ref_)].faceList].push_back(s.link(store_, face.store_, face.ref_));
}

std::vector<Point> Point::Subdivide(const Point& target, int count,
                                    const std::function<Point(const Point&)>& findDuplicatePointIfExists) const {
  const Vec3 from = Position(), to = target.Position();
  std::vector<Point> out;
  out.reserve(size_t(std::max(count, 0)) + 2);
  out.push_back(*this);
  for (int i = 1; i <= count; ++i) {
    const float c = float(i) / float(count);
    out.push_back(findDuplicatePointIfExists(Point(to * c + from * (1 - c))));
  }
  out.push_back(target);
  return out;
}

Point Point::ProjectToSphere(float radius, float t) const {
  requireStore(store_);
  const Vec3 p = projectToSphere(Position(), radius, t);
  if (kindOf(ref_) == kFreePoint) {
    // Beside its source, sharing the same face list (not a copy).
    Store& s = *store_;
    s.freePoints.push_back({p, IdNumber(), s.freePoints[indexOf(ref_)].faceList});
    return Point(store_, makeRef(kFreePoint, s.freePoints.size() - 1));
  }
  // A point of a built sphere: its faces can no longer change, so a copy of the list reads the same.
  std::shared_ptr<Store>& pool = freePool();
  std::vector<Link> faces;
  for (const Face& f : Faces()) faces.push_back(pool->link(pool, f.store_, f.ref_));
  pool->faceLists.push_back(std::move(faces));
  pool->freePoints.push_back({p, IdNumber(), uint32_t(pool->faceLists.size() - 1)});
  return Point(pool, makeRef(kFreePoint, pool->freePoints.size() - 1));
}

std::vector<Face> Point::GetOrderedFaces() const {
  const std::vector<Face> faces = Faces();
  if (faces.empty()) return faces;
  std::vector<Face> ordered{faces[0]};
  std::vector<Guid> used{faces[0].IdValue()};
  while (ordered.size() < faces.size()) {
    const Face current = ordered.back();
    bool found = false;
    for (const Face& f : faces) {
      const Guid id = f.IdValue();
      if (std::find(used.begin(), used.end(), id) != used.end() || !f.IsAdjacentToFace(current)) continue;
      ordered.push_back(f);
      used.push_back(id);
      found = true;
      break;
    }
    if (!found) throw std::runtime_error("no matching element: the point's faces form no ring of adjacent faces");
  }
  return ordered;
}

bool Point::IsOverlapping(const Point& a, const Point& b) { return overlapping(a.Position(), b.Position()); }

std::string Point::ToString() const {
  const Vec3 p = Position();
  return fmt::format("{0},{1},{2}", p.x, p.y, p.z);
}

std::string Point::ToJson() const {
  const Vec3 p = Position();
  return fmt::format("{{\"x\":{0},\"y\":{1},\"z\":{2}, \"guid\":\"{3}\"}}", p.x, p.y, p.z, ID());
}

// ---- Face --------------------------------------------------------------------------------------

Face::Face(const Point& point1, const Point& point2, const Point& point3, bool trackFaceInPoints) {
  if (trackFaceInPoints)
    for (const Point* p : {&point1, &point2, &point3})
      if (kindOf(p->ref_) != kFreePoint) readOnly("a tracked Face");
  std::shared_ptr<Store>& pool = freePool();
  store_ = pool;
  const bool keep = keepsOrder(point1.Position(), point2.Position(), point3.Position());
  const Point& second = keep ? point2 : point3;
  const Point& third = keep ? point3 : point2;
  pool->freeFaces.push_back(
      {Guid::NewGuid(),
       {pool->link(pool, point1.store_, point1.ref_), pool->link(pool, second.store_, second.ref_),
        pool->link(pool, third.store_, third.ref_)}});
  ref_ = makeRef(kFreeFace, pool->freeFaces.size() - 1);
  if (trackFaceInPoints) {
    // Copies, as AssignFace may grow the pool's vectors under the references.
    const Point p0 = point1, p1 = second, p2 = third;
    for (Point p : {p0, p1, p2}) p.AssignFace(*this);
  }
}

Guid Face::IdValue() const {
  requireStore(store_);
  const Store& s = *store_;
  const uint64_t i = indexOf(ref_);
  switch (kindOf(ref_)) {
    case kFreeFace:
      return s.freeFaces[i].id;
    case kSphereFace:
      return s.faceGuid(i);
    case kFanFace:
      return s.faceGuid(s.facePoints.size() + s.tiles[i / 4].firstVertex - 2 * (i / 4) + i % 4);
    default:
      throw std::logic_error("not a face");
  }
}

std::string Face::ID() const { return IdValue().ToString(); }

std::vector<Point> Face::Points() const {
  requireStore(store_);
  const Store& s = *store_;
  const uint64_t i = indexOf(ref_);
  std::vector<Point> out;
  out.reserve(3);
  switch (kindOf(ref_)) {
    case kFreeFace:
      for (const Link& l : s.freeFaces[i].points) out.push_back(Point(resolve(l, store_), l.ref));
      break;
    case kSphereFace:
      for (uint32_t v : s.facePoints[i]) out.push_back(Point(store_, makeRef(kVertex, v)));
      break;
    case kFanFace: {
      const uint64_t t = i / 4, j = i % 4;
      const bool swapped = (s.tiles[t].swapped >> j) & 1;
      for (uint64_t c : {uint64_t(0), swapped ? j + 2 : j + 1, swapped ? j + 1 : j + 2})
        out.push_back(Point(store_, makeRef(kCorner, t * 8 + c)));
      break;
    }
    default:
      throw std::logic_error("not a face");
  }
  return out;
}

std::vector<Point> Face::GetOtherPoints(const Point& point) const {
  const int id = point.IdNumber();
  std::vector<Point> points = Points();
  if (std::none_of(points.begin(), points.end(), [&](const Point& p) { return p.IdNumber() == id; }))
    throw std::invalid_argument("Given point must be one of the points on the face!");
  std::erase_if(points, [&](const Point& p) { return p.IdNumber() == id; });
  return points;
}

bool Face::IsAdjacentToFace(const Face& face) const {
  auto ids = [](const Face& f) {
    std::vector<int> out;
    for (const Point& p : f.Points()) out.push_back(p.IdNumber());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<int> a = ids(*this), b = ids(face);
  int common = 0;
  for (int id : a) common += std::binary_search(b.begin(), b.end(), id);
  return common == 2;
}

Point Face::GetCenter() const {
  const std::vector<Point> p = Points();
  return Point((p[0].Position() + p[1].Position() + p[2].Position()) / 3.0f);
}

// ---- Tile --------------------------------------------------------------------------------------

Tile::Tile() {
  std::shared_ptr<Store>& pool = freePool();
  store_ = pool;
  pool->freeTiles.emplace_back();
  ref_ = makeRef(kFreeTile, pool->freeTiles.size() - 1);
}

void Tile::Build(const Point& center, float radius, float size) {
  requireStore(store_);
  if (kindOf(ref_) != kFreeTile) readOnly("Tile::Build");
  Store::FreeTile built;
  built.radius = radius;
  built.size = clampSize(size);
  const std::vector<Face> ordered = center.GetOrderedFaces();

  std::vector<Point> neighbourCenters;
  for (const Face& face : ordered)
    for (const Point& p : face.GetOtherPoints(center))
      if (std::none_of(neighbourCenters.begin(), neighbourCenters.end(),
                       [&](const Point& q) { return q.IdNumber() == p.IdNumber(); }))
        neighbourCenters.push_back(p);

  // Every face centre first (each takes an id), then the corners (each takes one more).
  std::vector<Vec3> positions;
  for (const Face& face : ordered)
    positions.push_back(lerpClamped(center.Position(), face.GetCenter().Position(), built.size));
  std::vector<Point> corners;
  for (Vec3 c : positions) corners.push_back(Point(c).ProjectToSphere(radius, 0.5f));

  if (corners.size() < 5)
    throw std::out_of_range(
        fmt::format("Tile::Build: the centre has {} faces; a tile needs at least five", corners.size()));
  std::vector<Face> faces;
  for (size_t j = 1; j + 1 < std::min<size_t>(corners.size(), 6); ++j)
    faces.push_back(Face(corners[0], corners[j], corners[j + 1], true));

  std::shared_ptr<Store>& pool = store_;
  auto links = [&](const auto& handles) {
    std::vector<Link> out;
    for (const auto& h : handles) out.push_back(pool->link(pool, h.store_, h.ref_));
    return out;
  };
  built.center = pool->link(pool, center.store_, center.ref_);
  built.corners = links(corners);
  built.faces = links(faces);
  built.neighbourCenters = links(neighbourCenters);
  built.edgeCount = int(corners.size());
  built.myCenterId = center.ID();
  Vec3 sum(0);
  for (const Point& p : corners) sum += p.Position();
  built.centroid = sum / float(corners.size());
  store_->freeTiles[indexOf(ref_)] = std::move(built);
}

void Tile::ResolveNeighbourTiles(std::span<const Tile>) {
  requireStore(store_);
  if (kindOf(ref_) != kFreeTile) return;  // a built sphere's tiles have their ids already
  std::vector<std::string> ids;
  for (const Point& p : NeighbourCenters()) ids.push_back(p.ID());
  store_->freeTiles[indexOf(ref_)].neighbourIds = std::move(ids);
}

void Tile::ResolveNeighbourTiles(const TileList&) { ResolveNeighbourTiles(std::span<const Tile>{}); }

Point Tile::Center() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  if (kindOf(ref_) == kSphereTile) return Point(store_, makeRef(kVertex, i));
  const Link& l = store_->freeTiles[i].center;
  if (!l.ref) throw std::logic_error("Tile::Center: the tile is not built");
  return Point(resolve(l, store_), l.ref);
}

std::vector<Point> Tile::Points() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  std::vector<Point> out;
  if (kindOf(ref_) == kSphereTile) {
    for (uint64_t c = 0; c < store_->tiles[i].edgeCount; ++c) out.push_back(Point(store_, makeRef(kCorner, i * 8 + c)));
  } else {
    for (const Link& l : store_->freeTiles[i].corners) out.push_back(Point(resolve(l, store_), l.ref));
  }
  return out;
}

std::vector<Face> Tile::Faces() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  std::vector<Face> out;
  if (kindOf(ref_) == kSphereTile) {
    for (uint64_t j = 0; j + 2 < store_->tiles[i].edgeCount; ++j)
      out.push_back(Face(store_, makeRef(kFanFace, i * 4 + j)));
  } else {
    for (const Link& l : store_->freeTiles[i].faces) out.push_back(Face(resolve(l, store_), l.ref));
  }
  return out;
}

std::vector<Tile> Tile::Neighbours() const { return {}; }

std::vector<Point> Tile::NeighbourCenters() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  std::vector<Point> out;
  if (kindOf(ref_) == kSphereTile) {
    const Store::SphereTile& t = store_->tiles[i];
    for (int k = 0; k < t.edgeCount; ++k) out.push_back(Point(store_, makeRef(kVertex, t.neighbours[k])));
  } else {
    for (const Link& l : store_->freeTiles[i].neighbourCenters) out.push_back(Point(resolve(l, store_), l.ref));
  }
  return out;
}

std::vector<std::string> Tile::NeighbourIds() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  if (kindOf(ref_) != kSphereTile) return store_->freeTiles[i].neighbourIds;
  const Store::SphereTile& t = store_->tiles[i];
  std::vector<std::string> out;
  for (int k = 0; k < t.edgeCount; ++k) out.push_back(std::to_string(store_->vertexId[t.neighbours[k]]));
  return out;
}

Vec3 Tile::Centroid() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  return kindOf(ref_) == kSphereTile ? store_->tiles[i].centroid : store_->freeTiles[i].centroid;
}

std::string Tile::myCenterId() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  return kindOf(ref_) == kSphereTile ? std::to_string(store_->vertexId[i]) : store_->freeTiles[i].myCenterId;
}

int Tile::edgeCount() const {
  requireStore(store_);
  const uint64_t i = indexOf(ref_);
  return kindOf(ref_) == kSphereTile ? store_->tiles[i].edgeCount : store_->freeTiles[i].edgeCount;
}

float Tile::Radius() const {
  requireStore(store_);
  return kindOf(ref_) == kSphereTile ? store_->radius : store_->freeTiles[indexOf(ref_)].radius;
}

float Tile::Size() const {
  requireStore(store_);
  return kindOf(ref_) == kSphereTile ? store_->size : store_->freeTiles[indexOf(ref_)].size;
}

// ---- TileList ----------------------------------------------------------------------------------

size_t TileList::size() const { return build_ && *build_ ? (*build_)->tiles.size() : 0; }
Tile TileList::operator[](size_t i) const { return Tile(build_ ? *build_ : nullptr, makeRef(kSphereTile, i)); }
Tile TileList::at(size_t i) const {
  if (i >= size()) throw std::out_of_range(fmt::format("tile {} of {}", i, size()));
  return (*this)[i];
}

// ---- HexSphere ---------------------------------------------------------------------------------

namespace {

// The point cache: finds the first earlier vertex (lowest index) within 0.0001 on every axis, as a
// scan of the whole list would, through a grid of cells much larger than the tolerance, so that a
// query nearly always reads one cell.
class PointCache {
 public:
  PointCache(Store& s, int divisions, size_t expected) : s_(s), inv_(double(divisions) / 100.0) {
    size_t cap = 64;
    while (cap < expected * 2) cap <<= 1;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
    next_.reserve(expected);
  }

  // A new vertex that no point, earlier or later, can come within the tolerance of (see the cut).
  uint32_t append(Vec3 p, int id) {
    s_.vertexPosition.push_back(p);
    s_.vertexId.push_back(id);
    next_.push_back(UINT32_MAX);
    return uint32_t(s_.vertexPosition.size() - 1);
  }

  // The index of the vertex for a new point at `p` (which has taken id `id`).
  uint32_t cache(Vec3 p, int id) {
    const double tol = double(kPointComparisonAccuracy) * 1.001;
    std::array<int64_t, 3> lo, hi;
    for (int a = 0; a < 3; ++a) {
      lo[a] = cell(double(p[a]) - tol);
      hi[a] = cell(double(p[a]) + tol);
    }
    uint32_t best = UINT32_MAX;
    for (int64_t x = lo[0]; x <= hi[0]; ++x)
      for (int64_t y = lo[1]; y <= hi[1]; ++y)
        for (int64_t z = lo[2]; z <= hi[2]; ++z) {
          const Slot* slot = find({x, y, z});
          if (!slot) continue;
          for (uint32_t v = slot->head; v != UINT32_MAX; v = next_[v])
            if (v < best && overlapping(s_.vertexPosition[v], p)) best = v;
        }
    if (best != UINT32_MAX) return best;
    const uint32_t v = uint32_t(s_.vertexPosition.size());
    s_.vertexPosition.push_back(p);
    s_.vertexId.push_back(id);
    Slot& slot = insert({cell(p.x), cell(p.y), cell(p.z)});
    next_.push_back(slot.head);
    slot.head = v;
    return v;
  }

 private:
  struct Slot {
    std::array<int64_t, 3> key{};
    uint32_t head = UINT32_MAX;
    bool used = false;
  };
  int64_t cell(double x) const { return int64_t(std::floor(x * inv_)); }
  size_t hash(const std::array<int64_t, 3>& k) const {
    uint64_t h = uint64_t(k[0]) * 0x9E3779B97F4A7C15ull ^ uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full ^
                 uint64_t(k[2]) * 0x165667B19E3779F9ull;
    return size_t(h ^ (h >> 29)) & mask_;
  }
  const Slot* find(const std::array<int64_t, 3>& k) const {
    for (size_t i = hash(k);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.key == k) return &slot;
    }
  }
  Slot& insert(const std::array<int64_t, 3>& k) {
    if ((++filled_) * 2 > slots_.size()) grow();
    for (size_t i = hash(k);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.used) {
        slot.used = true;
        slot.key = k;
        return slot;
      }
      if (slot.key == k) {
        --filled_;
        return slot;
      }
    }
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& o : old) {
      if (!o.used) continue;
      for (size_t i = hash(o.key);; i = (i + 1) & mask_)
        if (!slots_[i].used) {
          slots_[i] = o;
          break;
        }
    }
  }

  Store& s_;
  double inv_;
  std::vector<Slot> slots_;
  size_t mask_ = 0, filled_ = 0;
  std::vector<uint32_t> next_;
};

// The face constructor's outward order, for the face at index f.
void makeFace(Store& s, size_t f, uint32_t a, uint32_t b, uint32_t c) {
  const bool keep = keepsOrder(s.vertexPosition[a], s.vertexPosition[b], s.vertexPosition[c]);
  s.facePoints[f] = keep ? std::array<uint32_t, 3>{a, b, c} : std::array<uint32_t, 3>{a, c, b};
}

// Adjacent faces share exactly two distinct points (vertex indices stand for ids: every vertex of
// a sphere has its own id).
bool adjacent(const std::array<uint32_t, 3>& a, const std::array<uint32_t, 3>& b) {
  int common = 0;
  for (int i = 0; i < 3; ++i) {
    bool repeated = false;
    for (int k = 0; k < i; ++k) repeated |= a[k] == a[i];
    if (!repeated) common += (a[i] == b[0] || a[i] == b[1] || a[i] == b[2]);
  }
  return common == 2;
}

}  // namespace

HexSphere::HexSphere(const HexSphere& other)
    : _radius(other._radius),
      _divisions(other._divisions),
      _hexSize(other._hexSize),
      store_(other.store_),
      build_(std::make_shared<std::shared_ptr<Store>>(other.store_)) {}

HexSphere& HexSphere::operator=(const HexSphere& other) {
  _radius = other._radius;
  _divisions = other._divisions;
  _hexSize = other._hexSize;
  store_ = other.store_;
  *build_ = store_;
  return *this;
}

void HexSphere::HexSphereBuild(float radius, int divisions, float hexSize) {
  if (divisions < 1)
    throw std::out_of_range(
        fmt::format("HexSphereBuild: divisions must be at least 1 (got {}); nothing was changed", divisions));
  // Every id the build hands out: the cut edges and rows, then two per tile corner.
  const int64_t n = divisions, vertices = 10 * n * n + 2;
  const int64_t ids = 12 + 20 * (2 * n + n * (n + 1) / 2) + 2 * (6 * vertices - 12);
  if (ids > INT_MAX)
    throw std::out_of_range(
        fmt::format("HexSphereBuild: {} divisions would need {} point ids, more than an int holds", divisions, ids));

  Point::IDList = 0;
  _radius = radius;
  _divisions = divisions;
  _hexSize = hexSize;

  auto store = std::make_shared<Store>();
  Store& s = *store;
  s.radius = radius;
  s.size = clampSize(hexSize);
  s.vertexPosition.reserve(size_t(vertices));
  s.vertexId.reserve(size_t(vertices));
  const size_t cutFaces = size_t(20 * n * n), totalFaces = 20 + cutFaces;
  s.facePoints.resize(totalFaces);
  PointCache cache(s, divisions, size_t(12 + 30 * n));  // the points on base edges

  // The icosahedron: 12 points, then 20 faces not registered with their points.
  const float T = kIcosahedronT;
  const Vec3 corners[12] = {{100, T, 0},  {-100, T, 0},  {100, -T, 0}, {-100, -T, 0}, {0, 100, T},  {0, -100, T},
                            {0, 100, -T}, {0, -100, -T}, {T, 0, 100},  {-T, 0, 100},  {T, 0, -100}, {-T, 0, -100}};
  uint32_t base[12];
  for (int i = 0; i < 12; ++i) base[i] = cache.cache(corners[i], Point::IDList++);
  static constexpr int kBaseFaces[20][3] = {{0, 1, 4},  {1, 9, 4},  {4, 9, 5},  {5, 9, 3},  {2, 3, 7},
                                            {3, 2, 5},  {7, 10, 2}, {0, 8, 10}, {0, 4, 8},  {8, 2, 10},
                                            {8, 4, 5},  {8, 5, 2},  {1, 0, 6},  {3, 9, 11}, {6, 10, 7},
                                            {3, 11, 7}, {11, 6, 7}, {6, 0, 10}, {11, 1, 6}, {9, 1, 11}};
  GuidSource& guids = guidSource();
  s.idKeyHi = guids.next();
  s.idKeyLo = guids.next();
  for (size_t f = 0; f < 20; ++f)
    makeFace(s, f, base[kBaseFaces[f][0]], base[kBaseFaces[f][1]], base[kBaseFaces[f][2]]);

  // Cut every base face into rows; the points come first, in the order the rows make them (this
  // fixes every vertex index and id), kept as one triangular grid per base face: row r holds
  // r + 1 points, from edge AB to edge AC.
  const size_t gridSize = size_t((n + 1) * (n + 2) / 2);
  std::vector<uint32_t> grids(20 * gridSize);
  {
    std::vector<uint32_t> ab(size_t(n) + 2), ac(size_t(n) + 2), row(size_t(n) + 2);
    // Only points on the edges of a base face can meet points of other faces or earlier rows.
    // A point inside a base face lies at least a small triangle's height (over 165 / divisions)
    // from every other point of the cut, far beyond the 0.0001 tolerance and the rounding (under
    // 0.0001 at these coordinates) for every division count the ids allow, so the cache would
    // return the point itself: it is appended without a look-up and never looked up later.
    auto subdivide = [&](uint32_t from, uint32_t to, int count, bool interior, std::vector<uint32_t>& out) {
      out[0] = from;
      const Vec3 a = s.vertexPosition[from], b = s.vertexPosition[to];
      for (int i = 1; i <= count; ++i) {
        const float c = float(i) / float(count);
        const Vec3 p = b * c + a * (1 - c);
        out[size_t(i)] = interior && i < count ? cache.append(p, Point::IDList++) : cache.cache(p, Point::IDList++);
      }
      out[size_t(count) + 1] = to;
    };
    for (size_t f = 0; f < 20; ++f) {
      const std::array<uint32_t, 3> abc = s.facePoints[f];
      uint32_t* grid = &grids[f * gridSize];
      subdivide(abc[0], abc[1], divisions, false, ab);
      subdivide(abc[0], abc[2], divisions, false, ac);
      grid[0] = abc[0];
      for (int r = 1; r <= divisions; ++r) {
        subdivide(ab[size_t(r)], ac[size_t(r)], r, r < divisions, row);  // the last row is edge BC
        std::copy_n(row.begin(), r + 1, grid + r * (r + 1) / 2);
      }
    }
  }
  const size_t vertexCount = s.vertexPosition.size();

  // The cut faces, in the order the rows make them: in row r of base face f, for j = 0 .. r - 1,
  // the face (previous[j], current[j], current[j + 1]) and, for j > 0, (previous[j - 1],
  // previous[j], current[j]); row r starts at (r - 1)² within the face's n². Independent, so
  // they are made on the job system, one base face per job.
  struct CutJob {
    const uint32_t* grids;
    size_t gridSize;
    int divisions;
    Store* s;
    void execute(int f) const {
      const uint32_t* grid = grids + size_t(f) * gridSize;
      const size_t first = 20 + size_t(f) * size_t(divisions) * size_t(divisions);
      for (int r = 1; r <= divisions; ++r) {
        const uint32_t* previous = grid + (r - 1) * r / 2;
        const uint32_t* current = grid + r * (r + 1) / 2;
        const size_t rowStart = first + size_t(r - 1) * size_t(r - 1);
        for (int j = 0; j < r; ++j) {
          makeFace(*s, rowStart + size_t(j == 0 ? 0 : 2 * j - 1), previous[j], current[j], current[j + 1]);
          if (j > 0) makeFace(*s, rowStart + size_t(2 * j), previous[j - 1], previous[j], current[j]);
        }
      }
    }
  };
  engine::scheduleParallelFor(CutJob{grids.data(), gridSize, divisions, &s}, 20, 1).complete();

  // Each point's faces in the order the faces were made.
  s.vertexFaceCount.assign(vertexCount, 0);
  s.vertexFaces.resize(vertexCount);
  for (size_t f = 20; f < totalFaces; ++f)
    for (uint32_t v : s.facePoints[f]) {
      uint8_t& count = s.vertexFaceCount[v];
      if (count == kMaxVertexFaces) throw std::logic_error("HexSphereBuild: a vertex gathered more than six faces");
      s.vertexFaces[v][count++] = uint32_t(f);
    }

  // One tile around every vertex, in vertex order. Where each tile's ids, corners and
  // triangles go follows from the face counts, so the tiles are built on the job system in
  // blocks.
  s.tiles.resize(vertexCount);
  size_t cornerCount = 0;
  for (size_t v = 0; v < vertexCount; ++v) {
    if (s.vertexFaceCount[v] < 5)
      throw std::out_of_range(fmt::format("HexSphereBuild: vertex {} has {} faces; a tile needs at least five", v,
                                          int(s.vertexFaceCount[v])));
    s.tiles[v].firstVertex = uint32_t(cornerCount);
    s.tiles[v].idBase = Point::IDList + 2 * int(cornerCount);  // k face centres, then k corners
    cornerCount += s.vertexFaceCount[v];
  }
  Point::IDList += 2 * int(cornerCount);
  std::vector<Vec3> meshVertices(cornerCount);
  std::vector<int> triangles(3 * (cornerCount - 2 * vertexCount));

  struct TileJob {
    Store* s;
    Vec3* meshVertices;
    int* triangles;
    float radius;
    size_t vertexCount, block;
    void execute(int b) const {
      const size_t end = std::min(vertexCount, (size_t(b) + 1) * block);
      for (size_t v = size_t(b) * block; v < end; ++v) buildTile(v);
    }
    void buildTile(size_t v) const {
      const int k = s->vertexFaceCount[v];
      const auto& faces = s->vertexFaces[v];
      // The ring of faces: from the first, each next the first unused face adjacent to the last.
      std::array<uint32_t, kMaxVertexFaces> ring{};
      ring[0] = faces[0];
      uint32_t usedMask = 1;
      for (int r = 1; r < k; ++r) {
        int m = 0;
        while (m < k && (((usedMask >> m) & 1) || !adjacent(s->facePoints[faces[m]], s->facePoints[ring[r - 1]]))) ++m;
        if (m == k) throw std::runtime_error("no matching element: the point's faces form no ring of adjacent faces");
        ring[r] = faces[m];
        usedMask |= 1u << m;
      }

      Store::SphereTile& tile = s->tiles[v];
      // Kept in locals: writes through the tile would make every later read reload.
      std::array<uint32_t, kMaxVertexFaces> neighbours{};
      int neighbourCount = 0;
      for (int r = 0; r < k; ++r) {
        const std::array<uint32_t, 3> fp = s->facePoints[ring[r]];
        for (uint32_t p : fp) {
          if (p == v) continue;  // vertex indices stand for ids: each vertex has its own
          int q = 0;
          while (q < neighbourCount && neighbours[size_t(q)] != p) ++q;
          if (q == neighbourCount && neighbourCount < kMaxVertexFaces) neighbours[size_t(neighbourCount++)] = p;
        }
      }
      tile.neighbours = neighbours;

      tile.edgeCount = uint8_t(k);
      const size_t first = tile.firstVertex;
      const Vec3 center = s->vertexPosition[v];
      Vec3 sum(0);
      for (int r = 0; r < k; ++r) {
        const auto& fp = s->facePoints[ring[r]];
        const Vec3 faceCenter = (s->vertexPosition[fp[0]] + s->vertexPosition[fp[1]] + s->vertexPosition[fp[2]]) / 3.0f;
        const Vec3 corner = projectToSphere(lerpClamped(center, faceCenter, s->size), radius, 0.5f);
        meshVertices[first + size_t(r)] = corner;
        sum += corner;
      }
      tile.centroid = sum / float(k);
      tile.swapped = 0;
      const size_t fan = first - 2 * v;
      for (int j = 0; j + 2 < std::min(k, 6); ++j) {
        const bool keep =
            keepsOrder(meshVertices[first], meshVertices[first + size_t(j) + 1], meshVertices[first + size_t(j) + 2]);
        if (!keep) tile.swapped |= uint8_t(1u << j);
        int* t = triangles + 3 * (fan + size_t(j));
        t[0] = int(first);
        t[1] = int(first) + (keep ? j + 1 : j + 2);
        t[2] = int(first) + (keep ? j + 2 : j + 1);
      }
    }
  };
  const size_t block = 1024;
  engine::scheduleParallelFor(TileJob{&s, meshVertices.data(), triangles.data(), radius, vertexCount, block},
                              int((vertexCount + block - 1) / block), 1)
      .complete();

  store_ = store;
  *build_ = store_;
  engine::log::info("Non mesh details");
  s.mesh = std::make_shared<const ::Pelmar::HexSphere::MeshDetails>(std::move(meshVertices), std::move(triangles));
  engine::log::info("{0}", 20);
}

const ::Pelmar::HexSphere::MeshDetails* HexSphere::MeshDetails() const { return store_ ? store_->mesh.get() : nullptr; }

void HexSphere::ReleaseMesh() { engine::log::info("release"); }

std::vector<Face> HexSphere::IcosahedronFaces() const {
  std::vector<Face> out;
  if (!store_) return out;
  for (uint64_t f = 0; f < 20; ++f) out.push_back(Face(store_, makeRef(kSphereFace, f)));
  return out;
}

size_t HexSphere::MemoryBytes() const {
  if (!store_) return 0;
  const Store& s = *store_;
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  size_t total = sizeof(Store) + bytes(s.vertexPosition) + bytes(s.vertexId) + bytes(s.vertexFaces) +
                 bytes(s.vertexFaceCount) + bytes(s.facePoints) + bytes(s.tiles);
  if (s.mesh) total += sizeof(*s.mesh) + bytes(s.mesh->Vertices()) + bytes(s.mesh->Triangles());
  return total;
}

}  // namespace Pelmar::HexSphere
