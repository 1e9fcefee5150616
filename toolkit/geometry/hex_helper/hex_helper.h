#pragma once
// Flat hexagons and quads ("cubes": four corners) as arrays of points in the x-z plane: read a
// hexagon or its bounding quad from a hexagon-shaped mesh, centre a hexagon or lay it on the
// ground plane, split it into two quads along its long diagonal, re-order it to match another,
// draw it with debug lines, and warp a hexagon-shaped mesh so that its outline follows a new
// hexagon (each vertex carried from its half of the old hexagon to the same half of the new one by
// a projective quad-to-quad mapping).
//
// Numbering of a hexagon (as GetHexFromMesh reads a pointy-top one): 0 top (largest z), 1 upper
// left, 2 lower left, 3 bottom, 4 lower right, 5 upper right; 0 and 3 end the long diagonal. A
// quad from GetCubeFromMesh or GetCubeFromHex is (min x, max z), (min x, min z), (max x, min z),
// (max x, max z).
//
// Every operation is stateless and returns new arrays. Arrays shorter than the corners an
// operation reads (six for a hexagon, four for a quad) throw std::out_of_range; a mesh without
// vertices throws std::invalid_argument. Failed line intersections stand in as the zero vector.
//
// Costs: GetHexFromMesh and GetCubeFromMesh read the vertices once (linear, no sort); QuadMove is a
// few dozen float operations; WarpHexMesh reads the vertex and normal arrays once and writes each
// once, four vertices at a time (each exactly as QuadMove moves it), spread over the engine's job
// system in blocks of 512 vertices while the caller waits (the same result with any worker count).
#include <span>
#include <tuple>
#include <vector>

#include "engine/math/math.h"

namespace engine {
class Mesh;
}

namespace Pelmar::HexSphere {

class HexHelper {
 public:
  /// Each point minus the centroid of all points.
  static std::vector<engine::Vec3> HexMoveToGround(std::span<const engine::Vec3> points);
  /// The points centred, turned so the centroid's direction becomes up, and flattened to y = 0.
  static std::vector<engine::Vec3> HexMoveToPlane(std::span<const engine::Vec3> points);
  /// The quad bounding a hexagon, from the intersections of its edge lines.
  static std::vector<engine::Vec3> GetCubeFromHex(std::span<const engine::Vec3> hexagons);
  /// The hexagon (y = 0) of the mesh's extreme vertices; interior and repeated vertices drop out.
  static std::vector<engine::Vec3> GetHexFromMesh(const engine::Mesh& mesh);
  /// The mesh's bounding rectangle in x-z (y = 0).
  static std::vector<engine::Vec3> GetCubeFromMesh(const engine::Mesh& mesh);
  /// (hex0, hex1, hex2, hex3), (hex3, hex4, hex5, hex0) and the diagonal hex0 - hex3.
  static std::tuple<std::vector<engine::Vec3>, std::vector<engine::Vec3>, engine::Vec3> SplitHexToCube(
      std::span<const engine::Vec3> hex);
  /// `hex` reversed when its winding differs from oldHex's, else rotated so that its point
  /// nearest oldHex[0] comes first.
  static std::vector<engine::Vec3> OrderHexPoints(std::span<const engine::Vec3> hex,
                                                  std::span<const engine::Vec3> oldHex);
  /// Moves every vertex (and turns every normal) so that the mesh's own hexagon becomes
  /// `newHexSort` (numbered like GetHexFromMesh's; align it with OrderHexPoints). Normals become
  /// p - p', the moved vertex minus the moved point one normal below it (not re-normalised).
  /// Throws std::out_of_range, changing nothing, when the mesh has fewer normals than vertices.
  static void WarpHexMesh(engine::Mesh& mesh, std::span<const engine::Vec3> newHexSort);
  /// The index of the entry nearest `vertex` (the later one on ties; 0 when all are over 10000 away).
  static int ClosePoint(std::span<const engine::Vec3> hex, engine::Vec3 vertex);
  /// `v` carried from quad oCube to quad nCube by projective edge fractions; its y stays.
  static engine::Vec3 QuadMove(engine::Vec3 v, std::span<const engine::Vec3> oCube,
                               std::span<const engine::Vec3> nCube);
  /// The closed outline as debug lines (this frame only).
  static void DrawHex(std::span<const engine::Vec3> hex);
};

class HexHelperExtensions {
 public:
  /// HexHelper::GetCubeFromMesh.
  static std::vector<engine::Vec3> GetCubeFromMesh(const engine::Mesh& mesh);
};

}  // namespace Pelmar::HexSphere
