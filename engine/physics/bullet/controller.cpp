/*
 * Moves a character controller by a chain of straight convex sweeps through the Bullet world: up
 * by the step height, sideways along what it meets, then down again. Every stage starts from the
 * position the last one reached and adds to one set of flags and one list of hits. The transform,
 * the collision object and the move result are written once the path is final, and only then do
 * hit listeners run, so a callback sees the finished move.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/math/elementary.h"
#include "engine/physics/bullet/world.h"

namespace engine::physics::detail {

namespace {

// Nearest blocking surface along a sweep; surfaces the move leaves are ignored so a capsule
// resting against a wall can move away from it.
struct ControllerSweep final : btCollisionWorld::ConvexResultCallback {
  const World* world;
  const btCollisionObject* self;
  uint32_t mask;
  Vec3 direction;
  ColliderState* best = nullptr;
  Vec3 normal{0}, point{0};
  ControllerSweep(const World* w, const btCollisionObject* s, uint32_t m, Vec3 dir)
      : world(w), self(s), mask(m), direction(dir) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self) return false;
    ObjectInfo i = world->info(o);
    if (i.trigger) return false;
    return maskHasLayer(mask, i.layer);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    const btVector3 n =
        normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // The dot product tells whether the sweep runs into the surface. Moving along +x, a wall with
    // normal (-1,0,0) gives -1 and blocks, while a floor with normal (0,1,0) gives 0 and is passed
    // over. Returning the old fraction leaves the search as it was.
    if (fromBt(n) == Vec3(0) || glm::dot(fromBt(n), direction) >= 0) return m_closestHitFraction;
    const int child = (r.m_localShapeInfo && o->getUserIndex() == kTagBody) ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderState* cs = world->colliderAt(o, child);
    if (!cs || cs->collider->isTrigger()) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    best = cs;
    normal = normalized(fromBt(n));
    point = fromBt(r.m_hitPointLocal);
    return r.m_hitFraction;
  }
};

}  // namespace

uint32_t World::moveController(CharacterController* cc, Vec3 displacement) {
  Transform* t = cc->transform();
  prepare(0);
  ColliderState* cs = cc->nativeState();
  // With no convex shape there is nothing to sweep, so the whole displacement is applied unchecked
  // and no hit or move result is reported.
  if (!cs || !cs->object || !cs->shape || !cs->shape->isConvex()) {
    t->setPosition(t->position() + displacement);
    return kCollidedNone;
  }
  auto* shape = static_cast<btConvexShape*>(cs->shape.get());
  // Sweeps track the centre of the shape, not the transform's origin; the same offset is taken off
  // again before the transform is set.
  const Vec3 offset = t->rotation() * (cc->center() * t->lossyScale());
  Vec3 pos = t->position() + offset;
  const Vec3 start = pos;
  const uint32_t mask = maskOf(cc->gameObject()->layer());
  const float skin = std::max(0.0f, cc->skinWidth());
  // Compared with the y of a unit normal: a limit of 45 degrees gives about 0.707, so a normal
  // with y 0.8 is walkable and one with 0.6 is too steep.
  const float walkable = math::cos(std::clamp(cc->slopeLimit(), 0.0f, 180.0f) * kDeg2Rad);
  const Quat upright = identityQuat();
  uint32_t flags = kCollidedNone;
  std::vector<ControllerColliderHit> hits;
  const Vec3 moveDir = normalized(displacement);
  const float moveLen = glm::length(displacement);

  auto record = [&](ColliderState* hit, Vec3 point, Vec3 normal) {
    ControllerColliderHit h;
    h.controller = cc;
    h.collider = hit->collider;
    h.rigidbody = hit->collider->attachedRigidbody();
    h.point = point;
    h.normal = normal;
    h.moveDirection = moveDir;
    h.moveLength = moveLen;
    hits.push_back(h);
  };
  // One straight sweep; returns the fraction of `delta` that is free, keeping the skin gap.
  auto sweep = [&](Vec3 delta, ColliderState*& hit, Vec3& normal, Vec3& point) -> float {
    hit = nullptr;
    const float len = glm::length(delta);
    if (len < 1e-7f) return 1.0f;
    ControllerSweep cb(this, cs->object.get(), mask, delta / len);
    const btTransform from(toBt(upright), toBt(pos));
    // The sweep looks one skin width past the end, or a surface just beyond it would be missed and
    // the gap lost.
    const btTransform to(toBt(upright), toBt(pos + delta + (delta / len) * skin));
    dynamics().convexSweepTest(shape, from, to, cb);
    if (!cb.best) return 1.0f;
    hit = cb.best;
    normal = cb.normal;
    point = cb.point;
    // The hit fraction covers length plus skin. With length 1, skin 0.1 and a hit at 0.5, the free
    // part is 0.5 * 1.1 - 0.1 = 0.45. A surface already inside the skin gives 0, not a push back.
    const float free = std::max(0.0f, cb.m_closestHitFraction * (len + skin) - skin);
    return std::min(1.0f, free / len);
  };
  // Moves along `delta`, sliding along what it meets (a few bounces at most).
  auto slide = [&](Vec3 delta, bool sideways) {
    for (int i = 0; i < 4 && glm::length(delta) > 1e-6f; ++i) {
      ColliderState* hit;
      Vec3 n{0}, p{0};
      const float f = sweep(delta, hit, n, p);
      pos += delta * f;
      if (!hit) return;
      record(hit, p, n);
      if (n.y >= walkable)
        flags |= sideways ? kCollidedSides : kCollidedBelow;
      else if (n.y < -0.1f && !sideways)
        flags |= kCollidedAbove;
      else
        flags |= kCollidedSides;
      Vec3 rest = delta * (1.0f - f);
      // Removes the part of the leftover that points into the surface. A rest of (1,0,0) against
      // normal (-0.8,0.6,0) becomes (0.36,0.48,0); at a 45 degree limit that slope is too steep,
      // so the sideways pass then flattens it to (0.36,0,0).
      rest -= n * glm::dot(rest, n);
      if (sideways && n.y < walkable && rest.y > 0) rest.y = 0;  // no climbing steep slopes
      delta = rest;
    }
  };

  const float vertical = displacement.y;
  const Vec3 horizontal(displacement.x, 0, displacement.z);
  const float step = glm::length(horizontal) > 1e-6f ? std::clamp(cc->stepOffset(), 0.0f, cc->height()) : 0.0f;

  // Up: the step height plus any upward move.
  if (step + std::max(vertical, 0.0f) > 0) {
    ColliderState* hit;
    Vec3 n{0}, p{0};
    const Vec3 up(0, step + std::max(vertical, 0.0f), 0);
    const float f = sweep(up, hit, n, p);
    pos += up * f;
    // A ceiling met only while lifting for the step is no collision of the requested move, so it
    // is not reported.
    if (hit && vertical > 0) {
      flags |= kCollidedAbove;
      record(hit, p, n);
    }
  }
  slide(horizontal, true);
  // Down: back over the step, plus any downward move; land on walkable ground.
  const float down = step + std::max(-vertical, 0.0f);
  // With a step of 0.3 and a vertical move of -0.1, the lift is 0.3 and the drop 0.4, which nets
  // -0.1 where nothing is hit.
  if (down > 0) {
    ColliderState* hit;
    Vec3 n{0}, p{0};
    const Vec3 d(0, -down, 0);
    const float f = sweep(d, hit, n, p);
    pos += d * f;
    if (hit) {
      record(hit, p, n);
      if (n.y >= walkable)
        flags |= kCollidedBelow;
      else {
        flags |= kCollidedSides;
        Vec3 rest = d * (1.0f - f);
        rest -= n * glm::dot(rest, n);
        // Passing false keeps the slide free to follow the steep surface downward and lets a
        // walkable surface met on the way count as ground.
        slide(rest, false);
      }
    }
  }

  t->setPosition(pos - offset);
  const btTransform pose(toBt(t->rotation()), toBt(pos));
  cs->lastPose = pose;
  cs->object->setWorldTransform(pose);
  if (cs->inWorld) world_->updateSingleAabb(cs->object.get());
  const float dt = Time::deltaTime();
  // Velocity comes from the distance really covered, so a blocked move reports less than was
  // asked; a zero frame time gives zero instead of a division by it.
  cc->setMoveResult(flags, dt > 0 ? (pos - start) / dt : Vec3(0));

  const Ref<CharacterController> self(cc);
  for (const ControllerColliderHit& h : hits) {
    for (Component* c : cc->gameObject()->allComponents()) {
      if (!self) return flags;
      if (auto* l = dynamic_cast<ControllerHitListener*>(c); l && c->isActiveAndEnabled())
        l->onControllerColliderHit(h);
    }
  }
  return flags;
}

}  // namespace engine::physics::detail
