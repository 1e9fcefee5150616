/*
 * Draws a flat fan once at start, then each frame gathers colliders around the radar and tests
 * them one by one. Each candidate passes through distance, angle and line-of-sight checks before
 * its frame time is added to the shared counter. When the counter reaches the limit, the current
 * candidate is offered to a listener, whose answer can add it to the ignore list that filters
 * later candidates.
 */
#include "toolkit/behaviours/sector_radar/sector_radar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/elementary.h"
#include "engine/physics/physics.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh.h"

void SectorRadar::onStart() {
  DrawAttackArea(transform(), angle, radius);
  // The radar ignores whatever carries it.
  if (engine::Transform* parent = transform()->parent()) passTargets.emplace_back(parent);
}

void SectorRadar::DrawAttackArea(engine::Transform* t, float _angle, float _radius) {
  const int n = std::max(segments, 1);
  // One centre vertex plus n + 1 rim points, since n slices have n + 1 edges. With 70 degrees and
  // 100 segments the rim runs from -35 to 35 in steps of 0.7.
  std::vector<engine::Vec3> vertices(size_t(n) + 2);
  const engine::Vec3 origin = t->localPosition();
  const engine::Vec3 forward = t->forward();
  vertices[0] = origin;
  for (int i = 0; i <= n; ++i) {
    const float turn = _angle / float(n) * float(i) - _angle / 2;
    vertices[size_t(i) + 1] = origin + _radius * (engine::angleAxis(turn, {0, 1, 0}) * forward);
  }
  std::vector<uint32_t> triangles;
  triangles.reserve(size_t(n) * 3);
  for (int j = 0; j < n; ++j) triangles.insert(triangles.end(), {0u, uint32_t(j + 1), uint32_t(j + 2)});

  auto mesh = std::make_shared<engine::Mesh>(fmt::format("Sector-a{}-r{}", angle, radius));
  mesh->setVertices(std::move(vertices));
  mesh->setTriangles(std::move(triangles));
  mesh->recalculateNormals();

  engine::GameObject* area = engine::GameObject::create("AttackArea", transform());
  area->transform()->setLocalPosition({0, 0.001f, 0});
  area->setLayer(gameObject()->layer());
  area->add<engine::MeshFilter>()->setSharedMesh(std::move(mesh));
  area->add<engine::MeshRenderer>()->setSharedMaterial(mat);
}

bool SectorRadar::passed(const engine::Transform* target) const {
  return std::any_of(passTargets.begin(), passTargets.end(), [target](const auto& p) { return p.get() == target; });
}

void SectorRadar::onUpdate() {
  const engine::Vec3 centre = transform()->position() + transform()->forward() * maxDistance;
  for (engine::physics::Collider* c : engine::physics::overlapSphere(centre, radius + toleranceScope, layerMask)) {
    engine::Transform* target = c->transform();
    if (!passed(target)) Check(target);
  }
}

void SectorRadar::Check(engine::Transform* target) {
  const engine::Vec3 p = transform()->position(), f = transform()->forward(), tp = target->position();
  // Height is dropped, so reach is measured on the ground plane.
  const engine::Vec3 d{tp.x - p.x, 0, tp.z - p.z};
  const float along = f.x * d.x + f.z * d.z;
  const float lengths = glm::length(f) * glm::length(d);
  // A target exactly at the radar's position has no direction and counts as straight ahead. The
  // clamp keeps rounding from pushing the cosine outside the domain of acos. Facing (0, 0, 1) with
  // d (1, 0, 1) gives 45 degrees, outside a 70 degree sector, which allows 35 each side.
  const float a =
      lengths < 1e-15f ? 0.0f : engine::math::acos(std::clamp(glm::dot(f, d) / lengths, -1.0f, 1.0f)) * 57.29578f;
  // May be null: such a target is still timed and caught, just not notified.
  auto* seen = target->gameObject()->component<ISectorRadarTarget>();
  if (!(along >= 0 && glm::length(d) <= radius && a <= angle / 2)) {
    catchingTime = 0;
    if (seen) seen->OutRadarScan();
    return;
  }
  // A ray at knee height towards the target: whatever it meets first hides what is behind.
  const engine::Vec3 from{p.x, 0.35f, p.z}, dir{d.x, 0.35f, d.z};
  if (auto hit = engine::physics::raycast(from, dir)) {
    if (hit->collider->transform() != target) {
      if (engine::Debug::markersShown()) engine::Debug::drawLine(from, hit->point, {1, 0.92f, 0.016f, 1});
      return;
    }
    if (engine::Debug::markersShown()) engine::Debug::drawRay(from, dir * 1000.0f, engine::Color::white());
  }
  if (seen) seen->OnRadarScan();
  catchingTime += engine::Time::deltaTime();
  // With a limit of 0.35 and frames of 0.1 s, the fourth seen frame triggers the catch.
  if (catchingTime >= catchTime) Catch(target);
}

void SectorRadar::Catch(engine::Transform* target) {
  // Reset before the listener is looked up, so a refused or undelivered catch also has to build up
  // the full time again.
  catchingTime = 0;
  engine::Transform* holder = trigger.get() ? trigger.get() : transform()->parent();
  if (!holder) return;
  auto* listener = holder->gameObject()->component<ISectorRadarListener>();
  if (!listener) return;
  if (listener->CatchPerson(target) && autoPass) passTargets.emplace_back(target);
}
