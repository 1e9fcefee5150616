#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/physics/bullet/world.h"

namespace engine::physics::detail {

namespace {

enum class Phase { Enter, Stay, Exit };

struct Event {
  Phase phase;
  bool trigger;
  Ref<Collider> a, b;
  Vec3 velocityA{0}, velocityB{0};
  std::vector<ContactPoint> points;  // as seen from a
};

Vec3 velocityOf(const ColliderState* cs, bool beforeStep) {
  if (!cs || !cs->owner) return Vec3(0);
  return beforeStep ? cs->owner->preStepVelocity : fromBt(cs->owner->rb->getLinearVelocity());
}

// The listener's own object, then the body's object when the collider sits on a child.
template <class L, class F>
void tell(Collider* self, F&& call) {
  GameObject* objects[2] = {self->gameObject(), nullptr};
  if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != objects[0]) objects[1] = rb->gameObject();
  for (GameObject* o : objects) {
    if (!o || !o->activeInHierarchy()) continue;
    const Ref<GameObject> alive(o);
    for (Component* c : o->allComponents()) {
      if (!alive) return;
      if (auto* l = dynamic_cast<L*>(c); l && c->isActiveAndEnabled() && !c->isDestroyRequested()) call(*l);
    }
  }
}

Collision recordFor(Collider* other, Vec3 relVel, std::vector<ContactPoint> pts) {
  Collision col;
  col.collider = other;
  col.rigidbody = other->attachedRigidbody();
  col.relativeVelocity = relVel;
  col.contacts = std::move(pts);
  return col;
}

void deliver(const Event& e) {
  Collider* a = e.a.get();
  Collider* b = e.b.get();
  if (!a || !b) return;
  if (e.trigger) {
    auto call = [&](Collider* self, Collider* other) {
      tell<TriggerListener>(self, [&](TriggerListener& l) {
        if (!e.a || !e.b) return;
        if (e.phase == Phase::Enter) l.onTriggerEnter(other);
        else if (e.phase == Phase::Stay) l.onTriggerStay(other);
        else l.onTriggerExit(other);
      });
    };
    call(a, b);
    if (e.a && e.b) call(b, a);
    return;
  }
  std::vector<ContactPoint> mirrored = e.points;
  for (auto& p : mirrored) {
    p.normal = -p.normal;
    std::swap(p.thisCollider, p.otherCollider);
  }
  const Collision forA = recordFor(b, e.velocityB - e.velocityA, e.points);
  const Collision forB = recordFor(a, e.velocityA - e.velocityB, std::move(mirrored));
  auto call = [&](Collider* self, const Collision& c) {
    tell<CollisionListener>(self, [&](CollisionListener& l) {
      if (!e.a || !e.b) return;
      if (e.phase == Phase::Enter) l.onCollisionEnter(c);
      else if (e.phase == Phase::Stay) l.onCollisionStay(c);
      else l.onCollisionExit(c);
    });
  };
  call(a, forA);
  if (e.a && e.b) call(b, forB);
}

}  // namespace

void World::dispatchContacts() {
  struct Current {
    ColliderState* a;
    ColliderState* b;
    bool trigger;
    std::vector<ContactPoint> points;
  };
  std::map<PairKey, Current> now;
  const int manifolds = dispatcher_->getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    btPersistentManifold* man = dispatcher_->getManifoldByIndexInternal(m);
    const btCollisionObject* o0 = man->getBody0();
    const btCollisionObject* o1 = man->getBody1();
    const ObjectInfo i0 = info(o0), i1 = info(o1);
    const bool trigger = i0.trigger || i1.trigger;
    // Controllers report through their own hit calls, not as collisions.
    if (!trigger && (i0.controller || i1.controller)) continue;
    for (int p = 0; p < man->getNumContacts(); ++p) {
      const btManifoldPoint& pt = man->getContactPoint(p);
      const float d = pt.getDistance();
      if (trigger ? d > 0 : d >= settings.contactOffset) continue;
      ColliderState* c0 = colliderAt(o0, pt.m_index0);
      ColliderState* c1 = colliderAt(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const bool swap = c1->seq < c0->seq;
      ColliderState* a = swap ? c1 : c0;
      ColliderState* b = swap ? c0 : c1;
      auto [it, fresh] = now.try_emplace(PairKey{a->seq, b->seq}, Current{a, b, trigger, {}});
      (void)fresh;
      if (trigger) continue;
      // Bullet's normal points from body 1 to body 0; ours points at the listener (a).
      const Vec3 n = fromBt(pt.m_normalWorldOnB);
      ContactPoint cp;
      cp.point = (fromBt(pt.getPositionWorldOnA()) + fromBt(pt.getPositionWorldOnB())) * 0.5f;
      cp.normal = swap ? -n : n;
      cp.separation = d;
      cp.thisCollider = a->collider;
      cp.otherCollider = b->collider;
      it->second.points.push_back(cp);
    }
  }

  std::vector<Event> events;
  std::map<PairKey, PairRecord> next;
  for (auto& [key, cur] : now) {
    Event e;
    e.phase = touching_.count(key) ? Phase::Stay : Phase::Enter;
    e.trigger = cur.trigger;
    e.a = cur.a->collider;
    e.b = cur.b->collider;
    const bool before = e.phase == Phase::Enter;
    e.velocityA = velocityOf(cur.a, before);
    e.velocityB = velocityOf(cur.b, before);
    e.points = std::move(cur.points);
    next[key] = PairRecord{e.a, e.b, e.trigger};
    events.push_back(std::move(e));
  }
  for (auto& [key, rec] : touching_) {
    if (now.count(key)) continue;
    Event e;
    e.phase = Phase::Exit;
    e.trigger = rec.trigger;
    e.a = rec.a;
    e.b = rec.b;
    events.push_back(std::move(e));
  }
  // The new state is in place before any listener runs, so listeners may query or change the
  // world freely.
  touching_ = std::move(next);
  for (const Event& e : events) deliver(e);
}

}  // namespace engine::physics::detail
