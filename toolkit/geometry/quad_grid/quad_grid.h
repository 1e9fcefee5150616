#pragma once
// The irregular quad grid: a large hexagon filled with mostly four-sided faces.
//
// The grid starts as concentric hexagonal rings of points on a triangular lattice, is
// triangulated band by band between neighbouring rings, has random pairs of neighbouring
// triangles merged into quads, is split into quads only, and is relaxed towards even cells.
// Each stage is a static operation that returns its result and keeps no state; the caller runs
// them in order on the main thread:
//
//   auto rings = WaveFunctionCollapse::CountHexPoints(start, 10, {6, 0});   // positions
//   auto points = WaveFunctionCollapse::CreatePoints(rings, parent);        // scene objects
//   auto triangles = WaveFunctionCollapse::CreateTriangles(points);         // band by band
//   auto mixed = WaveFunctionCollapse::MergeRandomTrianglesToCubes(triangles);
//   std::vector<std::vector<GridPoint>> splitPoints;
//   auto quads = WaveFunctionCollapse::SplitCubeAndTriangles(mixed, points, parent, splitPoints);
//   WaveFunctionCollapse::RelaxFace(quads, centroids, points, splitPoints, 0.1f);  // repeat
//
// Grid points are empty scene objects (a transform only) under the caller's parent; their world
// position is the vertex. Points are compared by object identity. The random merging draws from
// the engine's global generator and never seeds it: the caller's seed decides the grid.
//
// Costs (bench/toolkit/geometry): every stage is linear in its output. The merging keeps its
// free triangles in an order-statistics tree, the split finds shared edge midpoints through a
// spatial hash that returns the same first match, in list order, as a scan of every point made
// so far, and the relaxation reads and writes each point once per pass (a pass given the same
// faces as the one before, point for point, keeps that pass's list of distinct points instead of
// finding them again). Creating the scene
// objects (one allocation each) is the main cost of CreatePoints and SplitCubeAndTriangles.
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"

namespace Pelmar {

/// A grid vertex: an empty scene object whose world position is the vertex position.
using GridPoint = engine::Ref<engine::Transform>;

/// A pair of grid points.
struct Edge {
  GridPoint first;
  GridPoint second;
};

/// A face ("cube" in the operation names): a closed loop of edges. A triangle through p1, p2, p3
/// is (p1, p2), (p2, p3), (p3, p1); a quad q0..q3 is (q0, q1), (q1, q2), (q2, q3), (q3, q0).
using Face = std::vector<Edge>;

/// Ring lists: entry 0 is the centre ring with one entry, entry i holds the 6 i entries of ring i.
template <class T>
using RingLists = std::vector<std::vector<T>>;

/// Band lists: one list of faces per band; band b lies between ring b and ring b + 1.
using BandLists = std::vector<std::vector<Face>>;

class WaveFunctionCollapse {
 public:
  /// The positions of `ring` rings around `start` (ring 0 is `start` alone). The step between
  /// rings is totalSize.x / 6 (totalSize.y is not used). Ring i runs corner 0 (at -30 degrees in
  /// the x-z plane), the i - 1 evenly spaced points towards corner 1 (at +30 degrees), corner 1,
  /// and so on round to the points between corner 5 and corner 0. Every position keeps start.y.
  static RingLists<engine::Vec3> CountHexPoints(engine::Vec3 start, int ring, engine::Vec2 totalSize);

  /// One new empty scene object per position, under `parent` (a root when null), at the position
  /// rounded to 4 decimal places; the result has the shape of the input.
  static RingLists<GridPoint> CreatePoints(const RingLists<engine::Vec3>& allPoints, engine::Transform* parent);

  /// The triangles of every band between neighbouring rings; band b holds 6 (2b + 1) triangles,
  /// each sharing an edge with the next (the last with the first). Fewer than 2 rings: empty.
  /// Expects ring sizes 1, 6, 12, ... as CreatePoints makes them.
  static BandLists CreateTriangles(const RingLists<GridPoint>& allPointsObj);

  /// Merges random pairs of neighbouring triangles of each band into quads; each band's list
  /// holds its quads in the order they were made, then the triangles left over. A band of fewer
  /// than 2 triangles comes out empty. Logs "Triangles not compare {0}" per band with the number
  /// left over, and "头尾相连, 缺少一个点" when the band's last and first triangles close the loop.
  static BandLists MergeRandomTrianglesToCubes(const BandLists& allTrianglesObj);

  /// The quad covering two triangles that share an edge (their points go to MergePointsToCube).
  static Face CompareTrianglesObj(const Face& t1, const Face& t2);

  /// The quad of four points in canonical corner order: every point is first snapped to 3 decimal
  /// places (written back to its object), then the corners run top (highest z, then lowest x),
  /// left, bottom, right: counter-clockwise seen from above for a convex quad. Sort keys are the
  /// coordinates rounded to 2 places, ties kept in input order. Throws std::out_of_range, moving
  /// nothing, when given fewer than 4 points.
  static Face MergePointsToCube(const std::vector<GridPoint>& points);

  /// The face joining `points` in order, the last edge closing back to the first point.
  static Face ComparePointsToCube(const std::vector<GridPoint>& points);

  /// True when both edges join the same two points, in the same or the opposite direction.
  static bool SameEdgeObj(const Edge& a, const Edge& b);

  /// The distinct points of a face: each edge's first then second point, first appearance wins.
  static std::vector<GridPoint> GetPointInFace(const Face& cube);

  /// (mean x, 0, mean z) of the face's distinct points. Throws std::invalid_argument for a face
  /// without points.
  static engine::Vec3 Centroid(const Face& cube);

  /// Splits every face into as many quads as it has corners, joining its centre to the midpoints
  /// of its edges; neighbouring faces share a midpoint (the first point made by this call, in
  /// list order, within 0.02 of it). The result holds two quad lists per band: the quads with a
  /// point on the band's inner ring, then the others. `allPointsObjOver` is replaced by two point
  /// lists per band: the face centres (at height 0) with the new midpoints of edges touching the
  /// inner ring, then the other new midpoints (in the outermost band, those of the boundary).
  /// New points are empty scene objects under `parent`. Logs "Total ring: {0}" with the number of
  /// lists returned.
  static std::vector<std::vector<Face>> SplitCubeAndTriangles(const BandLists& allCubesObj,
                                                              const RingLists<GridPoint>& allPointsObj,
                                                              engine::Transform* parent,
                                                              std::vector<std::vector<GridPoint>>& allPointsObjOver);

  /// One relaxation step: every point of every face is pulled towards the square around the
  /// face's centre faceCentroid[b][k] (x and z only; heights never change) by `speed` times its
  /// offset; a point shared by several faces takes every face's step. Forces are computed from
  /// the positions before anything moves. The points of the last list of `outPoints` and of
  /// `splitPoints` (the outline) stay fixed. Throws std::out_of_range for a face of more than 4
  /// points, a `faceCentroid` shorter than `cubes`, or an empty `outPoints` or `splitPoints`,
  /// before anything moves.
  /// Positions are summed in world space and each point is written once; under a parent that is
  /// moved, rotated or scaled this can differ from writing after every step by the float
  /// rounding of the world-to-local conversion.
  static void RelaxFace(const std::vector<std::vector<Face>>& cubes,
                        const std::vector<std::vector<engine::Vec3>>& faceCentroid,
                        const RingLists<GridPoint>& outPoints, const std::vector<std::vector<GridPoint>>& splitPoints,
                        float speed);
};

}  // namespace Pelmar

/// The cell record for a wave-function-collapse pass over the finished quads.
class WfcCell {
 public:
  /// Every tile still possible: tileIDs 0, 1, ..., count - 1. Throws std::invalid_argument for
  /// a negative count.
  explicit WfcCell(int count);

  bool collapsed = false;
  std::vector<int> tileIDs;
  Pelmar::Face quad;
  // Neighbours in each direction (not owned; null when there is none).
  WfcCell* front = nullptr;
  WfcCell* right = nullptr;
  WfcCell* back = nullptr;
  WfcCell* left = nullptr;
  WfcCell* top = nullptr;
  WfcCell* down = nullptr;
};
