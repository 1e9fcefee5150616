#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

namespace {

GameObject* capsuleBody(const char* name, Vec3 at, bool kinematic = false) {
  auto* o = GameObject::create(name);
  o->transform()->setPosition(at);
  auto* c = o->add<CapsuleCollider>();
  c->setRadius(0.1f);
  c->setHeight(0.8f);
  auto* rb = o->add<Rigidbody>();
  rb->setIsKinematic(kinematic);
  return o;
}

TEST(Joints, KinematicRigDragsAHingedBodyWithinItsLimits) {
  Runtime rt;
  GameObject* rig = capsuleBody("rig", {0, 2, 0}, true);
  GameObject* arm = capsuleBody("arm", {0, 1.5f, 0});
  auto* hinge = arm->add<HingeJoint>();
  hinge->setConnectedBody(rig->component<Rigidbody>());
  hinge->setAnchor({0, 0.5f, 0});
  hinge->setAxis({0, 0, 1});
  JointLimits limits = hinge->limits();
  limits.bounciness = 0.3f;
  hinge->setLimits(limits);
  limits = hinge->limits();
  limits.min = -20;
  limits.max = 20;
  hinge->setLimits(limits);
  hinge->setUseLimits(true);
  EXPECT_FLOAT_EQ(hinge->limits().bounciness, 0.3f);  // kept when only the range changed

  float widest = 0;
  for (int f = 0; f < 200; ++f) {
    // Sweep the rig sideways and back: the arm swings behind it. One step per frame, so the
    // rig is never ahead of the simulation when the pivot is measured.
    const float x = 1.5f * std::sin(float(f) / 25.0f);
    rig->transform()->setPosition({x, 2, 0});
    rt.frame(0.02);
    widest = std::max(widest, std::fabs(hinge->angle()));
    const Vec3 pivot = arm->transform()->transformPoint({0, 0.5f, 0});
    // The solver lags by at most about one step of rig travel (up to 0.07 m here).
    ASSERT_NEAR(glm::length(pivot - rig->transform()->position()), 0, 0.1f) << f;
  }
  EXPECT_TRUE(hinge->isBuilt());
  EXPECT_GT(widest, 10.0f);         // the swing reached the limit region
  EXPECT_LT(widest, 20.0f + 3.0f);  // and the limit held
}

TEST(Joints, HingeAngleFollowsTheRightHandedTurnAboutItsAxis) {
  Runtime rt;
  setGravity(Vec3(0));
  GameObject* base = capsuleBody("base", {0, 0, 0}, true);
  GameObject* door = capsuleBody("door", {1, 0, 0});
  auto* hinge = door->add<HingeJoint>();
  hinge->setConnectedBody(base->component<Rigidbody>());
  hinge->setAxis({0, 1, 0});
  rt.frame(1.0 / 60);
  door->component<Rigidbody>()->setAngularVelocity({0, 1, 0});  // +1 rad/s about +y
  for (int i = 0; i < 15; ++i) rt.frame(1.0 / 60);
  EXPECT_NEAR(hinge->angle(), 15.0f, 1.5f);
}

// Limit rows are left out while a joint is far inside its range; a joint flung at its limit
// from the middle of the range must still be stopped there, at any speed.
TEST(Joints, ConfigurableLimitsHoldWhenFlungFromTheMiddleOfTheRange) {
  for (float spin : {2.0f, 10.0f, 40.0f}) {  // rad/s about the joint's x axis
    Runtime rt;
    setGravity(Vec3(0));
    GameObject* base = capsuleBody("base", {0, 0, 0}, true);
    GameObject* arm = capsuleBody("arm", {0, -0.5f, 0});
    auto* j = arm->add<ConfigurableJoint>();
    j->setConnectedBody(base->component<Rigidbody>());
    j->setAnchor({0, 0.5f, 0});
    j->setXMotion(JointMotion::Locked);
    j->setYMotion(JointMotion::Locked);
    j->setZMotion(JointMotion::Locked);
    j->setAngularXMotion(JointMotion::Limited);
    j->setAngularYMotion(JointMotion::Locked);
    j->setAngularZMotion(JointMotion::Locked);
    j->setLowAngularXLimit({-30});
    j->setHighAngularXLimit({30});
    rt.frame(0.02);
    // A swing about the pivot: the centre, half a metre below it, moves with the turn.
    arm->component<Rigidbody>()->setAngularVelocity({spin, 0, 0});
    arm->component<Rigidbody>()->setVelocity({0, 0, -0.5f * spin});
    float widest = 0;
    for (int f = 0; f < 50; ++f) {
      rt.frame(0.02);
      const Vec3 down = arm->transform()->rotation() * Vec3(0, -1, 0);
      widest = std::max(widest, std::fabs(std::atan2(down.z, -down.y)) * kRad2Deg);
    }
    EXPECT_GT(widest, 25.0f) << spin;  // it reached the limit
    EXPECT_LT(widest, 31.5f) << spin;  // and stopped there
  }
}

TEST(Joints, DestroyingABodyRemovesItsJointsFirst) {
  Runtime rt;
  GameObject* a = capsuleBody("a", {0, 3, 0}, true);
  GameObject* b = capsuleBody("b", {0, 2.2f, 0});
  GameObject* c = capsuleBody("c", {0, 1.4f, 0});
  auto* jb = b->add<HingeJoint>();
  jb->setConnectedBody(a->component<Rigidbody>());
  jb->setAnchor({0, 0.4f, 0});
  auto* jc = c->add<ConfigurableJoint>();
  jc->setConnectedBody(b->component<Rigidbody>());
  jc->setAnchor({0, 0.4f, 0});
  jc->setXMotion(JointMotion::Locked);
  jc->setYMotion(JointMotion::Locked);
  jc->setZMotion(JointMotion::Locked);
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 2);

  // b carries one joint and is the partner of the other.
  destroy(b);
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 0);
  EXPECT_FALSE(jc->isBuilt());
  // c's partner is gone: it falls freely instead of being pinned to the world.
  const float y = c->transform()->position().y;
  for (int i = 0; i < 30; ++i) rt.frame(1.0 / 60);
  EXPECT_LT(c->transform()->position().y, y - 0.5f);

  // A fresh partner brings the joint back.
  GameObject* d = capsuleBody("d", c->transform()->position() + Vec3(0, 0.8f, 0), true);
  jc->setConnectedBody(d->component<Rigidbody>());
  rt.frame(1.0 / 60);
  EXPECT_TRUE(jc->isBuilt());
  destroyImmediate(c);  // the joint's own body and the joint go together
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 0);
}

TEST(Joints, JointsLeaveWithADeactivatedBodyAndComeBack) {
  Runtime rt;
  GameObject* a = capsuleBody("a", {0, 3, 0}, true);
  GameObject* b = capsuleBody("b", {0, 2.2f, 0});
  b->add<FixedJoint>()->setConnectedBody(a->component<Rigidbody>());
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 1);
  a->setActive(false);
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 0);
  a->setActive(true);
  b->transform()->setPosition({0, 2.2f, 0});
  rt.frame(1.0 / 60);
  EXPECT_EQ(stats().joints, 1);
  for (int i = 0; i < 60; ++i) rt.frame(1.0 / 60);
  EXPECT_NEAR(b->transform()->position().y, 2.2f, 0.05f);
}

TEST(Joints, ReplacingHingesLeavesExactlyOne) {
  Runtime rt;
  GameObject* hand = capsuleBody("hand", {0, 1, 0});
  GameObject* effector = capsuleBody("effector", {0, 1.2f, 0}, true);
  for (int run = 0; run < 2; ++run) {
    int removed = 0;
    for (auto* h : hand->components<HingeJoint>()) {
      destroyImmediate(h);
      ++removed;
    }
    EXPECT_EQ(removed, run);
    auto* h = hand->add<HingeJoint>();
    h->setConnectedBody(effector->component<Rigidbody>());
    h->setAnchor({0, 0.1f, 0});
    h->setAutoConfigureConnectedAnchor(false);
    h->setConnectedAnchor({0, 0, 0});
    rt.frame(1.0 / 60);
  }
  EXPECT_EQ(hand->components<HingeJoint>().size(), 1u);
  EXPECT_EQ(stats().joints, 1);
  for (int i = 0; i < 120; ++i) rt.frame(1.0 / 60);
  // Without automatic configuration the anchor is pulled onto the effector's origin.
  const Vec3 anchor = hand->transform()->transformPoint({0, 0.1f, 0});
  EXPECT_NEAR(glm::length(anchor - effector->transform()->position()), 0, 0.05f);
}

// Counts breaks told to its object.
struct BreakCounter : Component, JointBreakListener {
  int breaks = 0;
  void onJointBreak(float) override { ++breaks; }
};

TEST(Joints, AJointPulledBeyondItsBreakForceBreaksOnce) {
  Runtime rt;
  GameObject* a = capsuleBody("a", {0, 3, 0}, true);
  GameObject* b = capsuleBody("b", {0, 2.2f, 0});
  b->component<Rigidbody>()->setMass(10);
  auto* counter = b->add<BreakCounter>();
  auto* j = b->add<FixedJoint>();
  j->setConnectedBody(a->component<Rigidbody>());
  j->setBreakForce(50);  // less than the weight of 98 N
  for (int i = 0; i < 30; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(counter->breaks, 1);
  EXPECT_TRUE(b->components<FixedJoint>().empty());
  EXPECT_LT(b->transform()->position().y, 2.0f);
}

}  // namespace
