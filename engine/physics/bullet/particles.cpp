// Particle collisions: each live particle's path since its last check, swept against the
// colliders near the system after every physics step.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/bullet/world.h"
#include "engine/render/renderer.h"

namespace engine::physics {

GameObject* ParticleCollisionEvent::gameObject() const {
  Collider* c = collider.get();
  return c ? c->gameObject() : nullptr;
}

// Replaces `out` with the hits of the last particle check and returns their number, 0 when there
// is no world. A null `other` asks for hits on any object.
int getCollisionEvents(const ParticleSystem& system, const GameObject* other,
                       std::vector<ParticleCollisionEvent>& out) {
  out.clear();
  const detail::World* w = detail::World::find();
  return w ? w->particleEvents(system, other, out) : 0;
}

namespace detail {

namespace {

// The nearest accepted hit of one path on one collision object.
struct NearestHit final : btCollisionWorld::RayResultCallback {
  // One callback serves all candidates of a path, so m_closestHitFraction carries over and a later
  // object must be nearer to win.
  const World* world;
  uint32_t mask;
  ColliderState* hit = nullptr;
  btVector3 normal{0, 0, 0};
  NearestHit(const World* w, uint32_t m) : world(w), mask(m) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_collisionObject;
    int child = -1;
    if (r.m_localShapeInfo && o->getUserIndex() == kTagBody) child = r.m_localShapeInfo->m_triangleIndex;
    ColliderState* cs = world->colliderAt(o, child);
    // Refusal is per collider, as the candidate filter lets a body through whole.
    if (!cs || cs->collider->isTrigger() || !maskHasLayer(mask, cs->collider->gameObject()->layer()))
      return m_closestHitFraction;
    hit = cs;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = o;
    return r.m_hitFraction;
  }
};

constexpr float kSkin = 1e-3f;  // metres

bool boxesOverlap(const btVector3& amin, const btVector3& amax, const btVector3& bmin, const btVector3& bmax) {
  return amin.x() <= bmax.x() && amax.x() >= bmin.x() && amin.y() <= bmax.y() && amax.y() >= bmin.y() &&
         amin.z() <= bmax.z() && amax.z() >= bmin.z();
}

}  // namespace

// For each system: gathers the colliders near its paths, casts each particle's path against those,
// then bounces, ages and records the hits. Records stay until the next call, which resets only the
// count so the buffers are reused.
void World::collideParticles() {
  particleHitCount_ = 0;
  const auto& systems = render::Renderer::get().particleSystems();
  const btCollisionObjectArray& objects = world_->getCollisionObjectArray();
  for (const Ref<ParticleSystem>& ref : systems) {
    ParticleSystem* ps = ref.get();
    if (!ps || !ps->collision.enabled || ps->particleCount() == 0 || !ps->isActiveAndEnabled()) continue;
    const ParticleCollisionSettings& cfg = ps->collision;
    auto& particles = ps->editParticles();

    // The box around every path of the system, then the colliders that reach into it.
    btVector3 lo(SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY), hi(-SIMD_INFINITY, -SIMD_INFINITY, -SIMD_INFINITY);
    for (const auto& p : particles) {
      const btVector3 a = toBt(p.position), b = toBt(p.checkedPosition);
      lo.setMin(a);
      lo.setMin(b);
      hi.setMax(a);
      hi.setMax(b);
    }
    lo -= btVector3(kSkin, kSkin, kSkin);
    hi += btVector3(kSkin, kSkin, kSkin);
    particleCandidates_.clear();
    for (int i = 0; i < objects.size(); ++i) {
      btCollisionObject* o = objects[i];
      const ObjectInfo info = this->info(o);
      // A solo object has one layer, so it can be dropped as a whole; a body may hold colliders on
      // several layers and is left to NearestHit.
      if (info.solo && (info.trigger || !maskHasLayer(cfg.collidesWith, info.layer))) continue;
      if (!info.solo && !info.body) continue;
      btVector3 omin, omax;
      o->getCollisionShape()->getAabb(o->getWorldTransform(), omin, omax);
      if (boxesOverlap(lo, hi, omin, omax)) particleCandidates_.push_back({o, omin, omax});
    }
    if (particleCandidates_.empty()) {
      // The paths still count as checked; otherwise a collider that arrives later would be tested
      // against a path many steps long.
      for (auto& p : particles) p.checkedPosition = p.position;
      continue;
    }

    ParticleHits* record = nullptr;
    bool anyDied = false;
    for (auto& p : particles) {
      const btVector3 a = toBt(p.checkedPosition), b = toBt(p.position);
      // Set before the early exits, so a particle that hits nothing starts its next path here.
      p.checkedPosition = p.position;
      if (a == b) continue;
      // The path reaches a little past both ends: a path that ends exactly on a surface, or the
      // next one that starts there, still crosses it (a cast from on the surface sees nothing).
      const btVector3 skin = (b - a).normalized() * kSkin;
      const btVector3 from = a - skin, to = b + skin;
      btVector3 pmin = from, pmax = from;
      pmin.setMin(to);
      pmax.setMax(to);
      NearestHit nearest(this, cfg.collidesWith);
      const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
      for (const ParticleCandidate& c : particleCandidates_) {
        if (!boxesOverlap(pmin, pmax, c.min, c.max)) continue;
        btCollisionWorld::rayTestSingle(fromT, toT, c.object, c.object->getCollisionShape(),
                                        c.object->getWorldTransform(), nearest);
      }
      if (!nearest.hit) continue;
      // The fraction belongs to the lengthened path, so it is applied between from and to, not a
      // and b.
      const Vec3 point = fromBt(from.lerp(to, nearest.m_closestHitFraction));
      Vec3 n = normalized(fromBt(nearest.normal));
      const Vec3 v = p.velocity;
      if (dot(v, n) > 0) n = -n;  // face where the particle came from
      const float into = dot(v, n);
      // Removes the part going into the surface and sends `bounce` of it back out: v = (3,-4,0) on
      // n = (0,1,0) with bounce 0.5 has into = -4 and leaves at (3,2,0); dampen 0.5 then halves
      // that to (1.5,1,0).
      Vec3 out = v - (1 + std::clamp(cfg.bounce, 0.0f, 1.0f)) * into * n;
      out *= 1 - std::clamp(cfg.dampen, 0.0f, 1.0f);
      p.velocity = out;
      p.position = point + n * (2 * kSkin);  // off the surface by more than the skin: no second hit
      // The next path must start on this side of the surface; the rest of this step's path is
      // dropped.
      p.checkedPosition = p.position;
      if (cfg.lifetimeLoss > 0) {
        // The loss is a share of the full lifetime: 0.25 of 4 s adds 1 s of age.
        p.age += std::clamp(cfg.lifetimeLoss, 0.0f, 1.0f) * p.lifetime;
        anyDied = anyDied || p.age >= p.lifetime;
      }
      if (!cfg.sendCollisionMessages) continue;
      if (!record) {
        // Slots from earlier steps are refilled, and a system takes one only at its first recorded
        // hit.
        if (particleHitCount_ == particleHits_.size()) particleHits_.emplace_back();
        record = &particleHits_[particleHitCount_++];
        record->system = ps;
        record->events.clear();
        record->objects.clear();
      }
      Collider* collider = nearest.hit->collider;
      record->events.push_back({point, n, v, collider});
      Rigidbody* body = collider->attachedRigidbody();
      // Hits are credited to the body's object when there is one; particleEvents must use the same
      // rule to match `other`.
      GameObject* other = body ? body->gameObject() : collider->gameObject();
      if (std::find(record->objects.begin(), record->objects.end(), other) == record->objects.end())
        record->objects.push_back(other);
    }
    // Erased after the loop, which still walks the vector; a particle killed by its hit has
    // already left its event.
    if (anyDied) std::erase_if(particles, [](const ParticleSystem::Particle& p) { return p.age >= p.lifetime; });
  }
}

// Runs on finished records, so listeners can ask for the events behind their call. The system is
// looked up again for each object, as a listener may have destroyed or disabled it.
void World::dispatchParticleHits() {
  for (size_t i = 0; i < particleHitCount_; ++i) {
    ParticleHits& r = particleHits_[i];
    // Index loop: a listener may hit nothing new, but objects stay valid until the frame ends.
    for (size_t k = 0; k < r.objects.size(); ++k) {
      ParticleSystem* ps = r.system.get();
      if (!ps || !ps->gameObject()->activeInHierarchy()) break;
      GameObject* other = r.objects[k];
      for (ParticleCollisionListener* l : ps->gameObject()->components<ParticleCollisionListener>()) {
        auto* c = dynamic_cast<Component*>(l);
        if (c && !c->isActiveAndEnabled()) continue;
        l->onParticleCollision(other);
      }
    }
  }
}

// Appends to `out` and returns its whole size, so the caller empties it first.
int World::particleEvents(const ParticleSystem& system, const GameObject* other,
                          std::vector<ParticleCollisionEvent>& out) const {
  for (size_t i = 0; i < particleHitCount_; ++i) {
    const ParticleHits& r = particleHits_[i];
    if (r.system.get() != &system) continue;
    for (const ParticleCollisionEvent& e : r.events) {
      if (other) {
        Collider* c = e.collider.get();
        // With a filter, an event whose collider is gone cannot be matched and is left out;
        // without one it is still returned.
        if (!c) continue;
        Rigidbody* body = c->attachedRigidbody();
        if ((body ? body->gameObject() : c->gameObject()) != other) continue;
      }
      out.push_back(e);
    }
    break;
  }
  return int(out.size());
}

}  // namespace detail
}  // namespace engine::physics
