#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

namespace {

GameObject* ground(int layer = 0) {
  auto* g = GameObject::create("ground");
  g->setLayer(layer);
  // Half of the slab's height of 1 lies above its centre, so the surface is at y = 0 and a ball of
  // radius 0.5 rests with its centre at 0.5.
  g->transform()->setPosition({0, -0.5f, 0});
  g->add<BoxCollider>()->setSize({50, 1, 50});
  return g;
}

GameObject* ball(Vec3 at, int layer = 0) {
  auto* b = GameObject::create("ball");
  b->setLayer(layer);
  b->transform()->setPosition(at);
  b->add<SphereCollider>()->setRadius(0.5f);
  b->add<Rigidbody>();
  return b;
}

void runSeconds(Runtime& rt, double seconds, double frame = 1.0 / 60) {
  // Adding up 1/60 rounds, so the sum can end a hair below the target. The small margin prevents
  // an extra frame: 0.25 s gives 15 frames, not 16.
  for (double t = 0; t < seconds - 1e-9; t += frame) rt.frame(frame);
}

TEST(Simulation, DynamicBodyFallsAndRestsOnStaticGround) {
  Runtime rt;
  ground();
  GameObject* b = ball({0, 3, 0});
  runSeconds(rt, 0.25);
  const float y = b->transform()->position().y;
  EXPECT_LT(y, 3.0f);
  EXPECT_NEAR(y, 3.0f - 0.5f * 9.81f * 0.25f * 0.25f, 0.05f);  // free fall so far
  // The fall to the ground takes about 0.7 s, which leaves over two seconds for the ball to
  // settle.
  runSeconds(rt, 3);
  EXPECT_NEAR(b->transform()->position().y, 0.5f, 0.03f);
  EXPECT_NEAR(b->component<Rigidbody>()->velocity().y, 0, 0.05f);
}

// Thrown ball position after one second of game time, for a time scale and fixed step.
Vec3 throwFor(float timeScale, float fixedStep) {
  Runtime rt;
  Time::setTimeScale(timeScale);
  Time::setFixedDeltaTime(fixedStep);
  GameObject* b = ball({0, 10, 0});
  b->component<Rigidbody>()->setVelocity({3, 4, 0});
  b->component<Rigidbody>()->setDrag(0.1f);
  // Frames advance real time, so the run is stretched to cover one second of game time: at scale
  // 0.2 it lasts 5 s, with 250 steps of 0.004 in place of 50 steps of 0.02.
  runSeconds(rt, 1.0 / timeScale);
  return b->transform()->position();
}

TEST(Simulation, SlowMotionStepsGiveTheSameTrajectoryPerSimulatedSecond) {
  const Vec3 normal = throwFor(1.0f, 0.02f);
  const Vec3 slow = throwFor(0.2f, 0.004f);
  // With drag 0.1 the speed decays as 3 * exp(-0.1 t), which covers 30 * (1 - exp(-0.1)), about
  // 2.85, in one second.
  EXPECT_NEAR(normal.x, 2.85f, 0.1f);
  EXPECT_NEAR(slow.x, normal.x, 0.02f);
  // Each step's integration error under gravity is about g * dt / 2 per second: 0.1 m at 0.02 s.
  EXPECT_NEAR(slow.y, normal.y, 0.1f);
}

// A small pile with contacts, a joint and a kinematic pusher.
std::vector<Vec3> pileAfter(int frames) {
  Runtime rt;
  ground();
  std::vector<GameObject*> bodies;
  for (int i = 0; i < 5; ++i) {
    auto* b = GameObject::create("box");
    // Boxes start 1.1 apart, slightly turned and shifted sideways in turn, so the pile has to
    // tumble into contact instead of standing in neat balance.
    b->transform()->setPosition({0.3f * float(i % 2), 0.6f + 1.1f * float(i), 0});
    b->transform()->setEulerAngles({0, 15.0f * float(i), 5});
    b->add<BoxCollider>();
    b->add<Rigidbody>()->setMass(1 + float(i));
    bodies.push_back(b);
  }
  auto* pusher = GameObject::create("pusher");
  pusher->transform()->setPosition({-3, 0.5f, 0});
  pusher->add<BoxCollider>();
  pusher->add<Rigidbody>()->setIsKinematic(true);
  bodies[4]->add<HingeJoint>()->setConnectedBody(bodies[3]->component<Rigidbody>());
  std::vector<Vec3> out;
  for (int f = 0; f < frames; ++f) {
    // The pusher is moved through its transform before each frame. Over 240 frames it goes from x
    // = -3 to about 4.2, right through where the pile stands.
    pusher->transform()->setPosition({-3 + 0.03f * float(f), 0.5f, 0});
    rt.frame(1.0 / 60);
  }
  for (auto* b : bodies) {
    out.push_back(b->transform()->position());
    out.push_back(b->transform()->eulerAngles());
  }
  return out;
}

TEST(Simulation, IdenticalRunsGiveIdenticalPoses) {
  const auto a = pileAfter(240);
  const auto b = pileAfter(240);
  ASSERT_EQ(a.size(), b.size());
  // Compared exactly, without a tolerance, because any difference in the order of bodies or
  // contacts would first show in the last bits. Each run builds its own Runtime, so state left
  // over from the first would show up too.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
}

TEST(Simulation, LayerMatrixLetsBodiesPassThroughTheGround) {
  Runtime rt;
  ground(9);
  GameObject* ghost = ball({0, 2, 0}, 10);
  GameObject* solid = ball({3, 2, 0}, 11);
  setLayerCollision(9, 10, false);
  // Asked with the layers swapped, as the matrix must be symmetric.
  EXPECT_FALSE(layersCollide(10, 9));
  EXPECT_TRUE(layersCollide(9, 11));
  runSeconds(rt, 1.5);
  EXPECT_LT(ghost->transform()->position().y, -2.0f);
  EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.05f);
  // Turning the pair back on makes the ground solid again for what is above it.
  setLayerCollision(10, 9, true);
  ghost->transform()->setPosition({0, 2, 0});
  // After 1.5 s of falling the ball moves down at nearly 15 units a second. Without this reset it
  // would slam into the ground instead of dropping from rest.
  ghost->component<Rigidbody>()->setVelocity(Vec3(0));
  runSeconds(rt, 1.5);
  EXPECT_NEAR(ghost->transform()->position().y, 0.5f, 0.05f);
}

TEST(Simulation, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
  Runtime rt;
  ground();
  auto* wall = GameObject::create("wall");
  wall->transform()->setPosition({-2, 1, 0});
  wall->add<BoxCollider>()->setSize({0.5f, 2, 2});
  auto* rb = wall->add<Rigidbody>();
  rb->setIsKinematic(true);
  GameObject* b = ball({0, 0.5f, 0});
  for (int f = 0; f < 90; ++f) {
    wall->transform()->setPosition({-2 + 0.04f * float(f), 1, 0});
    rt.frame(1.0 / 60);
  }
  // The last position set was for f = 89. The simulation must leave a kinematic body's transform
  // exactly where the caller put it.
  EXPECT_FLOAT_EQ(wall->transform()->position().x, -2 + 0.04f * 89);
  // Wall half-thickness 0.25 plus ball radius 0.5 puts touching centres 0.75 apart; 0.7 allows a
  // little overlap in the contact.
  EXPECT_GT(b->transform()->position().x, wall->transform()->position().x + 0.7f);
}

TEST(Simulation, ConstraintsFreezeAxesAndRestoreReleasesThem) {
  Runtime rt;
  GameObject* b = ball({0, 5, 0});
  auto* rb = b->component<Rigidbody>();
  rb->setConstraints(kFreezePositionY | kFreezeRotation);
  rb->setVelocity({1, 0, 0});
  runSeconds(rt, 0.5);
  EXPECT_NEAR(b->transform()->position().y, 5, 1e-4);
  EXPECT_NEAR(b->transform()->position().x, 0.5f, 0.02f);
  rb->setConstraints(kConstraintsNone);
  runSeconds(rt, 0.5);
  // Half a second of free fall drops the ball by about 1.2, so 4.5 is passed easily once the axis
  // is released.
  EXPECT_LT(b->transform()->position().y, 4.5f);
}

TEST(Simulation, DeactivatedBodyLeavesAndRejoinsWithItsVelocity) {
  Runtime rt;
  GameObject* b = ball({0, 5, 0});
  b->component<Rigidbody>()->setUseGravity(false);
  b->component<Rigidbody>()->setVelocity({2, 0, 0});
  runSeconds(rt, 0.5);
  b->setActive(false);
  const float x = b->transform()->position().x;
  runSeconds(rt, 0.5);
  EXPECT_FLOAT_EQ(b->transform()->position().x, x);
  EXPECT_EQ(stats().bodies, 0);
  b->setActive(true);
  runSeconds(rt, 0.5);
  // Velocity isn't set again after reactivation, so moving on by 2 * 0.5 = 1 unit shows that the
  // body kept it while it was out.
  EXPECT_NEAR(b->transform()->position().x, x + 1.0f, 0.05f);
}

TEST(Simulation, ChildCollidersFormTheBodysShape) {
  Runtime rt;
  ground();
  auto* body = GameObject::create("body");
  body->transform()->setPosition({0, 3, 0});
  body->add<Rigidbody>();
  // The body's own object has no collider; the only shape comes from this child.
  auto* foot = GameObject::create("foot", body->transform());
  foot->transform()->setLocalPosition({0, -1, 0});
  foot->add<SphereCollider>()->setRadius(0.25f);
  runSeconds(rt, 3);
  // Rests on the child's sphere: body origin one unit above its bottom centre.
  EXPECT_NEAR(body->transform()->position().y, 1.25f, 0.05f);
  auto hit = raycast({0, 5, 0}, vec3::down, 10);
  ASSERT_TRUE(hit);
  // The hit names the child that owns the collider, but the rigidbody of the parent it belongs to.
  EXPECT_EQ(hit->collider->gameObject(), foot);
  EXPECT_EQ(hit->rigidbody, body->component<Rigidbody>());
}

// A body with one centred collider uses that shape directly; taking the collider away and
// back must swap the body's shape safely (it is freed with the collider).
TEST(Simulation, ABodysOnlyColliderCanLeaveAndComeBack) {
  Runtime rt;
  ground();
  GameObject* b = ball({0, 0.5f, 0});
  auto* sphere = b->component<SphereCollider>();
  runSeconds(rt, 0.5);
  sphere->setEnabled(false);
  // One frame without a shape lets the ball sink only a few millimetres, little enough for the
  // returning collider to come to rest on top again.
  rt.frame(1.0 / 60);
  sphere->setEnabled(true);
  runSeconds(rt, 0.5);
  EXPECT_NEAR(b->transform()->position().y, 0.5f, 0.05f);  // back on the ground
  destroyImmediate(sphere);
  runSeconds(rt, 0.5);
  EXPECT_LT(b->transform()->position().y, 0.0f);  // nothing left to stand on
  auto hit = raycast({0, 5, 0}, vec3::down, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject()->name(), "ground");
}

TEST(Simulation, ForcesImpulsesAndSleep) {
  Runtime rt;
  Time::setFixedDeltaTime(0.02f);
  GameObject* b = ball({0, 0, 0});
  auto* rb = b->component<Rigidbody>();
  rb->setUseGravity(false);
  rb->setMass(2);
  struct Case {
    ForceMode mode;
    float expectedSpeed;  // after one step with a vector of 10 on x
  };
  const Case cases[] = {{ForceMode::Force, 0.1f},
                        {ForceMode::Acceleration, 0.2f},
                        {ForceMode::Impulse, 5.0f},
                        {ForceMode::VelocityChange, 10.0f}};
  for (const Case& c : cases) {
    rb->setVelocity(Vec3(0));
    rb->addForce({10, 0, 0}, c.mode);
    // A frame as long as the fixed step gives one step per case. With mass 2, Force yields 10 / 2
    // * 0.02 = 0.1, Acceleration 10 * 0.02 = 0.2, Impulse 10 / 2 = 5, and VelocityChange the full
    // 10.
    rt.frame(0.02);
    EXPECT_NEAR(rb->velocity().x, c.expectedSpeed, 1e-3) << int(c.mode);
  }
  // The last case left the body moving at 10, so sleep must take effect at once and not wait for
  // it to slow down.
  rb->sleep();
  EXPECT_TRUE(rb->isSleeping());
  rb->wakeUp();
  EXPECT_FALSE(rb->isSleeping());
}

}  // namespace

// The world's state hash reads what the simulation holds beyond the transforms: two balls posed
// alike but moving differently hash differently, and so do random streams that drew differently.
TEST(Simulation, TheStateHashReadsBodiesMotionAndTheRandomStream) {
  auto hashOf = [](Vec3 velocity, int draws) {
    Runtime rt;
    Random::setSeed(5);
    for (int i = 0; i < draws; ++i) Random::value();
    ground();
    ball({0, 3, 0})->component<Rigidbody>()->setVelocity(velocity);  // no step: the same pose
    StateHash hash;
    hashWorld(hash);
    return hash.value();
  };
  const uint64_t plain = hashOf({1, 0, 0}, 0);
  EXPECT_EQ(hashOf({1, 0, 0}, 0), plain);
  EXPECT_NE(hashOf({1, 0, 1e-3f}, 0), plain);
  EXPECT_NE(hashOf({1, 0, 0}, 1), plain);
}
