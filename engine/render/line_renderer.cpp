/*
 * Draws polylines by turning them into camera-facing ribbons, and passes debug lines to the
 * renderer. Enabling a LineRenderer registers it with the renderer and disabling removes it; in
 * between, buildRibbon makes the mesh anew from the current points for the camera position it is
 * given.
 */
#include "engine/render/line_renderer.h"

#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/render/renderer.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_STORED_COMPONENT(LineRenderer);

// ownsMaterial_ is left false on purpose: the copy starts out sharing the material and makes its
// own on the first material() call. The ribbon and its scratch lists start empty too, as
// buildRibbon refills them.
LineRenderer::LineRenderer(const LineRenderer& other)
    : Component(other),
      positions(other.positions),
      useWorldSpace(other.useWorldSpace),
      startWidth(other.startWidth),
      endWidth(other.endWidth),
      startColor(other.startColor),
      endColor(other.endColor),
      sharedMaterial(other.sharedMaterial) {}

// Negative indices are ignored. Writing past the end grows the line and fills the gap with p: on a
// line of two points, index 4 gives five points, the last three all at p.
void LineRenderer::setPosition(int index, Vec3 p) {
  if (index < 0) return;
  if (size_t(index) >= positions.size()) positions.resize(size_t(index) + 1, p);
  positions[size_t(index)] = p;
}

// The own copy replaces sharedMaterial, so drawing picks it up with no further step. Without a
// material, the new one blends and is not culled, so the ribbon shows from both sides.
const std::shared_ptr<Material>& LineRenderer::material() {
  if (!ownsMaterial_) {
    if (sharedMaterial) {
      sharedMaterial = std::make_shared<Material>(*sharedMaterial);
    } else {
      sharedMaterial = std::make_shared<Material>("unlit");
      sharedMaterial->blend = BlendMode::Alpha;
      sharedMaterial->cull = CullMode::Off;
    }
    ownsMaterial_ = true;
  }
  return sharedMaterial;
}

// Each point gives two vertices, one to either side, and each pair of neighbours two triangles.
// Fewer than two points leave the lists empty. The returned mesh is a member and is overwritten by
// the next call, so it has to be used before building for another camera.
const Mesh& LineRenderer::buildRibbon(Vec3 cameraPosition) {
  // Built in lists kept between frames, then copied into the mesh's own: no allocation once grown.
  auto& [world, along, pos, uv, col, idx] = ribbonScratch_;
  world.assign(positions.begin(), positions.end());
  if (!useWorldSpace)
    for (auto& p : world) p = transform()->transformPoint(p);
  const size_t n = world.size();
  pos.clear();
  uv.clear();
  col.clear();
  idx.clear();
  if (n >= 2) {
    float total = 0;
    along.assign(n, 0);
    // Running length at each point: segments of 3 and 1 give 0, 3, 4, and below t = 0, 0.75, 1.
    // The unscaled length becomes texture u.
    for (size_t i = 1; i < n; ++i) along[i] = total += glm::length(world[i] - world[i - 1]);
    for (size_t i = 0; i < n; ++i) {
      // Inner points use the direction from the previous to the next point, which evens out the
      // bend; the end points use their single neighbour.
      const Vec3 tangent = normalized(world[std::min(i + 1, n - 1)] - world[i == 0 ? 0 : i - 1]);
      Vec3 side = normalized(glm::cross(tangent, cameraPosition - world[i]));
      // The cross product vanishes where the line runs straight at the camera, so world up stands
      // in to keep some width.
      if (side == Vec3(0)) side = normalized(glm::cross(tangent, vec3::up));
      // When all points coincide the total is zero, so t goes by index instead of dividing by it.
      const float t = total > 0 ? along[i] / total : float(i) / float(n - 1);
      const float half = (startWidth + (endWidth - startWidth) * t) * 0.5f;
      const Color c = lerp(startColor, endColor, t);
      pos.push_back(world[i] - side * half);
      pos.push_back(world[i] + side * half);
      uv.push_back({along[i], 0});
      uv.push_back({along[i], 1});
      col.push_back(c);
      col.push_back(c);
      if (i + 1 < n) {
        const uint32_t b = uint32_t(i * 2);
        // For i = 1, b is 2, giving triangles 2, 3, 5 and 2, 5, 4.
        idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
      }
    }
  }
  ribbon_.setTriangleList(pos, uv, col, idx);
  return ribbon_;
}

void LineRenderer::onEnable() { render::Renderer::get().add(this); }
void LineRenderer::onDisable() { render::Renderer::get().remove(this); }

namespace Debug {
void drawLine(Vec3 start, Vec3 end, Color color, float duration, bool depthTest) {
  if (!Runtime::exists()) return;
  render::Renderer::get().addDebugLine(start, end, color, duration, depthTest);
}
// The length of direction counts: the line ends at start + direction.
void drawRay(Vec3 start, Vec3 direction, Color color, float duration, bool depthTest) {
  drawLine(start, start + direction, color, duration, depthTest);
}
namespace {
bool g_markersShown = false;
}
// Only stores the switch. drawLine does not look at it, so code that draws markers has to ask
// markersShown() itself.
void setMarkersShown(bool shown) { g_markersShown = shown; }
bool markersShown() { return g_markersShown; }
}  // namespace Debug

}  // namespace engine
