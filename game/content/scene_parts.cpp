/*
 * Creates child objects at a local position, dresses them with a one-off particle burst, and
 * reverses the facing of a triangle mesh. The burst builder starts from the plain object builder,
 * so both place their object the same way.
 */
#include "game/content/scene_parts.h"

#include <utility>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/particles.h"

using engine::Color;
using engine::GameObject;
using engine::Vec3;

namespace scene_parts {

GameObject* empty(const char* name, engine::Transform* parent, Vec3 pos) {
  GameObject* o = GameObject::create(name, parent);
  o->transform()->setLocalPosition(pos);
  return o;
}

GameObject* burst(const char* name, engine::Transform* parent, Vec3 pos, Color color, int count) {
  GameObject* o = empty(name, parent, pos);
  o->add<engine::ParticleSystem>()->configure({.duration = 1,
                                               .looping = false,
                                               .startLifetime = {0.5f, 0.9f},
                                               .startSpeed = {2, 4},
                                               .startSize = {0.05f, 0.12f},
                                               .startColor = color,
                                               .gravityModifier = 0.4f,
                                               .rateOverTime = 0,
                                               .bursts = {{0, count}},
                                               .shape = engine::ParticleShape::Sphere});
  // Left inactive, so the caller decides when the burst shows by activating the returned object.
  o->setActive(false);
  return o;
}

// Edits the mesh it is given and returns the same pointer; a second call on that mesh undoes the
// first.
std::shared_ptr<engine::Mesh> outward(std::shared_ptr<engine::Mesh> mesh) {
  std::vector<uint32_t> idx = mesh->indices();
  // Swapping two corners flips a triangle: 0, 1, 2 becomes 0, 2, 1. Normals are left as they are.
  for (size_t i = 0; i + 2 < idx.size(); i += 3) std::swap(idx[i + 1], idx[i + 2]);
  mesh->setIndices(std::move(idx), engine::MeshTopology::Triangles);
  return mesh;
}

}  // namespace scene_parts
