/*
 * Answers ray, sphere sweep and sphere overlap queries on the Bullet world and turns raw results
 * into hits that name a collider. Each query calls prepare(0) before it searches, then runs a
 * collector holding a Filter, which judges whole objects in the broadphase and single colliders at
 * each hit. Rays walk the broadphase through BroadphaseRay, which solves simple shapes by formula
 * and leaves the rest to Bullet, both feeding one RayCollector. Ray and sweep hits are completed
 * by fillHit, while overlaps return just the colliders, sorted by seq.
 */
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/physics/bullet/world.h"

namespace engine::physics::detail {

namespace {

struct Filter {
  const World* world;
  uint32_t mask;
  bool triggers;
  const btCollisionObject* skip = nullptr;  // the caster itself
  // Judges one collider by the layer of its own game object, so two colliders on the same body can
  // get different answers. A null state, from a hit that maps to no collider, is refused.
  bool accepts(const ColliderState* cs) const {
    if (!cs) return false;
    if (!maskHasLayer(mask, cs->collider->gameObject()->layer())) return false;
    if (!triggers && cs->collider->isTrigger()) return false;
    return true;
  }
  bool acceptsObject(const btCollisionObject* o) const {
    if (o == skip) return false;
    ObjectInfo i = world->info(o);
    // An object that stands for a single collider can be settled here, before any narrow test. A
    // body must pass, since its parts may differ in layer or trigger state.
    if (i.solo) return accepts(i.solo);
    return i.body != nullptr;  // a body's parts are checked per hit
  }
};

struct Candidate {
  ColliderState* cs = nullptr;
  // Position along the searched segment: 0 at the ray's origin, 1 at its clipped end.
  float fraction = 1;
  Vec3 normal{0};
  int triangle = -1;
};

// Collects the nearest hit per collider; `closestOnly` keeps only the nearest overall.
struct RayCollector final : btCollisionWorld::RayResultCallback {
  Filter filter;
  bool closestOnly = true;
  std::vector<Candidate> hits;
  explicit RayCollector(Filter f) : filter(f) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.acceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_collisionObject;
    const bool solo = o->getUserIndex() == kTagSolo;
    int child = -1, triangle = -1;
    if (r.m_localShapeInfo) {
      // A compound reports its child in m_triangleIndex; a mesh reports the triangle.
      if (solo)
        triangle = r.m_localShapeInfo->m_triangleIndex;
      else
        child = r.m_localShapeInfo->m_triangleIndex;
    }
    ColliderState* cs = filter.world->colliderAt(o, child);
    // A refused hit leaves the fraction alone, so a filtered collider never hides what lies behind
    // it.
    if (!filter.accepts(cs)) return m_closestHitFraction;
    const btVector3 n =
        normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // The index is kept only for mesh colliders, because fillHit uses it to look up a row in the
    // mesh's triangle list.
    Candidate c{cs, float(r.m_hitFraction), fromBt(n), cs->collider->kind() == Collider::Kind::Mesh ? triangle : -1};
    if (closestOnly) {
      // Overwrites without comparing. This relies on hits being reported only when they are no
      // farther than m_closestHitFraction, which is lowered here for the next test.
      hits.assign(1, c);
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = o;
      return r.m_hitFraction;
    }
    // A mesh can be hit in several triangles by one ray. Fractions 0.6 and then 0.3 on the same
    // collider leave one entry with 0.3.
    auto it = std::find_if(hits.begin(), hits.end(), [&](auto& h) { return h.cs == cs; });
    if (it == hits.end())
      hits.push_back(c);
    else if (c.fraction < it->fraction)
      *it = c;
    m_collisionObject = o;
    return m_closestHitFraction;  // keep going: every collider along the ray
  }
};

// Where the ray (local origin `o`, unit direction `d`) first enters a sphere, capsule or box, in
// local units along `d`; negative for a miss or an origin inside the shape (a ray from inside
// hits nothing). `n` gets the local surface normal there.
float enterSphere(const btVector3& o, const btVector3& d, const btVector3& centre, float r, btVector3& n) {
  // Solves t*t + 2*b*t + c = 0 for the distance t, which needs d to be of unit length. Starting 5
  // away from a sphere of radius 1 and heading for its centre, b is -5, c is 24 and disc is 1, so
  // t is 4. An origin exactly on the surface has c = 0 and, unless it heads away, hits at 0.
  const btVector3 oc = o - centre;
  const float c = oc.dot(oc) - r * r;
  if (c < 0) return -1;
  const float b = oc.dot(d);
  const float disc = b * b - c;
  if (b > 0 || disc < 0) return -1;
  const float t = -b - std::sqrt(disc);
  n = (oc + d * t) / r;
  return t;
}

// Tries the straight side first, as an infinite cylinder cut to the segment from a to b, and then
// the two end spheres. halfHeight is half the segment's length and leaves out the rounded ends.
float enterCapsule(const btVector3& o, const btVector3& d, int axis, float halfHeight, float r, btVector3& n) {
  btVector3 a(0, 0, 0), b(0, 0, 0);
  a[axis] = -halfHeight;
  b[axis] = halfHeight;
  // Inside: nearer to the axis segment than the radius.
  const float along = std::clamp(float(o[axis]), -halfHeight, halfHeight);
  btVector3 q(0, 0, 0);
  q[axis] = along;
  if ((o - q).length2() < r * r) return -1;
  const btVector3 ba = b - a, oa = o - a;
  const float baba = ba.dot(ba), bard = ba.dot(d), baoa = ba.dot(oa), rdoa = d.dot(oa), oaoa = oa.dot(oa);
  // Shrinks to zero as the ray turns parallel to the axis, where the division by k2 below would
  // fail. Such rays go straight to the caps, as does a capsule of zero half height, for which baba
  // is 0 too.
  const float k2 = baba - bard * bard;
  if (k2 > 1e-6f * baba) {
    const float k1 = baba * rdoa - baoa * bard;
    const float k0 = baba * oaoa - baoa * baoa - r * r * baba;
    const float h = k1 * k1 - k2 * k0;
    // The caps lie within the infinite cylinder, so a ray that misses the cylinder misses them as
    // well.
    if (h < 0) return -1;
    const float t = (-k1 - std::sqrt(h)) / k2;
    // Place along the axis scaled by baba: 0 at a, baba at b. With half height 1, radius 0.5 and a
    // ray from (3,0,0) along -x with the axis on y, baba is 4, t is (12 - 2) / 4 = 2.5 and y is 2,
    // so the hit is on the side.
    const float y = baoa + t * bard;
    if (y > 0 && y < baba) {
      // The entry point lies behind an origin that is outside, and a convex shape cannot be
      // entered a second time.
      if (t < 0) return -1;
      btVector3 p = o + d * t, axisPoint(0, 0, 0);
      axisPoint[axis] = p[axis];
      n = (p - axisPoint) / r;
      return t;
    }
  }
  // The caps (also a ray along the axis).
  btVector3 na, nb;
  const float ta = enterSphere(o, d, a, r, na), tb = enterSphere(o, d, b, r, nb);
  // The nearer cap wins. A miss is negative, so tb has to be checked before the two distances are
  // compared.
  if (ta >= 0 && (tb < 0 || ta <= tb)) {
    n = na;
    return ta;
  }
  n = nb;
  return tb;
}

// Cuts the ray by the three pairs of faces: tNear is the latest entry, tFar the earliest exit, and
// the box is hit only if entry comes first. For half extents of 1 and a ray from (-3,0.5,0) along
// +x, x gives 2 to 4 and the other axes set no limit, so the result is 2 with normal (-1,0,0).
float enterBox(const btVector3& o, const btVector3& d, const btVector3& half, btVector3& n) {
  float tNear = -SIMD_INFINITY, tFar = SIMD_INFINITY;
  int nearAxis = -1;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of faces, the ray is either outside them for its whole length or not
    // limited by them, and dividing by d[i] would be useless.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return -1;
      continue;
    }
    float t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
    // A ray heading in the negative direction meets the positive face first.
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > tNear) {
      tNear = t0;
      nearAxis = i;
    }
    tFar = std::min(tFar, t1);
    if (tNear > tFar) return -1;
  }
  if (nearAxis < 0 || tNear < 0) return -1;  // inside (or behind)
  n = btVector3(0, 0, 0);
  // The normal faces against the ray, towards the side it came from.
  n[nearAxis] = d[nearAxis] > 0 ? -1 : 1;
  return tNear;
}

// Bullet's ray test, with spheres, capsules and boxes hit exactly by formula instead of its
// general convex cast (a few iterations of a simplex solver per shape the ray passes near,
// which is most of a ray's cost in a crowd). Every other shape goes through Bullet as before.
struct BroadphaseRay final : btBroadphaseRayCallback {
  btVector3 from, to;
  btTransform fromPose, toPose;
  btCollisionWorld::RayResultCallback& result;
  BroadphaseRay(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& r)
      : from(f), to(t), result(r) {
    fromPose.setIdentity();
    fromPose.setOrigin(from);
    toPose.setIdentity();
    toPose.setOrigin(to);
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      // Bullet's tree walk reads the inverse direction, the signs and the length limit. A zero
      // component gets a large finite number, because infinity times zero in the box test would
      // give NaN. The segment must have length, which castRay checks before it comes here.
      m_rayDirectionInverse[i] = dir[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0 ? 1u : 0u;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (result.m_closestHitFraction == btScalar(0)) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    // This walk stands in for the world's own ray test, so the collector's filter has to be asked
    // here.
    if (!result.needsCollision(object->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = object->getCollisionShape();
    const int type = shape->getShapeType();
    if (type != SPHERE_SHAPE_PROXYTYPE && type != CAPSULE_SHAPE_PROXYTYPE && type != BOX_SHAPE_PROXYTYPE) {
      btCollisionWorld::rayTestSingle(fromPose, toPose, object, shape, object->getWorldTransform(), result);
      return true;
    }
    const btTransform& pose = object->getWorldTransform();
    const btTransform inv = pose.inverse();
    // The ray is moved into the shape's space. The pose only rotates and shifts, so lengths are
    // kept and t / length is the same fraction as in the world.
    const btVector3 o = inv * from;
    const btVector3 seg = inv.getBasis() * (to - from);
    const float length = seg.length();
    if (!(length > 0)) return true;
    const btVector3 d = seg / length;
    btVector3 n(0, 0, 0);
    float t = -1;
    if (type == SPHERE_SHAPE_PROXYTYPE) {
      t = enterSphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape*>(shape)->getRadius(), n);
    } else if (type == CAPSULE_SHAPE_PROXYTYPE) {
      auto* cap = static_cast<const btCapsuleShape*>(shape);
      t = enterCapsule(o, d, cap->getUpAxis(), cap->getHalfHeight(), cap->getRadius(), n);
    } else {
      // The margin has to be included, since Bullet stores the half extents of a box shrunk by it.
      t = enterBox(o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), n);
    }
    if (t < 0) return true;
    const float fraction = t / length;
    // The formulas know nothing of the segment's end or of earlier hits. At length 10, a hit at 12
    // gives 1.2 and is dropped; in a closest search the limit is the best fraction so far.
    if (fraction > result.m_closestHitFraction) return true;
    // The normal is already turned to world space, hence the true below. With no shape info, the
    // collector sees neither a child nor a triangle index.
    btCollisionWorld::LocalRayResult hit(object, nullptr, pose.getBasis() * n, fraction);
    result.addSingleResult(hit, true);
    return true;
  }
};

void castThroughBroadphase(World& w, const btVector3& from, const btVector3& to,
                           btCollisionWorld::RayResultCallback& result) {
  BroadphaseRay ray(from, to, result);
  w.dynamics().getBroadphase()->rayTest(from, to, ray);
}

std::vector<RaycastHit> castRay(World& w, Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                QueryTriggerInteraction q, bool all) {
  std::vector<RaycastHit> out;
  const Vec3 dir = normalized(direction);
  // Written as a negated comparison so that a NaN distance fails too. The sum is not finite as
  // soon as one coordinate is NaN or infinite. An infinite maxDistance is fine, as the reach of
  // the world cuts it below.
  if (dir == Vec3(0) || !(maxDistance > 0) || !std::isfinite(origin.x + origin.y + origin.z)) return out;
  w.prepare(0);
  // Bullet works on segments; clipping to the world keeps float precision in the hit fraction.
  const float length = std::min(std::isnan(maxDistance) ? 0.0f : maxDistance, w.reach(origin));
  if (!(length > 0)) return out;
  const btVector3 from = toBt(origin), to = toBt(origin + dir * length);
  RayCollector cb(Filter{&w, mask, w.seesTriggers(q)});
  cb.closestOnly = !all;
  if (!w.settings.queriesHitBackfaces) cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  castThroughBroadphase(w, from, to, cb);
  for (auto& c : cb.hits) {
    RaycastHit h;
    w.fillHit(h, c.cs, origin, dir, c.fraction * length, c.normal, c.triangle);
    // Rounding in fraction times length may carry a hit a little past the limit.
    if (h.distance <= maxDistance) out.push_back(h);
  }
  // Callers get the nearest hit first; equal distances stay in the order they were found.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
  return out;
}

}  // namespace

void World::fillHit(RaycastHit& h, ColliderState* cs, Vec3 origin, Vec3 dir, float distance, Vec3 normal,
                    int triangle) const {
  h.distance = distance;
  h.point = origin + dir * distance;
  h.normal = normalized(normal);
  h.collider = cs->collider;
  h.rigidbody = cs->collider->attachedRigidbody();
  h.triangleIndex = -1;
  // Returns early for hits without a mesh triangle, so their barycentric and texture coordinates
  // keep their defaults.
  if (triangle < 0 || !cs->meshData) return;
  const TriangleData& d = *cs->meshData;
  if (size_t(triangle) >= d.triangleCount()) return;
  h.triangleIndex = triangle;
  const uint32_t i0 = d.indices[size_t(triangle) * 3], i1 = d.indices[size_t(triangle) * 3 + 1],
                 i2 = d.indices[size_t(triangle) * 3 + 2];
  // Barycentric weights in the mesh's local space, where the triangle is exactly as stored.
  const Vec3 p = cs->collider->transform()->inverseTransformPoint(h.point);
  const Vec3 a = d.positions[i0], b = d.positions[i1], c = d.positions[i2];
  // Writes p as a + v * v0 + w * v1 and solves for v and w from dot products. With a at the
  // origin, b = (1,0,0), c = (0,1,0) and p = (0.25,0.5,0), v is 0.25, w is 0.5 and the weight of a
  // is the remaining 0.25.
  const Vec3 v0 = b - a, v1 = c - a, v2 = p - a;
  const float d00 = glm::dot(v0, v0), d01 = glm::dot(v0, v1), d11 = glm::dot(v1, v1);
  const float d20 = glm::dot(v2, v0), d21 = glm::dot(v2, v1);
  const float denom = d00 * d11 - d01 * d01;
  // A triangle without area has no unique weights. The hit keeps its triangle index and the normal
  // it came with.
  if (std::fabs(denom) < 1e-20f) return;
  const float v = (d11 * d20 - d01 * d21) / denom;
  const float w = (d00 * d21 - d01 * d20) / denom;
  h.barycentricCoordinate = {1 - v - w, v, w};
  const Vec3 bc = h.barycentricCoordinate;
  // The tree is searched unscaled, which turns a normal under a non-uniform scale; the scaled
  // triangle's own normal, facing the ray, is the true one.
  const Vec3 scale = cs->collider->transform()->lossyScale();
  if (scale.x != scale.y || scale.y != scale.z) {
    const Transform* t = cs->collider->transform();
    const Vec3 n = normalized(
        glm::cross(t->transformPoint(b) - t->transformPoint(a), t->transformPoint(c) - t->transformPoint(a)));
    // Scaling can collapse the triangle and leave no normal, in which case the earlier one stays.
    // The flip is needed because winding, or a mirrored scale, can turn the cross product away
    // from the ray's side.
    if (n != Vec3(0)) h.normal = glm::dot(n, dir) > 0 ? -n : n;
  }
  // The position indices also index the uv set, so a set of another length cannot be read with
  // them.
  if (d.uv.size() == d.positions.size()) h.textureCoord = d.uv[i0] * bc.x + d.uv[i1] * bc.y + d.uv[i2] * bc.z;
  if (d.uv2.size() == d.positions.size()) h.textureCoord2 = d.uv2[i0] * bc.x + d.uv2[i1] * bc.y + d.uv2[i2] * bc.z;
}

}  // namespace engine::physics::detail

namespace engine::physics {

using detail::World;

std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                  QueryTriggerInteraction triggers) {
  auto hits = detail::castRay(World::get(), origin, direction, maxDistance, layerMask, triggers, false);
  if (hits.empty()) return std::nullopt;
  return hits.front();
}

std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                                  QueryTriggerInteraction triggers) {
  return raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
}

// Gives at most one hit per collider, nearest first, whereas raycast stops at the single nearest.
std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                   QueryTriggerInteraction triggers) {
  return detail::castRay(World::get(), ray.origin, ray.direction, maxDistance, layerMask, triggers, true);
}

namespace {

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
  detail::Filter filter;
  detail::ColliderState* best = nullptr;
  Vec3 normal{0}, point{0};
  explicit SweepCollector(detail::Filter f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.acceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    const int child =
        (r.m_localShapeInfo && o->getUserIndex() == detail::kTagBody) ? r.m_localShapeInfo->m_triangleIndex : -1;
    detail::ColliderState* cs = filter.world->colliderAt(o, child);
    // A fraction of 0 means the sphere already touches the collider at the start. Such colliders
    // are ignored, and the sweep can still report one farther on.
    if (!filter.accepts(cs) || r.m_hitFraction <= 0) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    best = cs;
    const btVector3 n =
        normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    normal = detail::fromBt(n);
    point = detail::fromBt(r.m_hitPointLocal);
    return r.m_hitFraction;
  }
};

struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
  detail::Filter filter;
  std::vector<detail::ColliderState*> found;
  bool stopAtFirst = false;
  const btCollisionObject* probe = nullptr;
  explicit OverlapCollector(detail::Filter f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // One find is enough for a yes or no answer, so the remaining objects are spared the narrow
    // test.
    if (stopAtFirst && !found.empty()) return false;
    return filter.acceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& pt, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // The query sphere is object 0 or 1 depending on the pair's algorithm.
    const bool firstIsProbe = w0->getCollisionObject() == probe;
    const btCollisionObject* o = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
    const int index = firstIsProbe ? index1 : index0;
    // Bullet also reports points that are merely close; a positive distance is a gap, not an
    // overlap.
    if (pt.getDistance() > 0) return 0;
    detail::ColliderState* cs = filter.world->colliderAt(o, o->getUserIndex() == detail::kTagBody ? index : -1);
    // One collider can yield several contact points, but it must appear once in the result.
    if (filter.accepts(cs) && std::find(found.begin(), found.end(), cs) == found.end()) found.push_back(cs);
    return 0;
  }
};

std::vector<detail::ColliderState*> overlap(Vec3 center, float radius, uint32_t mask, QueryTriggerInteraction q,
                                            bool first) {
  World& w = World::get();
  w.prepare(0);
  if (!(radius >= 0) || !std::isfinite(center.x + center.y + center.z)) return {};
  // A radius of zero is allowed and acts as a tiny sphere, which makes the query a point test in
  // practice.
  btSphereShape sphere(std::max(radius, 1e-5f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), detail::toBt(center)));
  OverlapCollector cb(detail::Filter{&w, mask, w.seesTriggers(q)});
  cb.stopAtFirst = first;
  cb.probe = &probe;
  w.dynamics().contactTest(&probe, cb);
  // Sorting by seq makes the result independent of the order in which the broadphase visits
  // objects.
  std::sort(cb.found.begin(), cb.found.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
  return cb.found;
}

}  // namespace

std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, uint32_t layerMask,
                                     QueryTriggerInteraction triggers) {
  World& w = World::get();
  const Vec3 dir = normalized(direction);
  if (dir == Vec3(0) || !(maxDistance > 0) || !(radius > 0)) return std::nullopt;
  w.prepare(0);
  const float length = std::min(maxDistance, w.reach(origin));
  btSphereShape sphere(radius);
  SweepCollector cb(detail::Filter{&w, layerMask, w.seesTriggers(triggers)});
  const btTransform from(btQuaternion::getIdentity(), detail::toBt(origin));
  const btTransform to(btQuaternion::getIdentity(), detail::toBt(origin + dir * length));
  w.dynamics().convexSweepTest(&sphere, from, to, cb);
  if (!cb.best) return std::nullopt;
  RaycastHit h;
  const float dist = cb.m_closestHitFraction * length;
  w.fillHit(h, cb.best, origin, dir, dist, cb.normal, -1);
  // fillHit put the point at the sphere's centre; the contact on the surface replaces it. A sphere
  // of radius 0.5 sent from x = 0 to a wall at x = 5 reports distance 4.5 and a point at x = 5.
  h.point = cb.point;
  return h;
}

std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  for (auto* cs : overlap(center, radius, layerMask, triggers, false)) out.push_back(cs->collider);
  return out;
}

bool checkSphere(Vec3 center, float radius, uint32_t layerMask, QueryTriggerInteraction triggers) {
  return !overlap(center, radius, layerMask, triggers, true).empty();
}

Settings settings() { return World::get().settings; }
void setSettings(const Settings& s) {
  World& w = World::get();
  // The settings are stored first because applySettings takes no argument and works on the world's
  // own copy.
  w.settings = s;
  w.applySettings();
}
Vec3 gravity() { return World::get().settings.gravity; }
void setGravity(Vec3 g) {
  World& w = World::get();
  w.settings.gravity = g;
  w.applySettings();
}
void setLayerCollision(int a, int b, bool collide) { World::get().setLayerCollision(a, b, collide); }
bool layersCollide(int a, int b) { return World::get().layersCollide(a, b); }
uint32_t collisionMaskOf(int layer) { return World::get().maskOf(layer); }
// Makes the same call that the queries above make for themselves before searching.
void syncTransforms() { World::get().prepare(0); }
WorldStats stats() { return World::get().stats(); }

}  // namespace engine::physics
