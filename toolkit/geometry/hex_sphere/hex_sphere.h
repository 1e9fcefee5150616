#pragma once
// The hex sphere: a sphere tiled by twelve pentagons and 10n² - 10 hexagons, the dual of an
// icosahedron whose faces are cut into n² triangles. `HexSphere::HexSphereBuild` makes the tiles
// (corners, fan triangles, centroid, neighbour ids) and one flat mesh record of them.
//
// Points, faces and tiles are handles: small values that share the storage they point into (a
// copy refers to the same point). A built sphere keeps its data in flat arrays owned by the
// handles that refer to it, so a tile or point read from a sphere stays valid after the sphere
// is rebuilt or destroyed, and the points, faces and tiles of a built sphere are read-only
// (AssignFace, a tracked Face and Tile::Build on them throw std::logic_error). Points, faces and
// tiles made with the public constructors are free objects: they live in a per-thread pool that
// is emptied when no handle into it is left.
//
// Ids: every new point takes the decimal text of the shared counter Point::IDList and raises it
// by one (the build resets it to 0). Faces carry random 128-bit ids, shown as 36-character GUID
// text: a free face draws its own; a built sphere draws one random key and derives each face's id
// from it and the face's number, so its faces' ids are unique within it and stored nowhere. The
// counter is unsynchronised: build one sphere at a time.
//
// Costs: HexSphereBuild is linear in its output (10n² + 2 tiles for n divisions): about 0.3 µs
// and 233 bytes per tile, in a handful of arrays, nothing kept from one build to the next. The
// cut faces and the tiles are made on the engine's job system while the caller waits (the same
// result with any worker count; with none everything runs on the caller). Reads:
// Tile::Points/Faces/NeighbourIds and Point::Faces allocate their result lists (at most six
// entries); ID and ToString format their text when asked.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/serialize/stored.h"

namespace Pelmar {

/// An integer tile coordinate for scene objects that stand for map tiles.
class HexMapTile : public engine::Component {
 public:
  glm::ivec3 ID{0};
  ~HexMapTile() override;  // defined beside its registration, so using the class links it

 private:
  CRANKSET_STORED(ID);
};

}  // namespace Pelmar

namespace Pelmar::HexSphere {

class Face;
class Tile;
class HexSphere;
class TileList;

namespace detail {
struct Store;
/// A reference into a store: the kind of object in the top byte, its index below.
using Ref = uint64_t;
}  // namespace detail

/// A random 128-bit id, formatted as lower-case "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" when read.
struct Guid {
  uint64_t hi = 0, lo = 0;
  static Guid NewGuid();
  std::string ToString() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};

/// A vertex of the cut icosahedron or a corner of a tile.
class Point {
 public:
  /// The id the next new point takes.
  static inline int IDList = 0;

  /// A free point at `position` with the next id and an empty face list.
  explicit Point(engine::Vec3 position);

  engine::Vec3 Position() const;
  /// The decimal text of IdNumber().
  std::string ID() const;
  int IdNumber() const;
  /// The faces registered with this point, in registration order.
  std::vector<Face> Faces() const;
  /// Appends `face` to this free point's face list (no duplicate check).
  void AssignFace(const Face& face);

  /// This point; for i = 1..count the finder's answer for a new point at c·target + (1 - c)·this
  /// with c = i / count (each consumes an id); then `target`: count + 2 entries.
  std::vector<Point> Subdivide(const Point& target, int count,
                               const std::function<Point(const Point&)>& findDuplicatePointIfExists) const;
  /// A new point with this id and this point's faces at position × (radius / |position|) × t.
  Point ProjectToSphere(float radius, float t) const;
  /// The faces as a ring: from the first face, each next one the first unused face adjacent to
  /// the last. Throws std::runtime_error("no matching element") when the faces form no ring.
  std::vector<Face> GetOrderedFaces() const;

  /// Every axis differs by 0.0001 or less.
  static bool IsOverlapping(const Point& a, const Point& b);

  /// "x,y,z" (shortest float texts that read back exactly).
  std::string ToString() const;
  /// {"x":1,"y":2,"z":3, "guid":"7"}
  std::string ToJson() const;

  /// The same point object (not just the same place or id).
  friend bool operator==(const Point& a, const Point& b) { return a.store_ == b.store_ && a.ref_ == b.ref_; }

 private:
  friend class Face;
  friend class Tile;
  friend class HexSphere;
  friend struct detail::Store;
  Point(std::shared_ptr<detail::Store> store, detail::Ref ref) : store_(std::move(store)), ref_(ref) {}
  std::shared_ptr<detail::Store> store_;
  detail::Ref ref_ = 0;
};

/// A triangle of three points, ordered to wind outward: the order is kept when one unit along
/// (p1 - p0) × (p2 - p0) from the triangle's centre lies farther from the origin than the centre,
/// else p1 and p2 swap. That picks the outward order only for a triangle whose centre is more
/// than half a unit from the origin; closer in, both orders can pass. A sphere's tile corners
/// sit at half its radius, so the fans of a sphere of radius 1.1 or less may wind either way.
class Face {
 public:
  /// A free face with a new random id; stores p1, p2, p3, or p1, p3, p2 when that is the outward
  /// order (as the class comment decides it). With trackFaceInPoints each stored point gets AssignFace(this face).
  Face(const Point& point1, const Point& point2, const Point& point3, bool trackFaceInPoints);

  std::string ID() const;
  Guid IdValue() const;
  std::vector<Point> Points() const;
  /// The stored points whose id differs from `point`'s; std::invalid_argument when `point` is not
  /// on the face.
  std::vector<Point> GetOtherPoints(const Point& point) const;
  /// Exactly two point ids in common.
  bool IsAdjacentToFace(const Face& face) const;
  /// A new point (it takes an id) at the mean of the three positions.
  Point GetCenter() const;

  friend bool operator==(const Face& a, const Face& b) { return a.store_ == b.store_ && a.ref_ == b.ref_; }

 private:
  friend class Point;
  friend class Tile;
  friend class HexSphere;
  friend struct detail::Store;
  Face(std::shared_ptr<detail::Store> store, detail::Ref ref) : store_(std::move(store)), ref_(ref) {}
  std::shared_ptr<detail::Store> store_;
  detail::Ref ref_ = 0;
};

/// One five- or six-sided tile around one vertex of the cut icosahedron.
class Tile {
 public:
  /// A free, empty tile (fill it with Build).
  Tile();

  /// Builds this free tile around `center`: corners on a sphere of radius × 0.5 at
  /// lerp(center, face centre, size) for the ordered faces, a fan of triangles from corner 0, the
  /// neighbouring vertices in ring order. `size` is clamped to 0.01..1. Throws std::out_of_range
  /// when the centre has fewer than five faces (the tile is then left as it was).
  void Build(const Point& center, float radius, float size);
  /// Sets NeighbourIds to the ids of the neighbouring vertices; the list is not consulted.
  void ResolveNeighbourTiles(std::span<const Tile> allTiles);
  void ResolveNeighbourTiles(const TileList& allTiles);

  Point Center() const;
  /// The corners in ring order.
  std::vector<Point> Points() const;
  /// The fan triangles (corner0, corner i, corner i+1), each ordered as Face orders them (outward
  /// for a sphere of radius above 1.1).
  std::vector<Face> Faces() const;
  /// Always empty: tiles are linked through NeighbourIds.
  std::vector<Tile> Neighbours() const;
  /// The myCenterId of each neighbouring tile, in ring order.
  std::vector<std::string> NeighbourIds() const;
  /// The neighbouring vertices, in ring order.
  std::vector<Point> NeighbourCenters() const;
  /// The mean of the corner positions.
  engine::Vec3 Centroid() const;
  std::string myCenterId() const;
  int edgeCount() const;
  float Radius() const;
  float Size() const;

  friend bool operator==(const Tile& a, const Tile& b) { return a.store_ == b.store_ && a.ref_ == b.ref_; }

 private:
  friend class TileList;
  friend struct detail::Store;
  Tile(std::shared_ptr<detail::Store> store, detail::Ref ref) : store_(std::move(store)), ref_(ref) {}
  std::shared_ptr<detail::Store> store_;
  detail::Ref ref_ = 0;
};

/// The renderable result: every tile corner, tile by tile, and three vertex indices per triangle.
/// Tiles share no vertices.
class MeshDetails {
 public:
  MeshDetails(std::vector<engine::Vec3> vertices, std::vector<int> triangles)
      : _vertices(std::move(vertices)), _triangles(std::move(triangles)) {}
  const std::vector<engine::Vec3>& Vertices() const { return _vertices; }
  const std::vector<int>& Triangles() const { return _triangles; }

 private:
  std::vector<engine::Vec3> _vertices;
  std::vector<int> _triangles;
};

/// The tiles of a built sphere, one per vertex in vertex order (a view: indexing makes a handle).
/// A list follows its sphere: after a rebuild (or an assignment to the sphere) the same list
/// shows the new tiles, while the tiles already taken from it keep the build they came from. A
/// list outliving its sphere keeps showing the sphere's last build.
class TileList {
 public:
  TileList() = default;
  size_t size() const;
  bool empty() const { return size() == 0; }
  Tile operator[](size_t i) const;
  Tile at(size_t i) const;

  class iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = Tile;
    iterator() = default;
    Tile operator*() const { return (*list_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    friend class TileList;
    iterator(const TileList* list, size_t i) : list_(list), i_(i) {}
    const TileList* list_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  friend class HexSphere;
  explicit TileList(std::shared_ptr<const std::shared_ptr<detail::Store>> build) : build_(std::move(build)) {}
  std::shared_ptr<const std::shared_ptr<detail::Store>> build_;  // the sphere's current build
};

/// Builds and owns one hex sphere. Stored by the engine's serializer as its build parameters;
/// the built tiles and mesh are not stored (build again after loading).
class HexSphere {
 public:
  HexSphere() = default;
  /// A copy shares the built data (read-only) and has lists of its own.
  HexSphere(const HexSphere& other);
  HexSphere& operator=(const HexSphere& other);

  /// (Re)builds everything from scratch: ids restart at "0"; the icosahedron (corner height
  /// 157.07964) is cut into divisions² triangles per face, points that fall within 0.0001 of an
  /// earlier one merge into it, and one tile is built around every vertex, in vertex order.
  /// Logs "Non mesh details" and then the icosahedron's face count (20). Throws std::out_of_range
  /// for divisions below 1, and for so many divisions that the ids would overflow, before anything
  /// is changed.
  void HexSphereBuild(float radius, int divisions, float hexSize);

  /// The tiles of the current build, following later builds (see TileList); empty before the first.
  TileList Tiles() const { return TileList(build_); }
  /// The mesh of the last build; null before the first.
  const ::Pelmar::HexSphere::MeshDetails* MeshDetails() const;
  /// Logs "release"; the mesh stays.
  void ReleaseMesh();

  /// The 20 faces of the base solid (not registered with their points).
  std::vector<Face> IcosahedronFaces() const;
  float Radius() const { return _radius; }
  int Divisions() const { return _divisions; }
  float HexSize() const { return _hexSize; }
  /// Bytes held by the built sphere (tiles, points, faces and the mesh record).
  size_t MemoryBytes() const;

 private:
  float _radius = 0;
  int _divisions = 0;
  float _hexSize = 0;
  std::shared_ptr<detail::Store> store_;
  // What this sphere's TileLists read: always the same cell, holding store_.
  std::shared_ptr<std::shared_ptr<detail::Store>> build_ = std::make_shared<std::shared_ptr<detail::Store>>();
  CRANKSET_STORED(_radius, _divisions, _hexSize);
};

}  // namespace Pelmar::HexSphere
