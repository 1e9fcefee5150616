/*
 * Turns the engine's joints into Bullet six-axis constraints and takes them apart again.
 * buildJoint derives a frame on each of the two bodies, then maps the joint's settings to locks,
 * limits, springs and motors on axes 0-2 (linear) and 3-5 (angular). JointState ties a joint to
 * its constraint and both bodies: dropJointsOf uses that to release a body's joints and mark them
 * dirty, while checkBreaks finds constraints Bullet has disabled, tells the listeners and destroys
 * the joint. JointConstraint trims the solver rows of angular limits that are far from acting.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/bullet/world.h"

namespace engine::physics::detail {

namespace {

// Joint frame in the owning body: x = the main axis reversed (so the constraint's angle grows
// with a turn about the axis), y = secondary axis made orthogonal.
btMatrix3x3 frameBasis(Vec3 axis, Vec3 secondary) {
  Vec3 x = -normalized(axis);
  if (x == Vec3(0)) x = {-1, 0, 0};
  Vec3 y = secondary - x * glm::dot(secondary, x);
  y = normalized(y);
  if (y == Vec3(0)) {
    // The secondary axis was zero or parallel to x; the helper is picked so it cannot be parallel
    // too.
    const Vec3 helper = std::fabs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    y = normalized(helper - x * glm::dot(helper, x));
  }
  const Vec3 z = glm::cross(x, y);
  return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

float rad(float degrees) { return degrees * kDeg2Rad; }

// Bullet reads equal limits as locked and a lower limit above the upper one as free, hence the 1
// and -1 in freeAxis.
void lock(btGeneric6DofSpring2Constraint& c, int index) { c.setLimit(index, 0, 0); }
void freeAxis(btGeneric6DofSpring2Constraint& c, int index) { c.setLimit(index, 1, -1); }

void applyMotion(btGeneric6DofSpring2Constraint& c, int index, JointMotion m, float lo, float hi, float bounce) {
  if (m == JointMotion::Locked)
    lock(c, index);
  else if (m == JointMotion::Free)
    freeAxis(c, index);
  else {
    c.setLimit(index, std::min(lo, hi), std::max(lo, hi));
    c.setBounce(index, bounce);
  }
}

}  // namespace

void JointConstraint::getInfo1(btConstraintInfo1* info) {
  btGeneric6DofSpring2Constraint::getInfo1(info);  // also finds each axis's angle and limit state
  const btVector3 relative = getRigidBodyA().getAngularVelocity() - getRigidBodyB().getAngularVelocity();
  for (int i = 0; i < 3; ++i) {
    btRotationalLimitMotor2& m = *getRotationalLimitMotor(i);
    // Only a range limit (lo < hi) on an axis without motor or spring; kind 4 is such a limit.
    if (m.m_currentLimit != 4 || m.m_enableMotor || m.m_enableSpring) continue;
    // Distance to the nearer stop: with limits -0.5 and 0.5 and an angle of 0.2 the errors are 0.7
    // and -0.3, so room is 0.3. At an ERP of 0.8 that is 0.24, and the rows go if reach is below
    // 0.11.
    const float room = std::min(m.m_currentLimitError, -m.m_currentLimitErrorHi);  // radians inside
    const float reach = std::fabs(relative.dot(getAxis(i))) * stepSeconds;
    // The solver can speed the joint up within the step (a rig's yank): keep twice the reach
    // plus a little, so a dropped row is one that could not have acted.
    if (m.m_stopERP * room > 2.0f * reach + 0.02f) {
      // A range limit takes two rows. State and count must change together, since Bullet later
      // fills the rows by the state; both are worked out afresh next time.
      m.m_currentLimit = 0;
      info->m_numConstraintRows -= 2;
    }
  }
}

void World::destroyConstraint(JointState* js) {
  if (!js->constraint) return;
  world_->removeConstraint(js->constraint.get());
  js->constraint.reset();
  js->own = js->connected = nullptr;
}

// `bs` must not be null: joints anchored to the world have a null `connected` and would match.
void World::dropJointsOf(BodyState* bs) {
  for (auto& j : joints_)
    if (j->own == bs || j->connected == bs) {
      destroyConstraint(j.get());
      j->dirty = true;
    }
}

// Makes the constraint once both bodies are in the world; the early returns for an absent body
// leave `dirty` as it was, so a later call can try again. A former constraint must go through
// destroyConstraint first, because the assignment at the end would free one the world still points
// to.
void World::buildJoint(JointState* js) {
  Joint* j = js->joint;
  if (js->broken) return;
  Rigidbody* ownBody = j->body();
  BodyState* own = ownBody ? ownBody->nativeState() : nullptr;
  if (!own || !own->inWorld) return;
  Rigidbody* otherBody = j->connectedBody();
  BodyState* other = nullptr;
  if (otherBody) {
    other = otherBody->nativeState();
    if (!other || !other->inWorld) return;  // waits until the partner is back
    if (other == own) {
      if (js->dirty)
        log::warning("physics: joint on '{}' is connected to its own body; ignored", j->gameObject()->name());
      js->dirty = false;
      return;
    }
  } else if (j->expectsConnectedBody()) {
    return;  // partner destroyed: stay inert instead of nailing the body to the world
  }
  js->dirty = false;

  btRigidBody& rbOwn = *own->rb;
  btRigidBody& rbOther = other ? *other->rb : btTypedConstraint::getFixedBody();
  const btTransform ownPose = rbOwn.getWorldTransform();
  const btTransform otherPose = other ? other->rb->getWorldTransform() : btTransform::getIdentity();

  const Vec3 ownScale = ownBody->transform()->lossyScale();
  const btVector3 anchorLocal = toBt(j->anchor() * ownScale);
  Vec3 secondary{0, 1, 0};
  if (auto* cj = dynamic_cast<ConfigurableJoint*>(j)) secondary = cj->secondaryAxis();
  const btMatrix3x3 basis = frameBasis(j->axis(), secondary);
  const btTransform frameOwn(basis, anchorLocal);

  const btVector3 pivotWorld = ownPose * anchorLocal;
  btVector3 pivotOther;
  if (j->autoConfigureConnectedAnchor()) {
    // Takes the partner's anchor from where the own anchor is now, so the joint starts without
    // strain: world pivot (0,1,0) and an unrotated partner at (0,-1,0) give (0,2,0).
    pivotOther = otherPose.inverse() * pivotWorld;
  } else {
    const Vec3 scale = otherBody ? otherBody->transform()->lossyScale() : Vec3(1);
    pivotOther = toBt(j->connectedAnchor() * scale);
  }
  // Makes both frames point the same way in the world at this moment, so the angles start at zero
  // and limits count from the pose at build time.
  const btMatrix3x3 basisOther = otherPose.getBasis().transpose() * ownPose.getBasis() * basis;
  const btTransform frameOther(basisOther, pivotOther);

  // The connected body is Bullet's A, so the constraint's angles are the owning body's turn
  // relative to its partner.
  auto c = std::make_unique<JointConstraint>(rbOther, rbOwn, frameOther, frameOwn, RO_XYZ);
  for (int i = 0; i < 3; ++i) lock(*c, i);
  // Stiffer than Bullet's default so a fast rig does not stretch its rag doll.
  for (int i = 0; i < 6; ++i) c->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, i);

  if (auto* h = dynamic_cast<HingeJoint*>(j)) {
    lock(*c, 4);
    lock(*c, 5);
    const JointLimits l = h->limits();
    if (h->useLimits()) {
      c->setLimit(3, rad(std::min(l.min, l.max)), rad(std::max(l.min, l.max)));
      c->setBounce(3, std::clamp(l.bounciness, 0.0f, 1.0f));
    } else {
      freeAxis(*c, 3);
    }
    if (h->useSpring()) {
      const JointSpring s = h->spring();
      c->enableSpring(3, true);
      c->setStiffness(3, std::max(0.0f, s.spring));
      c->setDamping(3, std::max(0.0f, s.damper));
      c->setEquilibriumPoint(3, rad(s.targetPosition));
    }
    if (h->useMotor()) {
      const JointMotor m = h->motor();
      c->enableMotor(3, true);
      c->setTargetVelocity(3, rad(m.targetVelocity));
      c->setMaxMotorForce(3, std::max(0.0f, m.force));
    }
  } else if (auto* cj = dynamic_cast<ConfigurableJoint*>(j)) {
    const SoftJointLimit lin = cj->linearLimit();
    const float d = std::fabs(lin.limit);
    applyMotion(*c, 0, cj->xMotion(), -d, d, lin.bounciness);
    applyMotion(*c, 1, cj->yMotion(), -d, d, lin.bounciness);
    applyMotion(*c, 2, cj->zMotion(), -d, d, lin.bounciness);
    const float lowX = std::clamp(cj->lowAngularXLimit().limit, -180.0f, 180.0f);
    const float highX = std::clamp(cj->highAngularXLimit().limit, -180.0f, 180.0f);
    applyMotion(*c, 3, cj->angularXMotion(), rad(lowX), rad(highX), cj->lowAngularXLimit().bounciness);
    // The middle angle of an XYZ Euler order is only unique within 90 degrees either way, so the
    // limit stays short of that.
    const float y = std::clamp(std::fabs(cj->angularYLimit().limit), 0.0f, 89.0f);
    applyMotion(*c, 4, cj->angularYMotion(), -rad(y), rad(y), cj->angularYLimit().bounciness);
    const float z = std::clamp(std::fabs(cj->angularZLimit().limit), 0.0f, 180.0f);
    applyMotion(*c, 5, cj->angularZMotion(), -rad(z), rad(z), cj->angularZLimit().bounciness);
  } else {
    for (int i = 3; i < 6; ++i) lock(*c, i);
  }
  // Bullet has one threshold per constraint, an impulse, so the lower value wins and is multiplied
  // by the step: 500 at 0.02 s gives 10. An infinite limit leaves Bullet's default, which does not
  // break.
  const float limit = std::min(j->breakForce(), j->breakTorque());
  if (std::isfinite(limit)) c->setBreakingImpulseThreshold(limit * lastDt_);
  world_->addConstraint(c.get(), !j->enableCollision());
  js->constraint = std::move(c);
  js->own = own;
  js->connected = other;
}

void World::checkBreaks() {
  // Gathered first, since listeners and destruction may change joints_ during the walk.
  std::vector<Ref<Joint>> broken;
  for (auto& j : joints_)
    if (j->constraint && !j->constraint->isEnabled()) broken.emplace_back(j->joint);
  for (auto& ref : broken) {
    Joint* joint = ref.get();
    if (!joint) continue;
    const float force = joint->breakForce();
    if (JointState* js = joint->nativeState()) destroyConstraint(js);
    for (Component* comp : joint->gameObject()->allComponents())
      if (auto* l = dynamic_cast<JointBreakListener*>(comp); l && comp->isActiveAndEnabled()) {
        l->onJointBreak(force);
        if (!ref) break;
      }
    if (Joint* still = ref.get()) {
      // Keeps buildJoint from making a new constraint should it meet this joint before it is gone.
      if (JointState* js = still->nativeState()) js->broken = true;
      engine::destroy(still);
    }
  }
}

}  // namespace engine::physics::detail
