#pragma once
// Meshes: vertex attributes plus index lists (sub-meshes), and the MeshFilter that holds one.
//
// Attributes are parallel arrays indexed by vertex: positions, normals, colours and eight
// texture-coordinate sets (set 0 is the main uv, set 1 = uv2 carries the paint mapping). An
// attribute array is either empty or exactly as long as the positions; a mismatched one is
// ignored when drawing. Each sub-mesh has its own indices and topology and draws with the
// renderer's material of the same index. Meshes are shared by std::shared_ptr<Mesh>.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/serialize/stored.h"

namespace engine {

enum class MeshTopology { Triangles, Quads, Lines, LineStrip, Points };

class Mesh {
 public:
  static constexpr int kUvSets = 8;

  Mesh() = default;
  explicit Mesh(std::string meshName) : name(std::move(meshName)) {}

  std::string name;

  size_t vertexCount() const { return vertices_.size(); }

  const std::vector<Vec3>& vertices() const { return vertices_; }
  /// Replaces the positions and recomputes the bounds.
  void setVertices(std::vector<Vec3> vertices);
  const std::vector<Vec3>& normals() const { return normals_; }
  void setNormals(std::vector<Vec3> normals);
  const std::vector<Color>& colors() const { return colors_; }
  void setColors(std::vector<Color> colors);

  /// Texture coordinates of set `channel` (0..7); an out-of-range channel reads empty.
  const std::vector<Vec2>& uv(int channel = 0) const;
  /// Sets texture coordinates of set `channel` (0..7; others are ignored and logged).
  void setUVs(int channel, std::vector<Vec2> uvs);
  const std::vector<Vec2>& uv2() const { return uv(1); }
  void setUv2(std::vector<Vec2> uvs) { setUVs(1, std::move(uvs)); }

  // --- sub-meshes ----------------------------------------------------------------------------
  int subMeshCount() const { return int(subMeshes_.size()); }
  /// Grows (with empty triangle lists) or shrinks the sub-mesh list.
  void setSubMeshCount(int count);
  /// Sets the indices and topology of sub-mesh `subMesh` (the list grows as needed). Indices
  /// must be below vertexCount() and their count fit the topology (3 per triangle, 4 per quad,
  /// 2 per line); otherwise nothing changes, the reason is logged and false returned.
  bool setIndices(std::vector<uint32_t> indices, MeshTopology topology, int subMesh = 0);
  const std::vector<uint32_t>& indices(int subMesh = 0) const;
  MeshTopology topology(int subMesh = 0) const;

  /// Triangle indices of one sub-mesh (quads split into two triangles; empty for lines/points).
  std::vector<uint32_t> triangles(int subMesh) const;
  /// Triangle indices of every triangle or quad sub-mesh, in order.
  std::vector<uint32_t> triangles() const;
  /// Sets sub-mesh `subMesh` to a triangle list (see setIndices).
  bool setTriangles(std::vector<uint32_t> triangles, int subMesh = 0) {
    return setIndices(std::move(triangles), MeshTopology::Triangles, subMesh);
  }

  /// Smooth per-vertex normals: area-weighted face normals summed at each vertex (vertices
  /// that share a position but not an index stay separate, so hard edges keep their seams).
  void recalculateNormals();
  /// Recomputes bounds from the positions (setVertices already does this).
  void recalculateBounds();
  /// Axis-aligned box around the positions, in mesh space.
  const Bounds& bounds() const { return bounds_; }
  void setBounds(const Bounds& bounds) { bounds_ = bounds; }

  /// Removes every vertex, attribute and sub-mesh (the name stays).
  void clear();

  /// Makes this mesh one triangle list of `vertices` with their uvs (set 0) and colours, reusing
  /// the mesh's own storage: for geometry built again every frame (particles, line ribbons),
  /// which then allocates nothing once the mesh has grown. Other attributes are cleared. Checks
  /// the indices like setIndices (false, logged, mesh emptied when one is out of range).
  bool setTriangleList(std::span<const Vec3> vertices, std::span<const Vec2> uvs, std::span<const Color> colors,
                       std::span<const uint32_t> triangles);

  /// Bumped by every change; backends re-upload when it differs from what they hold.
  uint64_t revision() const { return revision_; }
  /// Process-unique id (never reused), the key backends keep their GPU buffers under.
  uint64_t id() const { return id_; }

  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);
  ~Mesh();

  /// After its data was read from a document: bounds and revision follow.
  void onAfterLoad();

 private:
  struct SubMesh {
    MeshTopology topology = MeshTopology::Triangles;
    std::vector<uint32_t> indices;
    CRANKSET_STORED(topology, indices);
  };
  void touch() { ++revision_; }

  std::vector<Vec3> vertices_;
  std::vector<Vec3> normals_;
  std::vector<Color> colors_;
  std::array<std::vector<Vec2>, kUvSets> uvs_;
  std::vector<SubMesh> subMeshes_;
  Bounds bounds_;
  uint64_t revision_ = 1;
  uint64_t id_ = newId();
  static uint64_t newId();
  CRANKSET_STORED(name, vertices_, normals_, colors_, uvs_, subMeshes_);
};

/// Holds the mesh an object draws (with a MeshRenderer on the same object).
class MeshFilter : public Component {
 public:
  /// The mesh as shared with others; changing it changes every user.
  const std::shared_ptr<Mesh>& sharedMesh() const { return shared_; }
  void setSharedMesh(std::shared_ptr<Mesh> mesh);
  /// This filter's own mesh: on first request a copy of the shared mesh (or a new empty mesh)
  /// replaces it, so edits touch only this object. Later requests return the same copy.
  const std::shared_ptr<Mesh>& mesh();
  /// Replaces the mesh and takes it as this filter's own.
  void setMesh(std::shared_ptr<Mesh> mesh);

  MeshFilter() = default;
  MeshFilter(const MeshFilter& other);  // a copy shares the mesh and makes its own on request

 private:
  std::shared_ptr<Mesh> shared_;
  bool ownsMesh_ = false;
  // The mesh is stored with its data (the same mesh under two filters is stored twice).
  CRANKSET_STORED(shared_);
};

}  // namespace engine
