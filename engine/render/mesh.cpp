/*
 * Holds mesh geometry on the CPU and keeps a revision counter in step with it, so a render backend
 * can tell when its copy under the mesh's id is stale. Setters replace whole arrays and then call
 * touch(). Index lists are checked against the current vertex count, so positions have to be set
 * before indices. Triangle extraction feeds normal generation, and setTriangleList offers a path
 * for per-frame geometry that reuses storage. MeshFilter adds copy-on-request ownership on top of
 * shared meshes.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>

#include "engine/core/log.h"
#include "engine/render/backend.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_REGISTER_ENUM(MeshTopology, Triangles, Quads, Lines, LineStrip, Points);
CRANKSET_STORED_COMPONENT(MeshFilter);

// Bounds and revision are not in the stored member list, so bounds are derived again from the
// loaded positions and the revision is bumped.
void Mesh::onAfterLoad() {
  recalculateBounds();
  touch();
}

namespace {
// Atomic, so meshes created on different threads still get distinct ids; the first id handed out
// is 1.
std::atomic<uint64_t> g_nextMeshId{1};
// uv() and indices() return references, so their out-of-range answers need empty vectors that
// outlive the call.
const std::vector<Vec2> kNoUvs;
const std::vector<uint32_t> kNoIndices;

int indicesPerPrimitive(MeshTopology t) {
  switch (t) {
    case MeshTopology::Triangles:
      return 3;
    case MeshTopology::Quads:
      return 4;
    case MeshTopology::Lines:
      return 2;
    // A strip or point list may have any length, so the whole-primitive check in setIndices passes
    // for every count.
    case MeshTopology::LineStrip:
    case MeshTopology::Points:
      return 1;
  }
  return 1;
}

void appendTriangles(MeshTopology t, const std::vector<uint32_t>& in, std::vector<uint32_t>& out) {
  if (t == MeshTopology::Triangles) {
    out.insert(out.end(), in.begin(), in.end());
  } else if (t == MeshTopology::Quads) {
    // Each quad is split along its first-to-third corner diagonal, keeping the winding: 0,1,2,3
    // becomes 0,1,2 and 0,2,3. Lines, strips and points append nothing.
    for (size_t i = 0; i + 3 < in.size(); i += 4) {
      out.insert(out.end(), {in[i], in[i + 1], in[i + 2], in[i], in[i + 2], in[i + 3]});
    }
  }
}
}  // namespace

uint64_t Mesh::newId() { return g_nextMeshId++; }

// id_ and revision_ are left out on purpose of the list: the copy takes a fresh id from newId()
// and revision 1. Sharing the id would let either destructor release the other's backend buffers.
Mesh::Mesh(const Mesh& other)
    : name(other.name),
      vertices_(other.vertices_),
      normals_(other.normals_),
      colors_(other.colors_),
      uvs_(other.uvs_),
      subMeshes_(other.subMeshes_),
      bounds_(other.bounds_) {}

// The target keeps its own id, since it is still the same mesh to the backend; touch() marks the
// new contents for upload.
Mesh& Mesh::operator=(const Mesh& other) {
  if (this == &other) return *this;
  name = other.name;
  vertices_ = other.vertices_;
  normals_ = other.normals_;
  colors_ = other.colors_;
  uvs_ = other.uvs_;
  subMeshes_ = other.subMeshes_;
  bounds_ = other.bounds_;
  touch();
  return *this;
}

Mesh::~Mesh() { render::detail::backend().releaseMesh(id_); }

void Mesh::setVertices(std::vector<Vec3> vertices) {
  vertices_ = std::move(vertices);
  recalculateBounds();
  touch();
}

void Mesh::setNormals(std::vector<Vec3> normals) {
  normals_ = std::move(normals);
  touch();
}

void Mesh::setColors(std::vector<Color> colors) {
  colors_ = std::move(colors);
  touch();
}

const std::vector<Vec2>& Mesh::uv(int channel) const {
  if (channel < 0 || channel >= kUvSets) return kNoUvs;
  return uvs_[size_t(channel)];
}

void Mesh::setUVs(int channel, std::vector<Vec2> uvs) {
  if (channel < 0 || channel >= kUvSets) {
    log::error("Mesh::setUVs: uv set {} is outside 0..{}", channel, kUvSets - 1);
    return;
  }
  uvs_[size_t(channel)] = std::move(uvs);
  touch();
}

void Mesh::setSubMeshCount(int count) {
  // A negative count is treated as 0, because a direct cast to size_t would ask for a huge list.
  subMeshes_.resize(size_t(std::max(count, 0)));
  touch();
}

bool Mesh::setIndices(std::vector<uint32_t> indices, MeshTopology topology, int subMesh) {
  // The upper limit also bounds the resize below, so a stray sub-mesh number cannot grow the list
  // beyond 1024 entries.
  if (subMesh < 0 || subMesh > 1023) {
    log::error("Mesh::setIndices: sub-mesh {} is out of range", subMesh);
    return false;
  }
  const size_t per = size_t(indicesPerPrimitive(topology));
  if (indices.size() % per != 0) {
    log::error("Mesh '{}': {} indices is not a whole number of primitives of {}", name, indices.size(), per);
    return false;
  }
  // All checks run before the first write, so a rejected call leaves the sub-mesh list and the
  // revision as they were.
  for (uint32_t i : indices)
    if (i >= vertices_.size()) {
      log::error("Mesh '{}': index {} is out of range for {} vertices", name, i, vertices_.size());
      return false;
    }
  if (size_t(subMesh) >= subMeshes_.size()) subMeshes_.resize(size_t(subMesh) + 1);
  subMeshes_[size_t(subMesh)] = {topology, std::move(indices)};
  touch();
  return true;
}

const std::vector<uint32_t>& Mesh::indices(int subMesh) const {
  if (subMesh < 0 || size_t(subMesh) >= subMeshes_.size()) return kNoIndices;
  return subMeshes_[size_t(subMesh)].indices;
}

MeshTopology Mesh::topology(int subMesh) const {
  if (subMesh < 0 || size_t(subMesh) >= subMeshes_.size()) return MeshTopology::Triangles;
  return subMeshes_[size_t(subMesh)].topology;
}

std::vector<uint32_t> Mesh::triangles(int subMesh) const {
  std::vector<uint32_t> out;
  if (subMesh >= 0 && size_t(subMesh) < subMeshes_.size())
    appendTriangles(subMeshes_[size_t(subMesh)].topology, subMeshes_[size_t(subMesh)].indices, out);
  return out;
}

std::vector<uint32_t> Mesh::triangles() const {
  std::vector<uint32_t> out;
  for (const auto& s : subMeshes_) appendTriangles(s.topology, s.indices, out);
  return out;
}

void Mesh::recalculateNormals() {
  // Sums start at zero and are built in a separate array, so normals_ is replaced only once every
  // face has been added. Lines and points contribute nothing, because triangles() skips them.
  std::vector<Vec3> n(vertices_.size(), Vec3(0));
  const std::vector<uint32_t> tris = triangles();
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const Vec3 a = vertices_[tris[i]], b = vertices_[tris[i + 1]], c = vertices_[tris[i + 2]];
    // Left-handed with clockwise front faces: (b - a) x (c - a) points out of the front.
    const Vec3 face = glm::cross(b - a, c - a);  // length = twice the area: area weighting for free
    n[tris[i]] += face;
    n[tris[i + 1]] += face;
    n[tris[i + 2]] += face;
  }
  for (auto& v : n) v = normalized(v);
  normals_ = std::move(n);
  touch();
}

void Mesh::recalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = {};
    return;
  }
  // Starting from a real vertex rather than the origin keeps the box tight. Corners (2,0,0) and
  // (6,4,0) give center (4,2,0) and extents (2,2,0), which are half sizes.
  Vec3 lo = vertices_[0], hi = vertices_[0];
  for (const Vec3& v : vertices_) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_.center = (lo + hi) * 0.5f;
  bounds_.extents = (hi - lo) * 0.5f;
}

void Mesh::clear() {
  vertices_.clear();
  normals_.clear();
  colors_.clear();
  for (auto& u : uvs_) u.clear();
  subMeshes_.clear();
  bounds_ = {};
  touch();
}

namespace {
template <class T>
void assignGrowing(std::vector<T>& to, std::span<const T> from) {
  // Reserves at least double the old capacity: with room for 100 and 101 needed, it reserves 202
  // or 200, whichever the larger of need and doubling gives, here 200.
  if (from.size() > to.capacity()) to.reserve(std::max(from.size(), to.capacity() * 2));
  to.assign(from.begin(), from.end());
}
}  // namespace

bool Mesh::setTriangleList(std::span<const Vec3> vertices, std::span<const Vec2> uvs, std::span<const Color> colors,
                           std::span<const uint32_t> triangles) {
  // Bumped up front, so the change is signalled whichever way the call ends.
  touch();
  bool ok = triangles.size() % 3 == 0;
  // An index equal to the vertex count already fails. Only indices are checked here; uvs and
  // colors are taken at whatever length they come.
  for (uint32_t i : triangles) ok = ok && i < vertices.size();
  if (!ok) {
    log::error("Mesh '{}': {} triangle indices do not fit {} vertices", name, triangles.size(), vertices.size());
    clear();
    return false;
  }
  // Rebuilt every frame by particles and trails: lists grow by doubling, so a mesh whose size
  // creeps up a little each frame stops allocating soon.
  assignGrowing(vertices_, vertices);
  recalculateBounds();
  normals_.clear();
  assignGrowing(colors_, colors);
  for (auto& u : uvs_) u.clear();
  assignGrowing(uvs_[0], uvs);
  // Resizing to one keeps sub-mesh 0 and its index storage for reuse, whereas subMeshes_.clear()
  // would free it.
  subMeshes_.resize(1);
  subMeshes_[0].topology = MeshTopology::Triangles;
  assignGrowing(subMeshes_[0].indices, triangles);
  return true;
}

// ---- MeshFilter ------------------------------------------------------------------------------

MeshFilter::MeshFilter(const MeshFilter& other) : Component(other), shared_(other.shared_) {}

// Dropping ownership makes the next mesh() call copy this mesh before handing it out for editing.
void MeshFilter::setSharedMesh(std::shared_ptr<Mesh> mesh) {
  shared_ = std::move(mesh);
  ownsMesh_ = false;
}

const std::shared_ptr<Mesh>& MeshFilter::mesh() {
  if (!ownsMesh_) {
    shared_ = shared_ ? std::make_shared<Mesh>(*shared_) : std::make_shared<Mesh>();
    // The suffix is added once, so an instance made from another instance does not collect a
    // second one.
    if (!shared_->name.ends_with(" Instance")) shared_->name += " Instance";
    ownsMesh_ = true;
  }
  return shared_;
}

void MeshFilter::setMesh(std::shared_ptr<Mesh> mesh) {
  shared_ = std::move(mesh);
  // No copy is made: mesh() will return this same pointer, so edits through it reach anyone else
  // who holds it.
  ownsMesh_ = true;
}

}  // namespace engine
