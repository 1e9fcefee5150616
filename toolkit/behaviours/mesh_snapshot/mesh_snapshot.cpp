/*
 * Copies a mesh into plain stored fields and builds a new mesh from them when the component wakes.
 * MeshSave fills the fields and sets the saved flag; onWake reads the same fields back only if
 * that flag is set. Indices are held as int in the fields and as uint32_t in the mesh, so they are
 * converted in both directions.
 */
#include "toolkit/behaviours/mesh_snapshot/mesh_snapshot.h"

#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/serialize/serialize.h"

using engine::Mesh;
using engine::MeshFilter;

namespace Pelmar::Tools {

CRANKSET_STORED_COMPONENT(EditMeshSave);

namespace {
std::vector<int> toInts(const std::vector<uint32_t>& v) { return std::vector<int>(v.begin(), v.end()); }
std::vector<uint32_t> toIndices(const std::vector<int>& v) { return std::vector<uint32_t>(v.begin(), v.end()); }
}  // namespace

std::vector<engine::Vec2>* EditMeshSave::uvSet(int channel) {
  // The position in this table is the channel number: 0 is uv, 7 is uv8. The channel is not range
  // checked, so callers stay below Mesh::kUvSets.
  std::vector<engine::Vec2>* sets[Mesh::kUvSets] = {&uv, &uv2, &uv3, &uv4, &uv5, &uv6, &uv7, &uv8};
  return sets[channel];
}

void EditMeshSave::SetDefault() {
  meshFilter = component<MeshFilter>();
  meshCollider = component<engine::physics::MeshCollider>();
}

void EditMeshSave::MeshSave() {
  MeshFilter* filter = component<MeshFilter>();
  const Mesh* mesh = filter ? filter->sharedMesh().get() : nullptr;
  // Checked first: a snapshot marked saved but left half copied would rebuild a broken mesh.
  if (!mesh) throw std::logic_error("EditMeshSave: the object has no mesh filter with a mesh to copy");
  for (int channel = 0; channel < Mesh::kUvSets; ++channel) *uvSet(channel) = mesh->uv(channel);
  // Parts are appended below, so a second save would otherwise keep the old ones too.
  subMesh.clear();
  for (int i = 0; i < mesh->subMeshCount(); ++i) subMesh.push_back({mesh->topology(i), toInts(mesh->indices(i))});
  vertices = mesh->vertices();
  triangles = toInts(mesh->triangles());
  normals = mesh->normals();
  // Set last, once every field is copied, because onWake trusts the fields whenever this is true.
  saved = true;
}

void EditMeshSave::onWake() {
  if (!saved) return;
  auto mesh = std::make_shared<Mesh>();
  mesh->setVertices(vertices);
  mesh->setNormals(normals);
  for (int channel = 0; channel < Mesh::kUvSets; ++channel) mesh->setUVs(channel, *uvSet(channel));
  mesh->setTriangles(toIndices(triangles));
  mesh->setSubMeshCount(int(subMesh.size()));
  for (size_t i = 0; i < subMesh.size(); ++i) mesh->setIndices(toIndices(subMesh[i].sub), subMesh[i].topology, int(i));
  // A filter already referenced is kept, even one on another object; only an empty reference falls
  // back to this object.
  if (!meshFilter) meshFilter = gameObject()->ensure<MeshFilter>();
  meshFilter->setMesh(mesh);
  if (meshCollider) meshCollider->setSharedMesh(mesh);
}

}  // namespace Pelmar::Tools
