/*
 * Builds meshes from boxes, tubes, rings and ellipsoids, and gives their surfaces places in a
 * shared paint texture. PaintAtlas hands out the patches; a caller sets a colour and a patch on
 * MeshBuilder and then adds shapes. The shapes pass their points through vertex(), which maps
 * shape coordinates from 0 to 1 into the current patch. Colour and patch stay in force until
 * changed, so shapes added without a new patch share their paint. build() turns the collected
 * arrays into a mesh, and the helpers at the end put it on an object.
 */
#include <algorithm>
#include <cmath>

#include "engine/math/elementary.h"
#include "engine/render/render.h"
#include "game/content/models.h"

namespace models {

// Gives ten rows, then four upright columns, then falls back to small patches. A bike with a top
// tube uses all fourteen: ten frame tubes plus a tyre and a rim on each of two wheels. Another
// long part would therefore get a small patch.
PaintAtlas::Patch PaintAtlas::longPatch() {
  constexpr float px = 1.0f / kTexture;
  constexpr int kRows = 10, kColumns = 4;  // rows on the left, upright columns on the right
  const int i = longUsed_;
  if (i >= kRows + kColumns) return smallPatch();
  ++longUsed_;
  constexpr int pitch = kThin + kGap;
  if (i < kRows) return {{kGap * px, float(kGap + i * pitch) * px, kLong * px, kThin * px}, false};
  const int x = kGap + kLong + kGap + (i - kRows) * pitch;  // from 320 up to 464 + 16
  return {{float(x) * px, kGap * px, kThin * px, kLong * px}, true};
}

PaintAtlas::Patch PaintAtlas::smallPatch() {
  constexpr float px = 1.0f / kTexture;
  constexpr int kSide = 4, pitch = kThin + kGap;
  // From the seventeenth call on, callers share the last cell, so paint on one such part also
  // shows on the others. A bike takes fifteen: five on the frame, six on the crank and two per
  // wheel.
  const int i = std::min(smallUsed_, kSide * kSide - 1);
  smallUsed_ = std::min(smallUsed_ + 1, kSide * kSide);
  // The square below the upright columns: x and y from 320 up to 464 + 16.
  const int origin = kGap + kLong + kGap;
  // Cells fill row by row: i = 6 lands in column 2 of row 1, counting from zero.
  return {{float(origin + (i % kSide) * pitch) * px, float(origin + (i / kSide) * pitch) * px, kThin * px, kThin * px},
          false};
}

// Adds one entry to each vertex array, which must stay equally long because an index refers to all
// of them.
uint32_t MeshBuilder::vertex(engine::Vec3 p, engine::Vec3 n, engine::Vec2 paint) {
  positions_.push_back(p);
  normals_.push_back(n);
  colors_.push_back(color_);
  // paint.x runs along the shape; an upright patch takes it on v.
  const engine::Vec2 local = patch_.vertical ? engine::Vec2(paint.y, paint.x) : paint;
  const engine::Rect& r = patch_.uv;
  const engine::Vec2 atlas{r.x + local.x * r.width, r.y + local.y * r.height};
  // A fixed coordinate replaces channel 0 only; uv2 still gets the atlas position, so the part
  // keeps its own place for paint.
  uv0_.push_back(fixedUv_ ? *fixedUv_ : atlas);
  uv2_.push_back(atlas);
  return uint32_t(positions_.size() - 1);
}

void MeshBuilder::tri(uint32_t a, uint32_t b, uint32_t c) { indices_.insert(indices_.end(), {a, b, c}); }

// Uses four vertices of its own for each face, 24 in all, because normals and paint places differ
// between faces that meet at a corner.
void MeshBuilder::box(engine::Vec3 center, engine::Vec3 size, engine::Quat rotation) {
  const engine::Vec3 h = size * 0.5f;
  const engine::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int face = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {1.0f, -1.0f}) {
      const engine::Vec3 n = axes[axis] * sign;
      const engine::Vec3 u = axes[(axis + 1) % 3] * (sign > 0 ? 1.0f : -1.0f);
      const engine::Vec3 v = glm::cross(n, u);
      // Picks the half size along each face direction. For the saddle's size of 0.24, 0.05, 0.12,
      // the +x face has hn 0.12, hu 0.025 and hv 0.06.
      const float hu = glm::dot(glm::abs(u), h), hv = glm::dot(glm::abs(v), h), hn = glm::dot(glm::abs(n), h);
      // Each face gets its own sixth of the cell, so paint on one face never shows on another.
      const engine::Vec2 base{float(face % 3) / 3.0f, float(face / 3) / 2.0f};
      const engine::Vec2 span{1.0f / 3.0f, 0.5f};
      uint32_t q[4];
      const engine::Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        const engine::Vec2 c = corners[k];
        const engine::Vec3 p = n * hn + u * (hu * (c.x * 2 - 1)) + v * (hv * (c.y * 2 - 1));
        // Using 96% of the sixth leaves a narrow strip before the next face.
        q[k] = vertex(center + rotation * p, rotation * n, base + c * span * 0.96f);
      }
      // Clockwise seen from outside: the engine's front faces.
      tri(q[0], q[1], q[2]);
      tri(q[0], q[2], q[3]);
      ++face;
    }
}

// Makes an open pipe without end caps. Paint runs from 0 at a to 1 at b, and around the pipe on
// the other axis.
void MeshBuilder::tube(engine::Vec3 a, engine::Vec3 b, float radius, int segments) {
  const engine::Vec3 axis = b - a;
  const float length = glm::length(axis);
  if (length < 1e-5f || radius <= 0) return;
  const engine::Vec3 dir = axis / length;
  // The helper must not be nearly parallel to the tube, or the cross product would shrink towards
  // zero and could not be normalised.
  const engine::Vec3 helper = std::abs(dir.y) < 0.9f ? engine::Vec3(0, 1, 0) : engine::Vec3(1, 0, 0);
  const engine::Vec3 side = glm::normalize(glm::cross(dir, helper));
  const engine::Vec3 up = glm::cross(side, dir);
  const uint32_t first = uint32_t(positions_.size());
  // The last pair repeats the first position with t = 1, so the paint does not run backwards
  // across the closing strip. Ten segments make 22 vertices.
  for (int i = 0; i <= segments; ++i) {
    const float t = float(i) / float(segments);
    const float ang = t * 6.2831853f;
    const engine::Vec3 n = side * engine::math::cos(ang) + up * engine::math::sin(ang);
    vertex(a + n * radius, n, {0, t});
    vertex(b + n * radius, n, {1, t});
  }
  for (int i = 0; i < segments; ++i) {
    const uint32_t k = first + uint32_t(i) * 2;
    tri(k, k + 1, k + 3);
    tri(k, k + 3, k + 2);
  }
}

// The ring lies in the xy plane around the z axis. major reaches the middle of the tube, so the
// outer radius is major + minor; that is why a wheel of 0.34 with a 0.026 tyre passes 0.314.
void MeshBuilder::torus(engine::Vec3 center, float major, float minor, int around, int tubeSegments) {
  const uint32_t first = uint32_t(positions_.size());
  for (int i = 0; i <= around; ++i) {
    const float u = float(i) / float(around);
    const float a = u * 6.2831853f;
    const engine::Vec3 ring{engine::math::cos(a), engine::math::sin(a), 0};
    for (int j = 0; j <= tubeSegments; ++j) {
      const float v = float(j) / float(tubeSegments);
      const float b = v * 6.2831853f;
      const engine::Vec3 n = ring * engine::math::cos(b) + engine::Vec3(0, 0, engine::math::sin(b));
      vertex(center + ring * major + n * minor, n, {u, v});
    }
  }
  // Adding stride moves to the next cross-section at the same place on the tube; adding 1 moves
  // around the tube.
  const uint32_t stride = uint32_t(tubeSegments + 1);
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < tubeSegments; ++j) {
      const uint32_t k = first + uint32_t(i) * stride + uint32_t(j);
      tri(k, k + stride, k + stride + 1);
      tri(k, k + stride + 1, k + 1);
    }
}

// Runs from the lowest point to the highest in half as many rings as segments, but at least two.
// The radii may differ per axis and must not be zero, as the normal divides by them.
void MeshBuilder::sphere(engine::Vec3 center, engine::Vec3 radii, int segments) {
  const uint32_t first = uint32_t(positions_.size());
  const int rings = std::max(segments / 2, 2);
  for (int i = 0; i <= rings; ++i) {
    const float v = float(i) / float(rings);
    const float phi = v * 3.14159265f;
    for (int j = 0; j <= segments; ++j) {
      const float u = float(j) / float(segments);
      const float theta = u * 6.2831853f;
      const engine::Vec3 n{engine::math::sin(phi) * engine::math::cos(theta), -engine::math::cos(phi),
                           engine::math::sin(phi) * engine::math::sin(theta)};
      // On a stretched sphere the direction from the centre is not at right angles to the surface;
      // dividing by the radii corrects the normal.
      vertex(center + n * radii, glm::normalize(n / radii), {u, v});
    }
  }
  const uint32_t stride = uint32_t(segments + 1);
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t k = first + uint32_t(i) * stride + uint32_t(j);
      tri(k, k + stride + 1, k + stride);
      tri(k, k + 1, k + stride + 1);
    }
}

// Leaves the builder unchanged, so it can be built again under another name.
std::shared_ptr<engine::Mesh> MeshBuilder::build(const std::string& name) const {
  auto mesh = std::make_shared<engine::Mesh>(name);
  mesh->setVertices(positions_);
  mesh->setNormals(normals_);
  mesh->setColors(colors_);
  mesh->setUVs(0, uv0_);
  mesh->setUv2(uv2_);
  mesh->setIndices(indices_, engine::MeshTopology::Triangles);
  mesh->recalculateBounds();
  return mesh;
}

// Takes a shared pointer, so the same mesh can also serve as the collider's, as the bike parts do.
engine::MeshRenderer* attachMesh(engine::GameObject* object, std::shared_ptr<engine::Mesh> mesh,
                                 std::shared_ptr<engine::Material> material) {
  object->ensure<engine::MeshFilter>()->setSharedMesh(std::move(mesh));
  engine::MeshRenderer* renderer = object->ensure<engine::MeshRenderer>();
  renderer->setSharedMaterial(std::move(material));
  return renderer;
}

// Makes a new material on each call, so callers that want to share one must keep it.
std::shared_ptr<engine::Material> flatMaterial(engine::Color color, const char* shader) {
  auto m = std::make_shared<engine::Material>(shader);
  m->setColor(color);
  return m;
}

// The position is relative to the parent: the foot nodes placed under the crank turn with it.
engine::Transform* node(const std::string& name, engine::Transform* parent, engine::Vec3 local) {
  engine::GameObject* o = engine::GameObject::create(name, parent);
  o->transform()->setLocalPosition(local);
  return o->transform();
}

}  // namespace models
