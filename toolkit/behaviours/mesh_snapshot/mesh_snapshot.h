#pragma once
// The mesh snapshot: a full copy of an object's mesh kept in a component, so a mesh edited by
// mesh tools survives storing the scene (the engine stores components' fields, not meshes) and is
// built again when the scene loads.
//
// Costs: MeshSave copies every attribute of the mesh once; the rebuild on load makes one new
// mesh of the same size. The stored document holds every vertex, so keep it for edited meshes.
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/serialize/stored.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar::Tools {

/// Something that can take a snapshot of its mesh (called by mesh editing tools).
class IEditMeshSave {
 public:
  virtual ~IEditMeshSave() = default;
  virtual void MeshSave() = 0;
};

/// One part of a mesh: its topology and vertex indices.
struct SubMeshIndices {
  engine::MeshTopology topology = engine::MeshTopology::Triangles;
  std::vector<int> sub;
  CRANKSET_STORED(topology, sub);
};

/// Keeps a snapshot of the object's mesh with the scene. When it is created from a stored scene
/// with a snapshot (`saved`), it builds a new mesh from it and gives it to `meshFilter` as the
/// object's own mesh, and to `meshCollider`, when set, as its collision mesh: the engine stores a
/// mesh collider's trigger flag and material but not its triangles, so the snapshot is what gives
/// a loaded collider its shape back. A snapshot without a mesh filter to receive it goes to the
/// object's mesh filter, made when missing (documents stored before mesh filters were).
class EditMeshSave : public ComponentHasDefault, public IEditMeshSave {
 public:
  std::vector<engine::Vec3> vertices;
  std::vector<engine::Vec3> normals;
  std::vector<engine::Vec2> uv, uv2, uv3, uv4, uv5, uv6, uv7, uv8;
  std::vector<int> triangles;
  std::vector<SubMeshIndices> subMesh;
  bool saved = false;
  engine::Ref<engine::MeshFilter> meshFilter;
  engine::Ref<engine::physics::MeshCollider> meshCollider;

  /// Copies the shared mesh of the object's mesh filter: the eight uv sets, each part's indices
  /// and topology, the vertices, the triangle list and the normals; then `saved` is set. Throws
  /// std::logic_error, keeping the last snapshot, when the object has no mesh filter with a mesh.
  void MeshSave() override;
  /// meshFilter and meshCollider = the object's own.
  void SetDefault() override;

 protected:
  void onWake() override;

 private:
  std::vector<engine::Vec2>* uvSet(int channel);
  CRANKSET_STORED(vertices, normals, uv, uv2, uv3, uv4, uv5, uv6, uv7, uv8, triangles, subMesh, saved, meshFilter,
                  meshCollider);
};

}  // namespace Pelmar::Tools
