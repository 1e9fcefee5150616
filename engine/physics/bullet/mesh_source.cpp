// The one place physics reads a render mesh: its positions, triangles and uv sets 0 and 1 are
// copied, so later edits of the mesh need another setSharedMesh to reach the collider. The copy
// is kept per mesh and revision while the mesh lives, so a mesh a scene builder keeps between
// loads gives every collider on it the same triangles and the same search tree.
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"

namespace engine::physics {

namespace {
struct Copy {
  std::weak_ptr<Mesh> mesh;
  uint64_t revision = 0;
  std::shared_ptr<const TriangleData> data;
};

std::shared_ptr<const TriangleData> trianglesOf(const std::shared_ptr<Mesh>& mesh) {
  static std::unordered_map<uint64_t, Copy> copies;  // by mesh id
  auto it = copies.find(mesh->id());
  if (it != copies.end() && it->second.revision == mesh->revision() && !it->second.mesh.expired())
    return it->second.data;
  std::erase_if(copies, [](const auto& entry) { return entry.second.mesh.expired(); });
  TriangleData data;
  data.positions = mesh->vertices();
  data.indices = mesh->triangles();
  data.uv = mesh->uv(0);
  data.uv2 = mesh->uv(1);
  for (uint32_t i : data.indices)
    if (i >= data.positions.size()) {
      log::warning("physics: mesh '{}' has triangles with bad indices; its collider shape is empty", mesh->name);
      data = TriangleData{};
      break;
    }
  // uv sets of another length are left out, as setTriangles does.
  if (data.uv.size() != data.positions.size()) data.uv.clear();
  if (data.uv2.size() != data.positions.size()) data.uv2.clear();
  auto shared = std::make_shared<const TriangleData>(std::move(data));
  copies[mesh->id()] = Copy{mesh, mesh->revision(), shared};
  return shared;
}
}  // namespace

void MeshCollider::setSharedMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  if (!mesh_) {
    setTriangles(TriangleData{});
    return;
  }
  setSharedTriangles(trianglesOf(mesh_));
}

}  // namespace engine::physics
