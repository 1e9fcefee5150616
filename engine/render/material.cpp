/*
 * Keeps material properties in maps by id and manages which materials a MeshRenderer shares and
 * which are its own. shared_ holds the materials in use and owned_ runs beside it, one flag per
 * slot, so every change to the length of one must be made to the other. A slot starts out shared;
 * material() and materials() swap in a private copy on first request, and setting a shared
 * material clears the flag again.
 */
#include "engine/render/material.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_REGISTER_ENUM(BlendMode, Opaque, Alpha, Additive);
CRANKSET_REGISTER_ENUM(CullMode, Back, Front, Off);
CRANKSET_STORED_COMPONENT(MeshRenderer);

// owned_ is not stored, so it is sized again here to match the shared_ just read; materials()
// indexes both with the same i.
void MeshRenderer::onAfterLoad() { owned_.assign(shared_.size(), false); }

Material::Material(std::string shaderName) : shader_(std::move(shaderName)) {}

int Material::renderQueue() const {
  // Any negative queue means "by blend mode", so setRenderQueue(-1) brings the default back.
  if (renderQueue_ >= 0) return renderQueue_;
  return blend == BlendMode::Opaque ? 2000 : 3000;
}

float Material::getFloat(uint32_t id, float fallback) const {
  auto it = floats_.find(id);
  return it == floats_.end() ? fallback : it->second;
}

Color Material::getColor(uint32_t id, Color fallback) const {
  auto it = colors_.find(id);
  return it == colors_.end() ? fallback : it->second;
}

Vec4 Material::getVector(uint32_t id, Vec4 fallback) const {
  auto it = vectors_.find(id);
  return it == vectors_.end() ? fallback : it->second;
}

void Material::setTexture(uint32_t id, std::shared_ptr<Texture> texture) {
  // An empty pointer is never kept in the map, so hasTexture is true only for a slot with a real
  // texture.
  if (texture)
    textures_[id] = std::move(texture);
  else
    textures_.erase(id);
}

std::shared_ptr<Texture> Material::getTexture(uint32_t id) const {
  auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : it->second;
}

// ---- MeshRenderer ----------------------------------------------------------------------------

MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other),
      castShadows(other.castShadows),
      receiveShadows(other.receiveShadows),
      shared_(other.shared_),
      owned_(other.shared_.size(), false) {}

MeshFilter* MeshRenderer::meshFilter() const {
  MeshFilter* f = filter_.get();
  // A filter already marked for destruction counts as gone, so a replacement is found at once. A
  // failed search is not remembered: the next call looks again.
  if (!f || f->isDestroyRequested()) {
    f = component<MeshFilter>();
    filter_ = f;
  }
  return f;
}

// Changes the first slot only; later ones keep their materials and flags.
void MeshRenderer::setSharedMaterial(std::shared_ptr<Material> material) {
  if (shared_.empty()) {
    shared_.push_back(std::move(material));
    owned_.push_back(false);
  } else {
    shared_[0] = std::move(material);
    owned_[0] = false;
  }
}

void MeshRenderer::setSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  shared_ = std::move(materials);
  owned_.assign(shared_.size(), false);
}

// Later calls return the same copy. The reference points into shared_, so it must not be held
// across a call that replaces or grows the list.
const std::shared_ptr<Material>& MeshRenderer::material() {
  if (shared_.empty()) {
    shared_.push_back(nullptr);
    owned_.push_back(false);
  }
  if (!owned_[0]) {
    shared_[0] = shared_[0] ? std::make_shared<Material>(*shared_[0]) : std::make_shared<Material>();
    // The check stops the suffix from piling up when the source is itself an instance.
    if (!shared_[0]->name.ends_with(" (Instance)")) shared_[0]->name += " (Instance)";
    owned_[0] = true;
  }
  return shared_[0];
}

void MeshRenderer::setMaterial(std::shared_ptr<Material> material) {
  setSharedMaterial(std::move(material));
  // The given material counts as this renderer's own, so material() returns that very object
  // instead of a copy. Handing one material to two renderers this way makes later property changes
  // show on both.
  owned_[0] = true;
}

// Slots that are already owned keep their material, so earlier property changes survive. Unlike
// material(), an empty list stays empty.
const std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
  for (size_t i = 0; i < shared_.size(); ++i) {
    if (owned_[i]) continue;
    shared_[i] = shared_[i] ? std::make_shared<Material>(*shared_[i]) : std::make_shared<Material>();
    owned_[i] = true;
  }
  return shared_;
}

// Moves the eight corners of the mesh's local box into the world and boxes them again. Under
// rotation the result can be larger than the mesh: a 1 x 1 side turned by 45 degrees spans about
// 1.41.
Bounds MeshRenderer::bounds() const {
  Bounds out;
  out.center = transform()->position();
  auto* filter = component<MeshFilter>();
  if (!filter || !filter->sharedMesh() || filter->sharedMesh()->vertexCount() == 0) return out;
  const Bounds local = filter->sharedMesh()->bounds();
  const Mat4& m = transform()->localToWorldMatrix();
  const Vec3 lo = local.min(), hi = local.max();
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose low or high per axis: i = 5 is high x, low y, high z.
    const Vec3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    const Vec3 w = transformPoint(m, corner);
    // The first corner replaces the starting box; merely adding it would pull the object's own
    // position into the bounds, even when the mesh lies away from it.
    if (first) {
      out.center = w;
      out.extents = Vec3(0);
      first = false;
    } else {
      out.encapsulate(w);
    }
  }
  return out;
}

void MeshRenderer::onEnable() { render::Renderer::get().add(this); }
void MeshRenderer::onDisable() { render::Renderer::get().remove(this); }

}  // namespace engine
