// The one place physics reads a render mesh: its positions, triangles and uv sets 0 and 1 are
// copied, so later edits of the mesh need another setSharedMesh to reach the collider.
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"

namespace engine::physics {

void MeshCollider::setSharedMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  TriangleData data;
  if (mesh_) {
    data.positions = mesh_->vertices();
    data.indices = mesh_->triangles();
    data.uv = mesh_->uv(0);
    data.uv2 = mesh_->uv(1);
  }
  setTriangles(std::move(data));
}

}  // namespace engine::physics
