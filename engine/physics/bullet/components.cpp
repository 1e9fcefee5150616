// Component methods: settings live on the components, the live state in the world.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/core/time.h"
#include "engine/physics/bullet/world.h"
#include "engine/serialize/serialize.h"

namespace engine::physics {

using detail::fromBt;
using detail::toBt;
using detail::World;

CRANKSET_STORED_COMPONENT(BoxCollider);
CRANKSET_STORED_COMPONENT(SphereCollider);
CRANKSET_STORED_COMPONENT(CapsuleCollider);
CRANKSET_STORED_COMPONENT(MeshCollider);  // its trigger flag and material; the triangles are not stored
CRANKSET_STORED_COMPONENT(Rigidbody);

// ---- records -----------------------------------------------------------------------------

GameObject* Collision::gameObject() const {
  if (rigidbody) return rigidbody->gameObject();
  return collider ? collider->gameObject() : nullptr;
}
Transform* Collision::transform() const {
  GameObject* o = gameObject();
  return o ? o->transform() : nullptr;
}
// Unlike Collision, controller and ray hits name the object that carries the collider, even when
// that collider is part of a body higher up the hierarchy.
GameObject* ControllerColliderHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* ControllerColliderHit::transform() const { return collider ? collider->transform() : nullptr; }
GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }

// ---- colliders ---------------------------------------------------------------------------

Collider::~Collider() {
  if (nativeState())
    if (World* w = World::find()) w->removeCollider(this);
}
void Collider::onEnable() { World::get().addCollider(this); }
void Collider::onDisable() {
  if (World* w = World::find()) w->removeCollider(this);
}
// Common end of the shape setters: they store the value first, then call this so the world reads
// the new one. Without native state nothing is sent, so setting several values before the
// component is enabled costs no rebuilds.
void Collider::shapeChanged() {
  if (nativeState()) World::get().colliderChanged(this);
}
void Collider::setIsTrigger(bool value) {
  // An unchanged flag returns early, which spares the world a needless shape update.
  if (isTrigger_ == value) return;
  isTrigger_ = value;
  shapeChanged();
}
void Collider::setMaterial(const PhysicsMaterial& m) {
  material_ = m;
  shapeChanged();
}

// In the simulation the answer is the body that really owns the shape. Otherwise the search starts
// at the collider's own object and climbs the parents, so the nearest body wins. Null means no
// body up to the root.
Rigidbody* Collider::attachedRigidbody() const {
  if (auto* s = nativeState(); s && s->owner) return s->owner->body;
  for (GameObject* o = gameObject(); o; o = o->parentObject())
    if (auto* rb = o->component<Rigidbody>()) return rb;
  return nullptr;
}

// World-space box of the live shape, or a default Bounds while the collider has no shape in the
// world. A collider with its own collision object is measured at that object's transform, one
// merged into a body's compound at the body's pose.
Bounds Collider::bounds() const {
  Bounds b;
  auto* s = nativeState();
  if (!s || !s->shape) return b;
  btVector3 lo, hi;
  if (s->object)
    s->object->getCollisionShape()->getAabb(s->object->getWorldTransform(), lo, hi);
  else if (s->inCompound && s->owner)
    s->shape->getAabb(s->owner->rb->getWorldTransform() * s->childLocal, lo, hi);
  else
    return b;
  // Extents are half sizes: corners at -1 and 3 on an axis give centre 1 and extent 2.
  b.center = (fromBt(lo) + fromBt(hi)) * 0.5f;
  b.extents = (fromBt(hi) - fromBt(lo)) * 0.5f;
  return b;
}

void BoxCollider::setCenter(Vec3 c) {
  center_ = c;
  shapeChanged();
}
void BoxCollider::setSize(Vec3 s) {
  // Negative sizes are mirrored to positive, so a size of (-2, 1, 1) makes the same box as (2, 1,
  // 1).
  size_ = glm::abs(s);
  shapeChanged();
}
void SphereCollider::setCenter(Vec3 c) {
  center_ = c;
  shapeChanged();
}
void SphereCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  shapeChanged();
}
void CapsuleCollider::setCenter(Vec3 c) {
  center_ = c;
  shapeChanged();
}
void CapsuleCollider::setRadius(float r) {
  radius_ = std::fabs(r);
  shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
  height_ = std::fabs(h);
  shapeChanged();
}
void CapsuleCollider::setDirection(int axis) {
  // The axis is an index, 0 to 2 for x, y and z; values outside are pulled to the nearest end, so
  // 5 becomes 2 and -1 becomes 0.
  direction_ = std::clamp(axis, 0, 2);
  shapeChanged();
}

// Takes the triangles only if the index count is a multiple of three and every index points at an
// existing position. With 4 positions, index 4 is already rejected. A failed call does not keep
// the former mesh: the collider ends up with an empty one.
bool MeshCollider::setTriangles(TriangleData data) {
  bool ok = data.indices.size() % 3 == 0;
  for (uint32_t i : data.indices)
    if (i >= data.positions.size()) ok = false;
  if (!ok) {
    log::warning("physics: mesh collider on '{}' got triangles with bad indices; shape cleared", gameObject()->name());
    data_ = std::make_shared<TriangleData>();
    shapeChanged();
    return false;
  }
  // Texture coordinates are kept only when there is one per position, so a lookup by vertex index
  // stays in range. A mismatch drops that set but not the mesh.
  if (data.uv.size() != data.positions.size()) data.uv.clear();
  if (data.uv2.size() != data.positions.size()) data.uv2.clear();
  // A new object replaces the old one instead of being written into it, so other holders of the
  // former data still see it unchanged.
  data_ = std::make_shared<TriangleData>(std::move(data));
  shapeChanged();
  return true;
}

// Shares the caller's data without a copy and without the index checks of setTriangles, so the
// caller must pass valid indices. Null turns into an empty mesh, which keeps data_ non-null.
void MeshCollider::setSharedTriangles(std::shared_ptr<const TriangleData> data) {
  data_ = data ? std::move(data) : std::make_shared<TriangleData>();
  shapeChanged();
}

void CharacterController::setCenter(Vec3 c) {
  center_ = c;
  shapeChanged();
}
void CharacterController::setRadius(float r) {
  radius_ = std::fabs(r);
  shapeChanged();
}
void CharacterController::setHeight(float h) {
  height_ = std::fabs(h);
  shapeChanged();
}

uint32_t CharacterController::move(Vec3 displacement) {
  // Adding the components tests all three at once, since a NaN or infinity in one makes the sum
  // non-finite. A move skipped here or by the minimum distance returns the flags of the last move
  // that ran.
  if (!isActiveAndEnabled() || !std::isfinite(displacement.x + displacement.y + displacement.z)) return flags_;
  if (glm::length(displacement) < minMoveDistance_) return flags_;
  return World::get().moveController(this, displacement);
}

// Walks at a horizontal speed with gravity added; speed.y is ignored. Fall speed builds up between
// calls while airborne and restarts at 0 on the ground. With gravity -10 and a step of 0.02 s, the
// first airborne call falls at -0.2 m/s and the second at -0.4 m/s, moving down 0.008 m.
bool CharacterController::simpleMove(Vec3 speed) {
  const float dt = Time::deltaTime();
  simpleMoveFall_ = isGrounded() ? 0.0f : simpleMoveFall_ + gravity().y * dt;
  move(Vec3(speed.x, simpleMoveFall_, speed.z) * dt);
  return isGrounded();
}

// ---- rigid bodies ------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
  if (nativeState())
    if (World* w = World::find()) w->removeBody(this);
}
void Rigidbody::onEnable() { World::get().addBody(this); }
void Rigidbody::onDisable() {
  // Both velocities must be read before removeBody, because the getters ask Bullet while native
  // state exists. The copies are what the getters return when it does not.
  velocity_ = velocity();
  angularVelocity_ = angularVelocity();
  if (World* w = World::find()) w->removeBody(this);
}
void Rigidbody::pushSettings() {
  if (nativeState()) World::get().bodySettingsChanged(this);
}
void Rigidbody::configure(const RigidbodySettings& s) {
  settings_ = s;
  // The mass floor keeps the inverse mass finite, and Bullet would treat a mass of 0 as a static
  // body. With the bound as the first argument, std::max also turns a NaN into the bound.
  settings_.mass = std::max(1e-7f, s.mass);
  settings_.drag = std::max(0.0f, s.drag);
  settings_.angularDrag = std::max(0.0f, s.angularDrag);
  pushSettings();
}
void Rigidbody::setMass(float kg) {
  settings_.mass = std::max(1e-7f, kg);
  pushSettings();
}
void Rigidbody::setDrag(float d) { settings_.drag = std::max(0.0f, d); }
void Rigidbody::setAngularDrag(float d) { settings_.angularDrag = std::max(0.0f, d); }
void Rigidbody::setUseGravity(bool on) {
  if (settings_.useGravity == on) return;
  settings_.useGravity = on;
  pushSettings();
}
void Rigidbody::setIsKinematic(bool on) {
  if (settings_.isKinematic == on) return;
  settings_.isKinematic = on;
  pushSettings();
}
void Rigidbody::setConstraints(uint32_t bits) {
  // Bits outside kFreezeAll are dropped.
  settings_.constraints = bits & kFreezeAll;
  pushSettings();
}

Vec3 Rigidbody::velocity() const {
  if (auto* s = nativeState()) return fromBt(s->rb->getLinearVelocity());
  return velocity_;
}
// The value is always stored, but reaches Bullet only for a simulated, non-kinematic body. A zero
// velocity does not wake a sleeping body, so stopping it each frame lets it stay asleep.
void Rigidbody::setVelocity(Vec3 v) {
  velocity_ = v;
  if (auto* s = nativeState(); s && !isKinematic()) {
    s->rb->setLinearVelocity(toBt(v));
    if (v != Vec3(0)) s->rb->activate(true);
  }
}
Vec3 Rigidbody::angularVelocity() const {
  if (auto* s = nativeState()) return fromBt(s->rb->getAngularVelocity());
  return angularVelocity_;
}
void Rigidbody::setAngularVelocity(Vec3 w) {
  angularVelocity_ = w;
  if (auto* s = nativeState(); s && !isKinematic()) {
    s->rb->setAngularVelocity(toBt(w));
    if (w != Vec3(0)) s->rb->activate(true);
  }
}
// While simulated this is Bullet's pose, which can differ from the object's transform.
Vec3 Rigidbody::position() const {
  if (auto* s = nativeState()) return fromBt(s->rb->getWorldTransform().getOrigin());
  return transform()->position();
}
Quat Rigidbody::rotation() const {
  if (auto* s = nativeState()) return fromBt(s->rb->getWorldTransform().getRotation());
  return transform()->rotation();
}

namespace {
// Forces on bodies out of the simulation or kinematic ones do nothing, as nothing integrates them.
btRigidBody* live(const Rigidbody* b) {
  auto* s = b->nativeState();
  if (!s || b->isKinematic()) return nullptr;
  s->rb->activate(true);
  return s->rb.get();
}
}  // namespace

// Bullet divides by mass, so the two mass-independent modes multiply by it first. An acceleration
// of 10 on a 2 kg body is applied as a force of 20 and comes out as 10 again. Forces act over the
// next step, impulses change the velocity at once.
void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  btRigidBody* rb = live(this);
  if (!rb) return;
  const float m = std::max(1e-7f, mass());
  switch (mode) {
    case ForceMode::Force:
      rb->applyCentralForce(toBt(f));
      break;
    case ForceMode::Acceleration:
      rb->applyCentralForce(toBt(f * m));
      break;
    case ForceMode::Impulse:
      rb->applyCentralImpulse(toBt(f));
      break;
    case ForceMode::VelocityChange:
      rb->applyCentralImpulse(toBt(f * m));
      break;
  }
}
void Rigidbody::addRelativeForce(Vec3 f, ForceMode mode) { addForce(rotation() * f, mode); }
// Splits the push into a central part and a torque, arm x force, about the body's position. A push
// through that point has a zero arm and adds no spin.
void Rigidbody::addForceAtPosition(Vec3 f, Vec3 point, ForceMode mode) {
  btRigidBody* rb = live(this);
  if (!rb) return;
  addForce(f, mode);
  const Vec3 arm = point - position();
  addTorque(glm::cross(arm, f), mode);
}
void Rigidbody::addTorque(Vec3 t, ForceMode mode) {
  btRigidBody* rb = live(this);
  if (!rb) return;
  switch (mode) {
    case ForceMode::Force:
      rb->applyTorque(toBt(t));
      break;
    case ForceMode::Impulse:
      rb->applyTorqueImpulse(toBt(t));
      break;
    case ForceMode::Acceleration:
    case ForceMode::VelocityChange: {
      // Mass-independent modes scale by the inertia so the change in spin is what was asked.
      const btVector3 local = rb->getWorldTransform().getBasis().transpose() * toBt(t);
      const btVector3 inv = rb->getInvInertiaDiagLocal();
      const btVector3 scaled(inv.x() > 0 ? local.x() / inv.x() : 0, inv.y() > 0 ? local.y() / inv.y() : 0,
                             inv.z() > 0 ? local.z() / inv.z() : 0);
      const btVector3 world = rb->getWorldTransform().getBasis() * scaled;
      if (mode == ForceMode::Acceleration)
        rb->applyTorque(world);
      else
        rb->applyTorqueImpulse(world);
      break;
    }
  }
}
void Rigidbody::addRelativeTorque(Vec3 t, ForceMode mode) { addTorque(rotation() * t, mode); }
// Linear velocity plus the part from spin at the world point p. Bullet expects the offset from the
// centre of mass in world axes, hence the subtraction without a rotation. Out of the simulation
// only the stored linear velocity is returned.
Vec3 Rigidbody::pointVelocity(Vec3 p) const {
  if (auto* s = nativeState())
    return fromBt(s->rb->getVelocityInLocalPoint(toBt(p) - s->rb->getCenterOfMassPosition()));
  return velocity_;
}
void Rigidbody::sleep() {
  if (auto* s = nativeState(); s && !isKinematic()) {
    // Velocities are cleared first, so the body does not resume its old motion when woken.
    // forceActivationState sets the state even where setActivationState would refuse, as on a body
    // with deactivation disabled.
    s->rb->setLinearVelocity(btVector3(0, 0, 0));
    s->rb->setAngularVelocity(btVector3(0, 0, 0));
    s->rb->forceActivationState(ISLAND_SLEEPING);
  }
}
void Rigidbody::wakeUp() {
  if (auto* s = nativeState(); s && !isKinematic()) s->rb->activate(true);
}
bool Rigidbody::isSleeping() const {
  auto* s = nativeState();
  // Kinematic bodies and bodies out of the simulation never count as asleep.
  return s && !isKinematic() && s->rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::hashState(StateHash& hash) const {
  // The simulation's own pose and motion: a body can hold velocity its transform does not show.
  hash.add(position());
  hash.add(rotation());
  hash.add(velocity());
  hash.add(angularVelocity());
  // Sleep is hashed too, because a sleeping body and an awake one with equal pose and velocity can
  // behave differently in the next step.
  hash.add(int64_t(isSleeping()));
}

// ---- joints ------------------------------------------------------------------------------

Joint::~Joint() {
  if (nativeState())
    if (World* w = World::find()) w->removeJoint(this);
}
void Joint::onEnable() { World::get().addJoint(this); }
void Joint::onDisable() {
  if (World* w = World::find()) w->removeJoint(this);
}
// Joint counterpart of Collider::shapeChanged: setters store first and then notify, and nothing
// happens until the joint has native state.
void Joint::settingsChanged() {
  if (nativeState()) World::get().jointChanged(this);
}
void Joint::setConnectedBody(Rigidbody* body) {
  connectedBody_ = body;
  // Remembers that a body was asked for, separately from the pointer itself.
  expectsConnected_ = body != nullptr;
  settingsChanged();
}
void Joint::setAnchor(Vec3 a) {
  anchor_ = a;
  settingsChanged();
}
void Joint::setAxis(Vec3 a) {
  axis_ = a;
  settingsChanged();
}
void Joint::setAutoConfigureConnectedAnchor(bool on) {
  autoConfigure_ = on;
  settingsChanged();
}
void Joint::setConnectedAnchor(Vec3 a) {
  connectedAnchor_ = a;
  settingsChanged();
}
// A NaN keeps the former threshold. std::max alone would turn it into 0, the weakest joint
// possible. Negative values become 0, and infinity passes through.
void Joint::setBreakForce(float f) { breakForce_ = std::isnan(f) ? breakForce_ : std::max(0.0f, f); }
void Joint::setBreakTorque(float t) { breakTorque_ = std::isnan(t) ? breakTorque_ : std::max(0.0f, t); }
void Joint::setEnableCollision(bool on) {
  enableCollision_ = on;
  settingsChanged();
}
Rigidbody* Joint::body() const { return component<Rigidbody>(); }
// Native state alone is not enough: a joint can be known to the world and still have no
// constraint.
bool Joint::isBuilt() const { return nativeState() && nativeState()->constraint; }

void HingeJoint::setLimits(const JointLimits& l) {
  limits_ = l;
  settingsChanged();
}
void HingeJoint::setUseLimits(bool on) {
  useLimits_ = on;
  settingsChanged();
}
void HingeJoint::setSpring(const JointSpring& s) {
  spring_ = s;
  settingsChanged();
}
void HingeJoint::setUseSpring(bool on) {
  useSpring_ = on;
  settingsChanged();
}
void HingeJoint::setMotor(const JointMotor& m) {
  motor_ = m;
  settingsChanged();
}
void HingeJoint::setUseMotor(bool on) {
  useMotor_ = on;
  settingsChanged();
}
float HingeJoint::angle() const {
  auto* s = nativeState();
  if (!s || !s->constraint) return 0;
  // Bullet caches the joint angles, so they are recomputed from the current body poses before
  // reading. Axis 0 is the one read, in radians: pi/2 is returned as 90. A joint without a
  // constraint reports 0.
  s->constraint->calculateTransforms();
  return s->constraint->getAngle(0) * kRad2Deg;
}

void ConfigurableJoint::setSecondaryAxis(Vec3 a) {
  secondaryAxis_ = a;
  settingsChanged();
}
void ConfigurableJoint::setXMotion(JointMotion m) {
  // linear_ and angular_ are both indexed x, y, z as 0, 1, 2, and each axis is set on its own.
  linear_[0] = m;
  settingsChanged();
}
void ConfigurableJoint::setYMotion(JointMotion m) {
  linear_[1] = m;
  settingsChanged();
}
void ConfigurableJoint::setZMotion(JointMotion m) {
  linear_[2] = m;
  settingsChanged();
}
void ConfigurableJoint::setAngularXMotion(JointMotion m) {
  angular_[0] = m;
  settingsChanged();
}
void ConfigurableJoint::setAngularYMotion(JointMotion m) {
  angular_[1] = m;
  settingsChanged();
}
void ConfigurableJoint::setAngularZMotion(JointMotion m) {
  angular_[2] = m;
  settingsChanged();
}
void ConfigurableJoint::setLinearLimit(const SoftJointLimit& l) {
  linearLimit_ = l;
  settingsChanged();
}
void ConfigurableJoint::setLowAngularXLimit(const SoftJointLimit& l) {
  lowX_ = l;
  settingsChanged();
}
void ConfigurableJoint::setHighAngularXLimit(const SoftJointLimit& l) {
  highX_ = l;
  settingsChanged();
}
void ConfigurableJoint::setAngularYLimit(const SoftJointLimit& l) {
  yLimit_ = l;
  settingsChanged();
}
void ConfigurableJoint::setAngularZLimit(const SoftJointLimit& l) {
  zLimit_ = l;
  settingsChanged();
}

}  // namespace engine::physics
