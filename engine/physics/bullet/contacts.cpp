#include <algorithm>
#include <array>
#include <tuple>

#include "engine/core/game_object.h"
#include "engine/physics/bullet/world.h"

namespace engine::physics::detail {

namespace {

Vec3 velocityOf(const ColliderState* cs, bool beforeStep) {
  if (!cs || !cs->owner) return Vec3(0);
  return beforeStep ? cs->owner->preStepVelocity : fromBt(cs->owner->rb->getLinearVelocity());
}

// The objects whose components hear about a collider's contacts: its own, then the body's when
// the collider sits on a child.
std::array<GameObject*, 2> listenersOf(Collider* self) {
  std::array<GameObject*, 2> objects{self->gameObject(), nullptr};
  if (Rigidbody* rb = self->attachedRigidbody(); rb && rb->gameObject() != objects[0]) objects[1] = rb->gameObject();
  return objects;
}

template <class L>
bool anyListener(Collider* self) {
  for (GameObject* o : listenersOf(self))
    if (o && o->activeInHierarchy() && o->component<L>()) return true;
  return false;
}

template <class L, class F>
void tell(Collider* self, F&& call) {
  for (GameObject* o : listenersOf(self)) {
    // The snapshot below is taken only where someone listens, so quiet contacts cost no allocation.
    if (!o || !o->activeInHierarchy() || !o->component<L>()) continue;
    const Ref<GameObject> alive(o);
    for (Component* c : o->allComponents()) {
      if (!alive) return;
      if (auto* l = dynamic_cast<L*>(c); l && c->isActiveAndEnabled() && !c->isDestroyRequested()) call(*l);
    }
  }
}

void fillRecord(Collision& col, Collider* other, Vec3 relVel) {
  col.collider = other;
  col.rigidbody = other->attachedRigidbody();
  col.relativeVelocity = relVel;
  col.contacts.clear();
}

}  // namespace

void World::deliver(const ContactEvent& e) {
  Collider* a = e.a.get();
  Collider* b = e.b.get();
  if (!a || !b) return;
  if (e.trigger) {
    auto call = [&](Collider* self, Collider* other) {
      tell<TriggerListener>(self, [&](TriggerListener& l) {
        if (!e.a || !e.b) return;
        if (e.phase == Phase::Enter)
          l.onTriggerEnter(other);
        else if (e.phase == Phase::Stay)
          l.onTriggerStay(other);
        else
          l.onTriggerExit(other);
      });
    };
    call(a, b);
    if (e.a && e.b) call(b, a);
    return;
  }
  const bool hearsA = anyListener<CollisionListener>(a), hearsB = anyListener<CollisionListener>(b);
  if (!hearsA && !hearsB) return;
  // The records are reused from step to step; listeners get them by reference for the call.
  const auto first = eventPoints_.begin() + std::ptrdiff_t(e.firstPoint);
  const auto last = first + std::ptrdiff_t(e.pointCount);
  fillRecord(forA_, b, e.velocityB - e.velocityA);
  forA_.contacts.assign(first, last);
  fillRecord(forB_, a, e.velocityA - e.velocityB);
  for (auto it = first; it != last; ++it) {
    ContactPoint p = *it;
    p.normal = -p.normal;
    std::swap(p.thisCollider, p.otherCollider);
    forB_.contacts.push_back(p);
  }
  auto call = [&](Collider* self, const Collision& c) {
    tell<CollisionListener>(self, [&](CollisionListener& l) {
      if (!e.a || !e.b) return;
      if (e.phase == Phase::Enter)
        l.onCollisionEnter(c);
      else if (e.phase == Phase::Stay)
        l.onCollisionStay(c);
      else
        l.onCollisionExit(c);
    });
  };
  if (hearsA) call(a, forA_);
  if (hearsB && e.a && e.b) call(b, forB_);
}

void World::dispatchContacts() {
  contactEntries_.clear();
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
      ContactEntry entry;
      entry.a = swap ? c1 : c0;
      entry.b = swap ? c0 : c1;
      entry.key = PairKey{entry.a->seq, entry.b->seq};
      entry.order = uint32_t(contactEntries_.size());
      entry.trigger = trigger;
      if (!trigger) {
        // Bullet's normal points from body 1 to body 0; ours points at the listener (a).
        const Vec3 n = fromBt(pt.m_normalWorldOnB);
        entry.hasPoint = true;
        entry.point.point = (fromBt(pt.getPositionWorldOnA()) + fromBt(pt.getPositionWorldOnB())) * 0.5f;
        entry.point.normal = swap ? -n : n;
        entry.point.separation = d;
        entry.point.thisCollider = entry.a->collider;
        entry.point.otherCollider = entry.b->collider;
      }
      contactEntries_.push_back(entry);
    }
  }
  // In place (no merge buffer); `order` makes it as stable as a stable sort.
  std::sort(contactEntries_.begin(), contactEntries_.end(), [](const ContactEntry& x, const ContactEntry& y) {
    return std::tie(x.key, x.order) < std::tie(y.key, y.order);
  });

  events_.clear();
  eventPoints_.clear();
  nextTouching_.clear();
  auto previous = touching_.cbegin();  // both lists are sorted by key: one forward walk
  for (size_t i = 0; i < contactEntries_.size();) {
    const ContactEntry& head = contactEntries_[i];
    ContactEvent e;
    while (previous != touching_.cend() && previous->key < head.key) ++previous;
    e.phase = previous != touching_.cend() && previous->key == head.key ? Phase::Stay : Phase::Enter;
    // The first entry decides, as Bullet lists a pair's trigger manifold once.
    e.trigger = head.trigger;
    e.a = head.a->collider;
    e.b = head.b->collider;
    const bool before = e.phase == Phase::Enter;
    e.velocityA = velocityOf(head.a, before);
    e.velocityB = velocityOf(head.b, before);
    e.firstPoint = eventPoints_.size();
    size_t j = i;
    for (; j < contactEntries_.size() && contactEntries_[j].key == head.key; ++j)
      if (!e.trigger && contactEntries_[j].hasPoint) eventPoints_.push_back(contactEntries_[j].point);
    e.pointCount = eventPoints_.size() - e.firstPoint;
    nextTouching_.push_back(PairRecord{head.key, e.a, e.b, e.trigger});
    events_.push_back(e);
    i = j;
  }
  // Pairs that touched last step and no longer do.
  auto now = nextTouching_.begin();
  for (const PairRecord& rec : touching_) {
    while (now != nextTouching_.end() && now->key < rec.key) ++now;
    if (now != nextTouching_.end() && now->key == rec.key) continue;
    ContactEvent e;
    e.phase = Phase::Exit;
    e.trigger = rec.trigger;
    e.a = rec.a;
    e.b = rec.b;
    events_.push_back(e);
  }
  // The new state is in place before any listener runs, so listeners may query or change the
  // world freely.
  touching_.swap(nextTouching_);
  for (size_t i = 0; i < events_.size(); ++i) deliver(events_[i]);
}

}  // namespace engine::physics::detail
