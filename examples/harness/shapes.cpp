// Meshes and materials for the example scenes.
#include <cmath>

#include "examples/harness/harness.h"

using namespace engine;

namespace examples {

// Built on the first call and then handed to every caller, so a change to the returned mesh shows
// on each object using it. Each face has its own four vertices, 24 in all, so normals stay flat
// and edges sharp.
std::shared_ptr<Mesh> cubeMesh() {
  static std::shared_ptr<Mesh> shared = [] {
    std::vector<Vec3> pos;
    std::vector<Vec3> normals;
    std::vector<uint32_t> idx;
    const Vec3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& n : faces) {
      // The helper axis must not be parallel to n, or the cross product is zero and the face
      // collapses to a line; the y faces therefore use x.
      const Vec3 a = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
      const Vec3 b = glm::cross(n, a);
      const uint32_t base = uint32_t(pos.size());
      for (auto [i, j] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
        pos.push_back((n + a * float(i) + b * float(j)) * 0.5f);
        normals.push_back(n);
      }
      // Wound so that cross(b - a, c - a) points out of the face, as the renderer culls.
      const Vec3 fn = glm::cross(pos[base + 1] - pos[base], pos[base + 2] - pos[base]);
      if (glm::dot(fn, n) > 0)
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      else
        idx.insert(idx.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    auto m = std::make_shared<Mesh>("cube");
    m->setVertices(std::move(pos));
    m->setNormals(std::move(normals));
    m->setTriangles(std::move(idx));
    return m;
  }();
  return shared;
}

std::shared_ptr<Mesh> sphereMesh() {
  static std::shared_ptr<Mesh> shared = [] {
    const int segments = 24, rings = 12;
    std::vector<Vec3> pos;
    std::vector<uint32_t> idx;
    for (int r = 0; r <= rings; ++r) {
      const float theta = float(r) / rings * 3.14159265f;
      // The last column repeats the first at the seam, so a row holds 25 vertices and the quads
      // need no wrap-around.
      for (int s = 0; s <= segments; ++s) {
        const float phi = float(s) / segments * 6.2831853f;
        pos.push_back(
            {std::sin(theta) * std::cos(phi) * 0.5f, -std::cos(theta) * 0.5f, std::sin(theta) * std::sin(phi) * 0.5f});
      }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
      for (int s = 0; s < segments; ++s) {
        // b lies one ring above a: r = 1, s = 2 gives a = 27, b = 52 and triangles 27, 52, 53 and
        // 27, 53, 28. At each pole one of the two has practically no area.
        const uint32_t a = uint32_t(r * row + s), b = a + uint32_t(row);
        idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
      }
    auto m = std::make_shared<Mesh>("sphere");
    m->setVertices(std::move(pos));
    m->setTriangles(std::move(idx));
    m->recalculateNormals();
    return m;
  }();
  return shared;
}

std::shared_ptr<Material> litMaterial(Color color) {
  auto m = std::make_shared<Material>("lit");
  m->setColor(color);
  return m;
}

GameObject* spawn(std::string name, std::shared_ptr<Mesh> mesh, Color color, Vec3 position, Vec3 scale,
                  Transform* parent) {
  auto* go = GameObject::create(std::move(name), parent);
  go->transform()->setPosition(position);
  go->transform()->setLocalScale(scale);
  go->add<MeshFilter>()->setSharedMesh(std::move(mesh));
  // A fresh material for each object lets setColor recolour one without touching others that share
  // its mesh.
  go->add<MeshRenderer>()->setSharedMaterial(litMaterial(color));
  return go;
}

void setColor(GameObject* object, Color color) {
  // An object without a MeshRenderer is left alone; the object pointer itself must not be null.
  if (auto* r = object->component<MeshRenderer>()) r->material()->setColor(color);
}

}  // namespace examples
