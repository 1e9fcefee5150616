#pragma once
// Particles against colliders. After each physics step the world sweeps the path every live
// particle of a colliding system (ParticleSettings::collision) took since its last check
// against the colliders on the system's `collidesWith` layers (triggers are passed through):
// at the nearest crossing the particle is put back on the surface, bounced and damped, and
// loses its share of lifetime. The hits of the step are kept per system until the next step
// and told, once per object hit, to the components of the system's object that implement
// ParticleCollisionListener.
//
// Costs: a step costs one box test per particle and collider near the system's paths, and a
// shape test per box that the path crosses; a steady step allocates nothing.
#include <vector>

#include "engine/core/fwd.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/fwd.h"
#include "engine/render/fwd.h"

namespace engine::physics {

/// One particle's hit.
struct ParticleCollisionEvent {
  /// Where the path crossed the collider's surface (world space).
  Vec3 intersection{0};
  /// The surface normal there, facing where the particle came from.
  Vec3 normal{0};
  /// The particle's velocity just before the hit, world units per second.
  Vec3 velocity{0};
  /// The collider hit (empty once it is destroyed).
  Ref<Collider> collider;
  /// The collider's object.
  GameObject* gameObject() const;
};

class ParticleCollisionListener {
 public:
  virtual ~ParticleCollisionListener() = default;
  /// Particles of the system on this object hit `other` (the hit collider's object) in the last
  /// physics step; getCollisionEvents gives the hits.
  virtual void onParticleCollision(GameObject* other) = 0;
};

/// The hits of `system`'s particles on `other`'s colliders in the last physics step, into `out`
/// (replaced); returns their number. nullptr `other`: every hit of the step.
int getCollisionEvents(const ParticleSystem& system, const GameObject* other, std::vector<ParticleCollisionEvent>& out);

}  // namespace engine::physics
