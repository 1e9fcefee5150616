/*
 * Draws spheres as debug line segments and calls that drawing from the late update of two
 * components. Both test the engine's markers switch first, then pass world positions to the sphere
 * routine, which builds its shape from circles. No sphere is kept between frames, so each is
 * issued again.
 */
#include "toolkit/behaviours/markers/markers.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/elementary.h"
#include "engine/render/line_renderer.h"

namespace Pelmar::Markers {

namespace {
constexpr int kSegments = 12;

// A circle of `radius` about `center` in the plane of the unit axes u and v.
void circle(engine::Vec3 center, engine::Vec3 u, engine::Vec3 v, float radius, engine::Color color) {
  engine::Vec3 last = center + u * radius;
  // Starts at 1 because last already holds the point at angle 0; i = 3 is a quarter turn, about
  // center + v * radius, and i = 12 closes the ring.
  for (int i = 1; i <= kSegments; ++i) {
    const float a = 6.2831853f * float(i) / kSegments;
    const engine::Vec3 next = center + (u * engine::math::cos(a) + v * engine::math::sin(a)) * radius;
    engine::Debug::drawLine(last, next, color);
    last = next;
  }
}
}  // namespace

void DrawSphere(engine::Vec3 center, float radius, engine::Color color, bool solid) {
  const engine::Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  circle(center, x, y, radius, color);
  circle(center, y, z, radius, color);
  circle(center, z, x, radius, color);
  // A slice at height h * radius has radius * sqrt(1 - h * h), so h = 0.6 gives 0.8 of the radius.
  if (!solid) return;
  // Rings of latitude fill the outline in.
  for (float h : {-0.85f, -0.6f, -0.3f, 0.3f, 0.6f, 0.85f})
    circle(center + y * (h * radius), z, x, radius * std::sqrt(1 - h * h), color);
}

}  // namespace Pelmar::Markers

void TargetPose::onLateUpdate() {
  if (!engine::Debug::markersShown()) return;
  Pelmar::Markers::DrawSphere(transform()->position() + offset, radius, c, sphere);
}

namespace Pelmar {

void SplitMeshToPoint::SetDefault() { renderer = component<engine::MeshFilter>(); }

void SplitMeshToPoint::onLateUpdate() {
  if (!engine::Debug::markersShown()) return;
  engine::MeshFilter* filter = renderer.get();
  if (!filter || !filter->sharedMesh()) return;
  const engine::Vec3 at = transform()->position();
  for (const engine::Vec3& v : filter->sharedMesh()->vertices())
    Markers::DrawSphere(v + at, 0.1f, engine::Color::white(), true);
}

}  // namespace Pelmar
