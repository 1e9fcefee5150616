/*
 * Mirrors game colliders, bodies and joints into a Bullet dynamics world, steps it and writes the
 * resulting poses back to the transforms. Registration calls create state records, link them to
 * the components and raise dirty flags; the Bullet side is brought up to date later, in prepare.
 * There either the full pass runs or a short one over the transforms reported as changed, and
 * filters and joints follow. Non-trigger box, sphere and capsule colliders under a body become
 * parts of its compound, while other colliders get a collision object of their own. onPhysicsStep
 * prepares, steps, writes back, then handles breaks, particles and contacts.
 */
#include "engine/physics/bullet/world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine::physics::detail {

namespace {

// Layer matrix, body kinds and the same-body rule decide which pairs Bullet looks at; Bullet's
// own group masks are not used.
class PairFilter final : public btOverlapFilterCallback {
 public:
  // Keeps only a reference, so the World must outlive the filter; World owns it and hands Bullet a
  // raw pointer.
  explicit PairFilter(const World& w) : world_(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    ObjectInfo a = world_.info(o0), b = world_.info(o1);
    // A body's triggers and mesh colliders are separate objects that carry their owner in body, so
    // this also stops them from pairing with the body they belong to.
    if (a.body && a.body == b.body) return false;
    // A body without colliders of its own (an effector, a seat) has nothing to touch with.
    if ((!a.solo && a.body && a.body->parts.empty()) || (!b.solo && b.body && b.body->parts.empty())) return false;
    if (!world_.layersCollide(a.layer, b.layer)) return false;
    // A collider that follows a body counts as moving, though its own object is never dynamic.
    const bool movingA = a.body || a.controller, movingB = b.body || b.controller;
    // A trigger needs one moving side: a static trigger against a static wall is dropped, while a
    // kinematic body entering that trigger is reported.
    if (a.trigger || b.trigger) return movingA || movingB;
    // Solid pairs need a dynamic body on one side, so kinematic against static, or kinematic
    // against kinematic, produces no pair.
    return a.dynamic || b.dynamic;
  }

 private:
  const World& world_;
};

btTransform poseOf(const Transform* t) { return btTransform(toBt(t->rotation()), toBt(t->position())); }

// The comparison is exact, with no tolerance, so even the smallest move is passed on. Both
// rotations are extracted from the stored matrices, so a quaternion and its negation give the same
// result.
bool samePose(const btTransform& a, const btTransform& b) {
  return a.getOrigin() == b.getOrigin() && a.getRotation() == b.getRotation();
}

// Counts ancestors: a root has depth 0 and its grandchild depth 2.
int depthOf(const Transform* t) {
  int d = 0;
  for (const Transform* p = t->parent(); p; p = p->parent()) ++d;
  return d;
}

Vec3 absScale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }

// Erasing destroys the state, so raw pointers to it must be cleared beforehand. The remaining
// entries keep their order, which keeps the list in seq order. A state that is not in the list is
// ignored.
template <class T>
void eraseState(std::vector<std::unique_ptr<T>>& list, const T* s) {
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == s; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

World::World() {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ =
      std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  filter_ = std::make_unique<PairFilter>(*this);
  broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
  // Static colliders are re-boxed when they move; walking every box each step would cost more.
  world_->setForceUpdateAllAabbs(false);
  // Moving leaves find their new pairs in one tree-against-tree pass per step rather than
  // one search per moved leaf.
  broadphase_->m_deferedcollide = true;
  // Every bit set means that all 32 layers collide with each other until setLayerCollision clears
  // a pair.
  matrix_.fill(0xFFFFFFFFu);
  applySettings();
}

// Constraints go before the bodies they connect, and objects leave the Bullet world before the
// states that own them are freed, because Bullet holds only raw pointers. Components may outlive
// the World, so their state pointers are cleared. The dynamics world itself is reset last here,
// once nothing is left in it.
World::~World() {
  for (auto& j : joints_) destroyConstraint(j.get());
  for (auto& c : colliders_) {
    removeSoloFromWorld(c.get());
    if (c->collider) c->collider->setNativeState(nullptr);
  }
  for (auto& b : bodies_) {
    removeBodyFromWorld(b.get());
    if (b->body) b->body->setNativeState(nullptr);
  }
  for (auto& j : joints_)
    if (j->joint) j->joint->setNativeState(nullptr);
  for (auto& [t, w] : watches_) const_cast<Transform*>(t)->setWatched(false);
  joints_.clear();
  colliders_.clear();
  bodies_.clear();
  world_.reset();
}

void World::applySettings() {
  world_->setGravity(toBt(settings.gravity));
  // At least one solver iteration runs, even when the setting is zero or negative.
  world_->getSolverInfo().m_numIterations = std::max(1, settings.solverIterations);
  for (auto& b : bodies_) b->settingsDirty = true;
  // The short pass does not look at settingsDirty, so the full pass has to be requested for the
  // flags above to take effect.
  syncAll_ = true;
}

// Both rows are written, which keeps the matrix symmetric and lets a lookup use either order.
// Layers wrap at 32, so 33 addresses layer 1. Pairs that already exist change only when the next
// prepare runs refilterAll.
void World::setLayerCollision(int a, int b, bool on) {
  const uint32_t ba = 1u << (unsigned(a) & 31u), bb = 1u << (unsigned(b) & 31u);
  auto& ra = matrix_[size_t(a & 31)];
  auto& rb = matrix_[size_t(b & 31)];
  if (on) {
    ra |= bb;
    rb |= ba;
  } else {
    ra &= ~bb;
    rb &= ~ba;
  }
  refilter_ = true;
}

// Translates a Bullet object back to the game side through its user index and pointer. An object
// with neither tag yields a default ObjectInfo. Solo objects leave dynamic at its default, even
// when they follow a dynamic body.
ObjectInfo World::info(const btCollisionObject* o) const {
  ObjectInfo i;
  if (o->getUserIndex() == kTagBody) {
    auto* bs = static_cast<BodyState*>(o->getUserPointer());
    i.body = bs;
    i.layer = bs->layer;
    i.dynamic = !bs->body->isKinematic();
  } else if (o->getUserIndex() == kTagSolo) {
    auto* cs = static_cast<ColliderState*>(o->getUserPointer());
    i.solo = cs;
    i.body = cs->owner;
    i.layer = cs->layer;
    i.trigger = cs->collider->isTrigger();
    i.controller = cs->collider->kind() == Collider::Kind::Controller;
  }
  return i;
}

// Finds the collider behind a hit. For a body the child index is the position in parts, which
// rebuildBody keeps equal to the compound's child order.
ColliderState* World::colliderAt(const btCollisionObject* o, int childIndex) const {
  if (o->getUserIndex() == kTagSolo) return static_cast<ColliderState*>(o->getUserPointer());
  if (o->getUserIndex() == kTagBody) {
    auto* bs = static_cast<BodyState*>(o->getUserPointer());
    if (childIndex >= 0 && size_t(childIndex) < bs->parts.size()) return bs->parts[size_t(childIndex)];
    // A body that uses its lone part's shape directly has no compound children, so the index may
    // be out of range; the single part is then the only possible answer. With several parts an
    // invalid index gives null.
    if (bs->parts.size() == 1) return bs->parts[0];
  }
  return nullptr;
}

// ---- registration ------------------------------------------------------------------------

void World::addCollider(Collider* c) {
  // The native state doubles as the registered mark, so adding the same collider twice does
  // nothing.
  if (c->nativeState()) return;
  auto s = std::make_unique<ColliderState>();
  s->collider = c;
  s->seq = nextSeq_++;
  c->setNativeState(s.get());
  watch(c->transform(), s.get(), nullptr);
  colliders_.push_back(std::move(s));
  // No Bullet object exists yet. The next prepare runs place, which decides between a compound
  // part and an object of its own.
  placementDirty_ = true;
}

void World::removeCollider(Collider* c) {
  ColliderState* cs = c->nativeState();
  if (!cs) return;
  // Must come before the state is erased: the owner's parts, the world and possibly the body
  // itself still point at this state or its shape.
  detach(cs);
  unwatch(c->transform(), cs, nullptr);
  c->setNativeState(nullptr);
  eraseState(colliders_, cs);
  // The former owner now has a dirty shape, and only the full pass is sure to visit it.
  syncAll_ = true;
}

void World::colliderChanged(Collider* c) {
  if (ColliderState* cs = c->nativeState()) {
    cs->shapeDirty = true;
    // The part's shape lives inside the owner's compound, so the whole body has to be rebuilt.
    if (cs->inCompound && cs->owner) cs->owner->shapeDirty = true;
    placementDirty_ = true;  // a trigger flag change moves it in or out of the compound
  }
  syncAll_ = true;
}

void World::addBody(Rigidbody* b) {
  if (b->nativeState()) return;
  auto s = std::make_unique<BodyState>();
  s->body = b;
  s->seq = nextSeq_++;
  // Bullet bodies need a shape from the start, so an empty compound stands in until rebuildBody
  // makes one from the parts.
  s->compound = std::make_unique<btCompoundShape>(true, 0);
  const btTransform pose = poseOf(b->transform());
  btRigidBody::btRigidBodyConstructionInfo ci(b->mass(), nullptr, s->compound.get(), btVector3(1, 1, 1));
  ci.m_startWorldTransform = pose;
  s->rb = std::make_unique<btRigidBody>(ci);
  s->rb->setUserPointer(s.get());
  s->rb->setUserIndex(kTagBody);
  s->rb->setLinearVelocity(toBt(b->velocity()));
  s->rb->setAngularVelocity(toBt(b->angularVelocity()));
  // Recording the starting pose keeps the first syncBody from taking it for a teleport.
  s->lastPosition = b->transform()->position();
  s->lastRotation = b->transform()->rotation();
  b->setNativeState(s.get());
  watch(b->transform(), nullptr, s.get());
  bodies_.push_back(std::move(s));
  placementDirty_ = true;
  writeOrderDirty_ = true;
}

void World::removeBody(Rigidbody* b) {
  BodyState* bs = b->nativeState();
  if (!bs) return;
  // Joints go first so no constraint ever refers to a body outside the world.
  dropJointsOf(bs);
  for (auto& c : colliders_)
    if (c->owner == bs) detach(c.get());
  removeBodyFromWorld(bs);
  unwatch(b->transform(), nullptr, bs);
  // findOwner skips bodies without native state, so clearing it lets the detached colliders find
  // the next registered body further up, or become static, in the coming full pass.
  b->setNativeState(nullptr);
  // The write order holds raw pointers, so the entry goes before the state is freed. The gap left
  // in writeIndex is harmless, since only the relative order is compared.
  std::erase(writeOrder_, bs);
  eraseState(bodies_, bs);
  placementDirty_ = true;
}

void World::bodySettingsChanged(Rigidbody* b) {
  if (BodyState* bs = b->nativeState()) bs->settingsDirty = true;
  syncAll_ = true;
}

// Several colliders and one body can share a transform, so they share one Watch entry. The flag
// set on the transform is what makes its changes appear in the list prepare takes.
void World::watch(const Transform* t, ColliderState* cs, BodyState* bs) {
  Watch& w = watches_[t];
  if (cs) w.colliders.push_back(cs);
  if (bs) w.body = bs;
  const_cast<Transform*>(t)->setWatched(true);
}

void World::unwatch(const Transform* t, ColliderState* cs, BodyState* bs) {
  auto it = watches_.find(t);
  if (it == watches_.end()) return;
  Watch& w = it->second;
  if (cs) std::erase(w.colliders, cs);
  if (bs && w.body == bs) w.body = nullptr;
  // The transform stays watched until its last collider and its body are both gone.
  if (w.colliders.empty() && !w.body) {
    watches_.erase(it);
    const_cast<Transform*>(t)->setWatched(false);
  }
}

// Only the record is made here; prepare builds the constraint, after the bodies are in place.
void World::addJoint(Joint* j) {
  if (j->nativeState()) return;
  auto s = std::make_unique<JointState>();
  s->joint = j;
  s->seq = nextSeq_++;
  j->setNativeState(s.get());
  joints_.push_back(std::move(s));
}

void World::removeJoint(Joint* j) {
  JointState* js = j->nativeState();
  if (!js) return;
  destroyConstraint(js);
  j->setNativeState(nullptr);
  eraseState(joints_, js);
}

void World::jointChanged(Joint* j) {
  if (JointState* js = j->nativeState()) {
    // The constraint is dropped rather than edited, and the next prepare builds one for each joint
    // that has none.
    destroyConstraint(js);
    js->dirty = true;
  }
}

// ---- world membership --------------------------------------------------------------------

void World::addBodyToWorld(BodyState* bs) {
  if (bs->inWorld) return;
  world_->addRigidBody(bs->rb.get());
  bs->inWorld = true;
}

void World::removeBodyFromWorld(BodyState* bs) {
  if (!bs->inWorld) return;
  world_->removeRigidBody(bs->rb.get());
  bs->inWorld = false;
}

void World::addSoloToWorld(ColliderState* cs) {
  // A collider that is part of a compound has no object and is never added by itself.
  if (cs->inWorld || !cs->object) return;
  // The masks let everything through, leaving the decision to PairFilter.
  world_->addCollisionObject(cs->object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  cs->inWorld = true;
}

void World::removeSoloFromWorld(ColliderState* cs) {
  if (!cs->inWorld) return;
  world_->removeCollisionObject(cs->object.get());
  cs->inWorld = false;
}

void World::refilterAll() {
  // Removing and re-adding drops the pairs the new matrix forbids and finds the ones it allows.
  for (auto& b : bodies_)
    if (b->inWorld) {
      removeBodyFromWorld(b.get());
      addBodyToWorld(b.get());
    }
  for (auto& c : colliders_)
    if (c->inWorld) {
      removeSoloFromWorld(c.get());
      addSoloToWorld(c.get());
    }
  refilter_ = false;
}

// Walks upward from the collider's own object, so the nearest registered body wins, including one
// on the same object.
BodyState* World::findOwner(Collider* c) const {
  for (GameObject* o = c->gameObject(); o; o = o->parentObject())
    if (auto* rb = o->component<Rigidbody>(); rb && rb->nativeState()) return rb->nativeState();
  return nullptr;
}

// Undoes whatever place set up and is harmless on a state that was never placed. The shape itself
// is kept; only its use by a body or object ends.
void World::detach(ColliderState* cs) {
  if (cs->inCompound && cs->owner) {
    BodyState* owner = cs->owner;
    std::erase(owner->parts, cs);
    owner->shapeDirty = true;
    if (cs->shape && owner->rb->getCollisionShape() == cs->shape.get()) {
      // The body used this shape directly and the shape is about to go: fall back to the
      // compound until the rebuild, and drop the pair algorithms made for the old shape.
      owner->rb->setCollisionShape(owner->compound.get());
      if (owner->inWorld)
        world_->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(owner->rb->getBroadphaseHandle(),
                                                                                dispatcher_.get());
    }
  }
  // The world holds a raw pointer to the object, so it is taken out before the object is freed.
  removeSoloFromWorld(cs);
  cs->object.reset();
  cs->inCompound = false;
  cs->owner = nullptr;
  cs->childIndex = -1;
}

// Chooses how a collider is represented. A solid sphere under a body becomes a compound part; a
// mesh, trigger or controller under the same body gets a kinematic object that follows it; without
// a body, anything but a controller is static.
void World::place(ColliderState* cs) {
  Collider* c = cs->collider;
  BodyState* owner = findOwner(c);
  const bool primitive =
      c->kind() == Collider::Kind::Box || c->kind() == Collider::Kind::Sphere || c->kind() == Collider::Kind::Capsule;
  const bool compound = owner && primitive && !c->isTrigger();
  cs->layer = c->gameObject()->layer();
  // The object test matters for a new state: with no owner and no compound it already matches the
  // defaults, yet still needs its object created.
  if (cs->owner == owner && cs->inCompound == compound && (compound || cs->object)) return;
  detach(cs);
  cs->owner = owner;
  cs->inCompound = compound;
  if (compound) {
    auto& parts = owner->parts;
    // Parts stay sorted by seq, so child order does not depend on when a part was attached.
    // Inserting seq 7 into 2, 5, 9 puts it between 5 and 9.
    parts.insert(std::upper_bound(parts.begin(), parts.end(), cs, [](auto* a, auto* b) { return a->seq < b->seq; }),
                 cs);
    owner->shapeDirty = true;
    return;
  }
  // The new object has no shape and is not in the world yet. This flag makes syncCollider build
  // the shape, set the pose and only then add it.
  cs->shapeDirty = true;
  cs->object = std::make_unique<btCollisionObject>();
  cs->object->setUserPointer(cs);
  cs->object->setUserIndex(kTagSolo);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (owner || c->kind() == Collider::Kind::Controller) flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  cs->object->setCollisionFlags(flags);
  // Followers of bodies and controllers move every step and stay awake. Static colliders
  // sleep, so the step never re-boxes them: syncPoses does that when one is moved.
  cs->object->setActivationState(flags & btCollisionObject::CF_KINEMATIC_OBJECT ? DISABLE_DEACTIVATION
                                                                                : ISLAND_SLEEPING);
}

// ---- shapes ------------------------------------------------------------------------------

namespace {
// The search tree over one triangle data, unscaled, shared by every collider using the data.
struct MeshTree {
  // Bullet keeps the pointers instead of copying the arrays, so the triangle data must outlive the
  // tree and its arrays must not move. Colliders ensure this by holding meshData beside meshTree.
  explicit MeshTree(const TriangleData& d) {
    btIndexedMesh part;
    part.m_numTriangles = int(d.triangleCount());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(d.indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(d.positions.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(d.positions.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    array.addIndexedMesh(part, PHY_INTEGER);
    shape = std::make_unique<btBvhTriangleMeshShape>(&array, true, true);  // builds the tree
  }
  // Declared before shape so that it is destroyed after it, because the shape refers to this
  // array.
  btTriangleIndexVertexArray array;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
};
}  // namespace

// Replaces the collider's shape with one for the given world scale. Sizes use absolute values and
// a small lower bound, so a negative or zero scale still gives a valid shape. Callers must first
// take any object or body using the old shape out of the world and then set the new one.
void World::buildShape(ColliderState* cs, Vec3 scale) {
  Collider* c = cs->collider;
  const Vec3 s = absScale(scale);
  cs->shape.reset();  // before the tree it may scale
  cs->meshTree.reset();
  cs->meshData.reset();
  switch (c->kind()) {
    case Collider::Kind::Box: {
      auto* b = static_cast<BoxCollider*>(c);
      // Bullet takes half extents: size 2 at scale -3 gives 3 on that axis.
      cs->shape = std::make_unique<btBoxShape>(toBt(glm::max(absScale(b->size()) * s * 0.5f, Vec3(1e-4f))));
      break;
    }
    case Collider::Kind::Sphere: {
      auto* sp = static_cast<SphereCollider*>(c);
      // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 2, 3)
      // becomes 1.5.
      cs->shape = std::make_unique<btSphereShape>(std::max(1e-4f, std::fabs(sp->radius()) * std::max({s.x, s.y, s.z})));
      break;
    }
    case Collider::Kind::Capsule: {
      auto* cap = static_cast<CapsuleCollider*>(c);
      const int axis = std::clamp(cap->direction(), 0, 2);
      const float along = s[axis];
      // The other two axes are reached by wrapping: for axis 2 they are 0 and 1.
      const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float r = std::max(1e-4f, std::fabs(cap->radius()) * across);
      // The collider's height includes both caps, while Bullet wants only the distance between cap
      // centres. Height 2 with radius 0.5 gives 1; height 0.8 with the same radius would be
      // negative and becomes 0, a plain sphere.
      const float cyl = std::max(0.0f, std::fabs(cap->height()) * along - 2 * r);
      if (axis == 0)
        cs->shape = std::make_unique<btCapsuleShapeX>(r, cyl);
      else if (axis == 2)
        cs->shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
      else
        cs->shape = std::make_unique<btCapsuleShape>(r, cyl);
      break;
    }
    case Collider::Kind::Controller: {
      auto* cc = static_cast<CharacterController*>(c);
      // A controller's capsule stands along Y, so only the X and Z scales widen it.
      const float r = std::max(1e-4f, std::fabs(cc->radius()) * std::max(s.x, s.z));
      const float cyl = std::max(0.0f, std::fabs(cc->height()) * s.y - 2 * r);
      cs->shape = std::make_unique<btCapsuleShape>(r, cyl);
      break;
    }
    case Collider::Kind::Mesh: {
      auto data = static_cast<MeshCollider*>(c)->triangles();
      if (!data || data->triangleCount() == 0) {
        // A mesh without triangles still gets a shape, so the code that uses cs->shape never meets
        // null here.
        cs->shape = std::make_unique<btEmptyShape>();
        break;
      }
      cs->meshData = data;
      // One tree per triangle data, built unscaled; each collider scales it without a rebuild.
      auto tree = std::static_pointer_cast<MeshTree>(data->sharedShape);
      if (!tree) {
        tree = std::make_shared<MeshTree>(*data);
        // Stored on the data, so the next collider using the same triangles finds the tree instead
        // of building it again.
        data->sharedShape = tree;
      }
      cs->meshTree = tree;
      cs->shape = std::make_unique<btScaledBvhTriangleMeshShape>(tree->shape.get(), toBt(glm::max(s, Vec3(1e-6f))));
      break;
    }
  }
  // The signed scale is stored, since later checks compare it directly with lossyScale.
  cs->builtScale = scale;
  cs->shapeDirty = false;
}

namespace {
// Offset of a collider's shape from its object's origin, in the object's rotated frame.
Vec3 centreOf(const Collider* c, Vec3 scale) {
  switch (c->kind()) {
    case Collider::Kind::Box:
      return static_cast<const BoxCollider*>(c)->center() * scale;
    case Collider::Kind::Sphere:
      return static_cast<const SphereCollider*>(c)->center() * scale;
    case Collider::Kind::Capsule:
      return static_cast<const CapsuleCollider*>(c)->center() * scale;
    case Collider::Kind::Controller:
      return static_cast<const CharacterController*>(c)->center() * scale;
    case Collider::Kind::Mesh:
      // Mesh vertices are already relative to the object's origin, so there is no offset.
      return Vec3(0);
  }
  return Vec3(0);
}

// World pose of the shape's centre. With centre (1, 0, 0), scale 2, position (5, 0, 0) and a half
// turn about Y, the offset becomes (-2, 0, 0) and the shape sits at x = 3.
btTransform shapePose(const Collider* c) {
  const Transform* t = c->transform();
  const Quat r = t->rotation();
  return btTransform(toBt(r), toBt(t->position() + r * centreOf(c, t->lossyScale())));
}

// A part on the body's own object with no centre offset sits exactly at the body's pose.
bool isBodyOrigin(const ColliderState* cs, const BodyState* bs) {
  const Collider* c = cs->collider;
  return c->gameObject() == bs->body->gameObject() && centreOf(c, c->transform()->lossyScale()) == Vec3(0);
}
}  // namespace

// Builds a new compound from the parts, renewing only part shapes that are dirty or have another
// scale. The body leaves the world meanwhile, because pairs and boxes made for the old shape must
// not survive it.
void World::rebuildBody(BodyState* bs) {
  const bool wasIn = bs->inWorld;
  if (wasIn) removeBodyFromWorld(bs);
  auto compound = std::make_unique<btCompoundShape>(true, int(bs->parts.size()));
  const btTransform bodyInv = poseOf(bs->body->transform()).inverse();
  for (size_t i = 0; i < bs->parts.size(); ++i) {
    ColliderState* cs = bs->parts[i];
    const Vec3 scale = cs->collider->transform()->lossyScale();
    if (cs->shapeDirty || !cs->shape || cs->builtScale != scale) buildShape(cs, scale);
    // A part at the origin gets an exact identity, free of the rounding that multiplying by the
    // inverse pose would add.
    cs->childLocal = isBodyOrigin(cs, bs) ? btTransform::getIdentity() : bodyInv * shapePose(cs->collider);
    cs->childIndex = int(i);
    compound->addChildShape(cs->childLocal, cs->shape.get());
  }
  // A lone collider centred on the body's origin is the body's shape as it is: pairs of such
  // bodies then take Bullet's convex path instead of building a compound-compound algorithm
  // with its own pair cache. The compound stays for the inertia, which it computes as before.
  const bool direct = bs->parts.size() == 1 && isBodyOrigin(bs->parts[0], bs);
  bs->rb->setCollisionShape(direct ? bs->parts[0]->shape.get() : compound.get());
  // The body already points at its new shape, so the old compound can be freed now.
  bs->compound = std::move(compound);
  bs->shapeDirty = false;
  bs->settingsDirty = true;  // inertia follows the new shape
  if (wasIn) addBodyToWorld(bs);
}

void World::applyBodySettings(BodyState* bs) {
  Rigidbody* b = bs->body;
  btRigidBody* rb = bs->rb.get();
  const bool wasIn = bs->inWorld;
  // Bullet sorts a body by its kind when it is added, so kind and mass change while it is outside.
  if (wasIn) removeBodyFromWorld(bs);
  int flags = rb->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b->isKinematic()) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    rb->setMassProps(0, btVector3(0, 0, 0));
    // A sleeping kinematic body would be skipped when Bullet derives its velocity from its motion,
    // so it is kept awake.
    rb->setActivationState(DISABLE_DEACTIVATION);
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    // Makes the previous pose equal to the current one; otherwise the first kinematic step would
    // compute a velocity from a stale pose.
    rb->setInterpolationWorldTransform(rb->getWorldTransform());
  } else {
    rb->setCollisionFlags(flags);
    // Bullet treats zero mass as static, so a dynamic body needs at least a tiny mass.
    const float mass = std::max(1e-7f, b->mass());
    btVector3 inertia(1, 1, 1);
    if (bs->parts.empty()) {
      // With no parts there is no shape to measure, so the inertia of a solid unit cube is used:
      // mass 3 gives 0.5 on each axis.
      inertia = btVector3(mass, mass, mass) * (1.0f / 6.0f);
    } else {
      bs->compound->calculateLocalInertia(mass, inertia);
    }
    rb->setMassProps(mass, inertia);
    rb->updateInertiaTensor();
    // A plain setActivationState cannot leave DISABLE_DEACTIVATION, so a body that was kinematic
    // needs the forced call to be able to sleep again.
    if (rb->getActivationState() == DISABLE_DEACTIVATION) rb->forceActivationState(ACTIVE_TAG);
  }
  int rbFlags = rb->getFlags();
  if (b->useGravity())
    rbFlags &= ~BT_DISABLE_WORLD_GRAVITY;
  else
    rbFlags |= BT_DISABLE_WORLD_GRAVITY;
  rb->setFlags(rbFlags);
  const uint32_t k = b->constraints();
  rb->setLinearFactor(
      btVector3((k & kFreezePositionX) ? 0 : 1, (k & kFreezePositionY) ? 0 : 1, (k & kFreezePositionZ) ? 0 : 1));
  rb->setAngularFactor(
      btVector3((k & kFreezeRotationX) ? 0 : 1, (k & kFreezeRotationY) ? 0 : 1, (k & kFreezeRotationZ) ? 0 : 1));
  rb->setDamping(0, 0);  // drag is applied per step so values above 1 behave
  rb->setSleepingThresholds(settings.sleepLinearThreshold, settings.sleepAngularThreshold);
  bs->settingsDirty = false;
  // Runs whether or not the body was in the world before, so a new body enters here.
  addBodyToWorld(bs);
  // Adding sets world gravity on every body; take it back for the ones without.
  if (!b->useGravity()) rb->setGravity(btVector3(0, 0, 0));
}

// ---- preparing a step --------------------------------------------------------------------

void World::prepare(float dt) {
  // Taken first and on both paths, because the full pass reads every pose anyway and covers these
  // changes.
  Transform::takeWatchedChanges(changed_);
  if (syncAll_ || placementDirty_ || !prepareChanged(dt)) prepareAll(dt);
  // Both passes can raise refilter_, so this has to follow them.
  if (refilter_) refilterAll();
  for (auto& j : joints_)
    if (!j->constraint) buildJoint(j.get());
}

void World::prepareAll(float dt) {
  syncAll_ = false;
  for (auto& c : colliders_) {
    ColliderState* cs = c.get();
    const int layer = cs->collider->gameObject()->layer();
    // Checked before place, which overwrites cs->layer and would hide the change.
    if (layer != cs->layer) refilter_ = true;
    // Hierarchy changes (a collider moved under a body) cannot be observed, so look each time.
    if (placementDirty_ || findOwner(cs->collider) != cs->owner) place(cs);
    cs->layer = layer;
  }
  placementDirty_ = false;
  for (auto& b : bodies_) {
    const int layer = b->body->gameObject()->layer();
    if (layer != b->layer) {
      b->layer = layer;
      refilter_ = true;
    }
    // The order of these three matters: rebuilding marks the settings dirty, applying them uses
    // the new compound for inertia, and the last line catches a body that is still outside the
    // world.
    if (b->shapeDirty) rebuildBody(b.get());
    if (b->settingsDirty) applyBodySettings(b.get());
    if (!b->inWorld) addBodyToWorld(b.get());
  }
  if (writeOrderDirty_) {
    writeOrder_.clear();
    for (auto& b : bodies_) {
      b->depth = depthOf(b->body->transform());
      writeOrder_.push_back(b.get());
    }
    // Bodies higher in the hierarchy come first, so writing a parent cannot shift a child that has
    // already been written. Bodies of equal depth keep their registration order.
    std::stable_sort(writeOrder_.begin(), writeOrder_.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < writeOrder_.size(); ++i) writeOrder_[i]->writeIndex = i;
    writeOrderDirty_ = false;
  }
  // Right before a step Bullet re-boxes every awake body itself; doing it here as well would
  // move each broadphase leaf twice per step.
  const bool stepping = dt > 0;
  for (BodyState* bs : writeOrder_) syncBody(bs, stepping);
  for (auto& c : colliders_) syncCollider(c.get());
}

// Returns false when a collider's owner has changed, which makes prepare run the full pass. Layer
// changes noted before that are not lost, because refilter_ stays set.
bool World::prepareChanged(float dt) {
  // Only transforms that changed since the last sync can have moved a collider or body: all the
  // others are in Bullet as they are. Same order as prepareAll: bodies in write order, then
  // colliders in seq order.
  pendingBodies_.clear();
  pendingColliders_.clear();
  auto pendBody = [this](BodyState* bs) {
    // A body can be reached through its own transform and through several parts, but is queued
    // once.
    if (bs->syncPending) return;
    bs->syncPending = true;
    pendingBodies_.push_back(bs);
  };
  bool ownersKept = true;
  for (Transform* t : changed_) {
    auto it = watches_.find(t);
    if (it == watches_.end()) continue;
    Watch& w = it->second;
    if (BodyState* bs = w.body) {
      const int layer = bs->body->gameObject()->layer();
      if (layer != bs->layer) {
        bs->layer = layer;
        refilter_ = true;
      }
      pendBody(bs);
    }
    for (ColliderState* cs : w.colliders) {
      const int layer = cs->collider->gameObject()->layer();
      if (layer != cs->layer) refilter_ = true;
      cs->layer = layer;
      // Moved under another body, or out from under one: the full pass places it anew.
      if (findOwner(cs->collider) != cs->owner) ownersKept = false;
      // A moved part changes its place within the compound, and syncBody on the owner is what
      // updates that.
      if (cs->inCompound) pendBody(cs->owner);
      if (!cs->syncPending) {
        cs->syncPending = true;
        pendingColliders_.push_back(cs);
      }
    }
  }
  // The marks are cleared before the early return below, or these states would be skipped on later
  // passes.
  for (BodyState* bs : pendingBodies_) bs->syncPending = false;
  for (ColliderState* cs : pendingColliders_) cs->syncPending = false;
  if (!ownersKept) return false;
  std::sort(pendingBodies_.begin(), pendingBodies_.end(),
            [](auto* a, auto* b) { return a->writeIndex < b->writeIndex; });
  std::sort(pendingColliders_.begin(), pendingColliders_.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
  const bool stepping = dt > 0;
  for (BodyState* bs : pendingBodies_) syncBody(bs, stepping);
  for (ColliderState* cs : pendingColliders_) syncCollider(cs);
  return true;
}

// Carries a body's transform into Bullet. With stepping true, boxes of awake bodies are left to
// the coming step; with false, as when stats prepares, they are refreshed here.
void World::syncBody(BodyState* bs, bool stepping) {
  ++posesRead_;
  Rigidbody* b = bs->body;
  Transform* t = b->transform();
  btRigidBody* rb = bs->rb.get();
  const Vec3 p = t->position();
  const Quat q = t->rotation();
  // Compared with the pose writeBack read last, so motion from the simulation does not count and
  // only outside changes do.
  const bool moved = p != bs->lastPosition || q != bs->lastRotation;
  if (b->isKinematic()) {
    // The previous pose stays in the interpolation transform, from which Bullet derives the
    // kinematic velocity that pushes contacts and joints.
    rb->setWorldTransform(btTransform(toBt(q), toBt(p)));
  } else if (moved) {
    const btTransform pose(toBt(q), toBt(p));
    rb->setWorldTransform(pose);
    // A dynamic body moved from outside is a teleport: setting both poses leaves no trace of the
    // old one, and waking it lets it react to its new surroundings.
    rb->setInterpolationWorldTransform(pose);
    rb->activate(true);
  }
  bs->lastPosition = p;
  bs->lastRotation = q;
  if (bs->inWorld && moved && !(stepping && rb->isActive())) world_->updateSingleAabb(rb);
  // Colliders on descendants that move relative to the body (animated parts).
  bool partMoved = false;
  const btTransform inv = rb->getWorldTransform().inverse();
  for (ColliderState* cs : bs->parts) {
    // Parts on the body's own object move rigidly with it; a scale change there is handled by
    // syncCollider.
    if (cs->collider->gameObject() == b->gameObject()) continue;
    const Vec3 scale = cs->collider->transform()->lossyScale();
    if (scale != cs->builtScale) {
      // A new scale needs a new shape, so the whole body is rebuilt below, which also recomputes
      // every part's local pose.
      bs->shapeDirty = true;
      continue;
    }
    const btTransform local = inv * shapePose(cs->collider);
    if (!samePose(local, cs->childLocal)) {
      cs->childLocal = local;
      // Passing false puts off the compound's bounds, which are then recomputed once after the
      // loop however many parts moved.
      bs->compound->updateChildTransform(cs->childIndex, local, false);
      partMoved = true;
    }
  }
  if (bs->shapeDirty)
    rebuildBody(bs);
  else if (partMoved) {
    bs->compound->recalculateLocalAabb();
    if (bs->inWorld && !(stepping && rb->isActive())) world_->updateSingleAabb(rb);
  }
}

void World::syncCollider(ColliderState* cs) {
  if (cs->inCompound) {
    const Vec3 scale = cs->collider->transform()->lossyScale();
    // The rebuild renews every part with an outdated scale, so a second collider on the same
    // object then finds its scale current and does not rebuild again.
    if (cs->collider->gameObject() == cs->owner->body->gameObject() && scale != cs->builtScale) {
      cs->shapeDirty = true;
      rebuildBody(cs->owner);
    }
    return;
  }
  if (!cs->object) return;
  ++posesRead_;
  const Vec3 scale = cs->collider->transform()->lossyScale();
  if (cs->shapeDirty || !cs->shape || scale != cs->builtScale) {
    // Taken out while the shape is replaced, since the object still points to the old one until
    // the new shape is set. Adding it back finds fresh pairs.
    removeSoloFromWorld(cs);
    buildShape(cs, scale);
    cs->object->setCollisionShape(cs->shape.get());
    cs->lastPose = shapePose(cs->collider);
    cs->object->setWorldTransform(cs->lastPose);
    cs->object->setInterpolationWorldTransform(cs->lastPose);
    addSoloToWorld(cs);
    return;
  }
  const btTransform pose = shapePose(cs->collider);
  if (!samePose(pose, cs->lastPose)) {
    cs->lastPose = pose;
    cs->object->setWorldTransform(pose);
    // The two poses are kept equal, so a moved collider acts as if placed there and carries no
    // velocity.
    cs->object->setInterpolationWorldTransform(pose);
    if (cs->inWorld) world_->updateSingleAabb(cs->object.get());
  }
  if (!cs->inWorld) addSoloToWorld(cs);
}

// ---- the step ----------------------------------------------------------------------------

void World::onPhysicsStep(float dt) {
  if (dt <= 0) return;
  lastDt_ = dt;
  prepare(dt);
  for (auto& j : joints_)
    if (j->constraint) {
      j->constraint->stepSeconds = dt;
      const float limit = std::min(j->joint->breakForce(), j->joint->breakTorque());
      // Bullet's threshold is an impulse, so the force limit is multiplied by the step: 100 at dt
      // 0.02 gives 2. A limit that is not finite means the joint does not break by load.
      j->constraint->setBreakingImpulseThreshold(std::isfinite(limit) ? limit * dt : SIMD_INFINITY);
    }
  const float kDragStep = dt;
  for (auto& b : bodies_) {
    btRigidBody* rb = b->rb.get();
    if (b->body->isKinematic()) continue;
    // Dividing instead of subtracting keeps the factor between 0 and 1 for any drag, so velocity
    // never reverses. At dt 0.02, drag 5 gives about 0.91 and drag 100 gives 1/3. Negative drag
    // counts as zero.
    const float lin = 1.0f / (1.0f + kDragStep * std::max(0.0f, b->body->drag()));
    const float ang = 1.0f / (1.0f + kDragStep * std::max(0.0f, b->body->angularDrag()));
    if (lin != 1.0f) rb->setLinearVelocity(rb->getLinearVelocity() * lin);
    if (ang != 1.0f) rb->setAngularVelocity(rb->getAngularVelocity() * ang);
  }
  // Recorded after drag and before the step, because the solver overwrites it when resolving
  // contacts.
  for (auto& b : bodies_) b->preStepVelocity = fromBt(b->rb->getLinearVelocity());
  // One step of exactly dt: no substeps and no interpolation of our own clock.
  world_->stepSimulation(dt, 0, dt);
  ++steps_;
  // Comes before the calls below so that transforms already hold the new poses when those run.
  writeBack();
  checkBreaks();
  collideParticles();
  dispatchContacts();
  dispatchParticleHits();
}

void World::writeBack() {
  for (BodyState* bs : writeOrder_) {
    // Kinematic bodies are driven by their transforms, so the game's pose stands and nothing is
    // written back.
    if (bs->body->isKinematic() || !bs->inWorld) continue;
    const btTransform& pose = bs->rb->getWorldTransform();
    Transform* t = bs->body->transform();
    t->setPositionAndRotation(fromBt(pose.getOrigin()), glm::normalize(fromBt(pose.getRotation())));
  }
  // Read back after all writes: a parent written after its child would otherwise look like a
  // teleport of the child next step.
  for (BodyState* bs : writeOrder_) {
    // Read from the transform rather than from Bullet, so that rounding in the transform's own
    // conversions cannot look like an outside move.
    bs->lastPosition = bs->body->transform()->position();
    bs->lastRotation = bs->body->transform()->rotation();
  }
}

WorldStats World::stats() {
  // A zero dt brings Bullet up to date without stepping. This preparation itself adds to the
  // posesRead count returned below.
  prepare(0);
  WorldStats s;
  s.bodies = int(bodies_.size());
  s.colliders = int(colliders_.size());
  for (auto& j : joints_)
    if (j->constraint) ++s.joints;
  s.steps = steps_;
  s.posesRead = posesRead_;
  return s;
}

// Returns a distance from origin that reaches past everything in the broadphase: the farthest
// corner of its overall box plus a margin of 1. A box from -10 to 10 on each axis, seen from its
// centre, gives about 18.3.
float World::reach(Vec3 origin) const {
  btVector3 lo, hi;
  world_->getBroadphase()->getBroadphaseAabb(lo, hi);
  float far = 0;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i pick low or high per axis, so 5 means high x, low y, high z.
    const Vec3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
    far = std::max(far, glm::length(corner - origin));
  }
  // An infinite box would give an unusable length, so a large fixed distance replaces it.
  return std::isfinite(far) ? far + 1.0f : 1e6f;
}

}  // namespace engine::physics::detail
