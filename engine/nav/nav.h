#pragma once
// Navigation: a navigation mesh baked at run time from scene geometry (Recast), queries on it
// (Detour) and agents that walk it (DetourCrowd), stepped by the frame loop after the per-frame
// steps.
//
// Areas: polygons carry an area index; area 0 is "Walkable", area 1 "Not Walkable" (geometry of
// area 1 only blocks). A query's area mask has bit i set for area i, so mask 1 is the walkable
// surface and kAllAreas is everything.
//
// A scene without a navigation mesh answers every query with its documented empty result
// (no hit, no path, an empty triangulation, no random point) and agents stay off the mesh.
// Costs (the bench/toolkit navigation figures on a 100 x 100 m ground with 50 boxes): a bake
// about 42 ms on one thread, its 16 tiles spread over the job system's workers; a
// nearest-point query under half a microsecond; a path about 5 us (about 3.8 us on a mesh baked
// in one piece, whose polygons are not cut at tile edges).
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

inline constexpr int kWalkableArea = 0;
inline constexpr int kNotWalkableArea = 1;
inline constexpr int kAllAreas = -1;

/// How the surface is baked, in metres and degrees.
struct NavBuildSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;   // highest step the agent walks up
  float agentSlope = 45.0f;  // steepest walkable slope in degrees
  float cellSize = 0.2f;     // horizontal voxel size
  float cellHeight = 0.2f;
  float minRegionArea = 8;     // in cells per side: smaller islands are dropped
  float mergeRegionArea = 20;  // in cells per side: smaller regions merge with neighbours
  float maxEdgeLength = 12.0f;
  float maxSimplificationError = 1.3f;  // in cells
  int maxVertsPerPoly = 6;
  float detailSampleDistance = 6.0f;  // in cells
  float detailSampleMaxError = 1.0f;  // in cell heights
  /// Side of a bake tile in cells (0: one piece however large). Tiles bake in parallel on the
  /// job system into Detour's tiled mesh; a surface that fits in one tile is baked whole. The
  /// same surface either way (nearest points within about a cell), but tile edges cut polygons,
  /// so a few paths take another side of an obstacle and paths cost about a quarter more.
  int tileSize = 128;
};

/// Result of a nearest-point query.
struct NavMeshHit {
  Vec3 position{0};
  float distance = 0;
  int mask = 0;  // area mask of the polygon hit
  bool hit = false;
};

/// The walkable surface as triangles: vertices, three indices per triangle, an area per triangle.
struct NavMeshTriangulation {
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  std::vector<int> areas;
};

enum class NavMeshPathStatus { Complete, Partial, Invalid };

/// A path's corners from the start to the end (or to the nearest reachable point: Partial).
struct NavMeshPath {
  NavMeshPathStatus status = NavMeshPathStatus::Invalid;
  std::vector<Vec3> corners;
  float length() const;
};

/// A box that is solid all through (so no surface is found inside it), placed by a matrix.
struct NavSolidBox {
  Mat4 localToWorld{1};
  Vec3 halfSize{0.5f};
};

/// One baked navigation mesh with its queries. Movable, not copyable.
class NavMeshData {
 public:
  NavMeshData();
  ~NavMeshData();
  NavMeshData(NavMeshData&&) noexcept;
  NavMeshData& operator=(NavMeshData&&) noexcept;

  /// Bakes from world-space triangles (three indices each, counter-clockwise seen from above for
  /// floors) with one area per triangle (empty: all walkable). False, with the reason in
  /// error(), when the input is bad or nothing walkable remains.
  bool build(std::span<const Vec3> vertices, std::span<const int> indices, std::span<const int> triangleAreas,
             const NavBuildSettings& settings, std::span<const NavSolidBox> solids = {});
  bool empty() const;
  const std::string& error() const;
  int polygonCount() const;
  const NavBuildSettings& settings() const;

  /// Nearest point on the surface within `maxDistance` of `source` on areas in `areaMask`.
  bool samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask = kAllAreas) const;
  /// Nearest point on the polygons whose bounds overlap the box of half size `halfExtents` around
  /// `source` (the raw Detour query); false when no polygon's bounds do. The point can lie outside
  /// the box, so a mesh in one piece, whose polygons are longer, answers some sources a tiled mesh
  /// (polygons cut at tile edges) has nothing for.
  bool nearestPoint(Vec3 source, Vec3 halfExtents, Vec3& out, int areaMask = kAllAreas) const;
  NavMeshTriangulation triangulation() const;
  /// A random point on the surface, polygons weighted by area, from this mesh's own generator.
  bool randomPoint(Vec3& out, int areaMask = kAllAreas) const;
  void setRandomSeed(uint32_t seed) const;
  /// The path from `start` to `end`; both are first snapped to the surface within a 1 m box
  /// (2 m high) on `areaMask`. Invalid (no corners) when either cannot be snapped.
  bool calculatePath(Vec3 start, Vec3 end, NavMeshPath& path, int areaMask = kAllAreas) const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

/// Geometry that takes part in a bake: triangles in the object's local space.
class NavMeshSource : public Component {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  int area = kWalkableArea;
  /// Set by setBox: the inside of the box is solid, so only its top can be walked on.
  bool solidBox = false;
  Vec3 boxHalfSize{0};

  /// A box of `size` centred on the object: its five outer faces, and solid inside.
  void setBox(Vec3 size);
  /// A flat rectangle of `size` (x, z) at the object's origin, facing up.
  void setPlane(Vec2 size);
};

/// The navigation mesh of the loaded scene (static facade, like the engine's other services).
class NavMesh {
 public:
  /// Bakes from every active NavMeshSource of the loaded scenes and makes it current.
  static bool bake(const NavBuildSettings& settings = {});
  /// Makes `data` the current mesh (agents are re-placed on it).
  static void setData(NavMeshData data);
  static void clear();
  static bool exists();
  /// The current mesh, or nullptr.
  static const NavMeshData* data();

  static bool samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask);
  static NavMeshTriangulation calculateTriangulation();
  static bool randomPoint(Vec3& out, int areaMask = kAllAreas);
  static bool calculatePath(Vec3 start, Vec3 end, int areaMask, NavMeshPath& path);
};

/// Walks its object along the navigation mesh towards a destination.
class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;
  float acceleration = 8.0f;
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  bool updateRotation = true;

  /// Plans a path to the nearest surface point of `target`; false when there is none (or the
  /// agent is off the mesh).
  bool setDestination(Vec3 target);
  Vec3 destination() const { return destination_; }
  void resetPath();
  bool hasPath() const { return hasPath_; }
  Vec3 velocity() const { return velocity_; }
  /// Distance left along the path; 0 without a path.
  float remainingDistance() const { return remainingDistance_; }
  bool isOnNavMesh() const { return crowdIndex_ >= 0; }
  /// The corners still ahead (a few at a time), for drawing.
  const std::vector<Vec3>& pathCorners() const { return corners_; }
  /// Moves to `position` on the mesh at once.
  bool warp(Vec3 position);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend struct NavigationService;
  int crowdIndex_ = -1;
  Vec3 destination_{0};
  Vec3 velocity_{0};
  float remainingDistance_ = 0;
  bool hasPath_ = false;
  std::vector<Vec3> corners_;
};

}  // namespace engine
