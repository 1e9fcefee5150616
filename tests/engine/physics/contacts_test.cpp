/*
 * Checks which contact events physics reports, to whom and in what order, and how a character
 * controller moves against solid shapes. Objects carry a Journal that writes the calls it gets
 * into a list owned by the test. Several journals can share one list, so it also shows the order
 * between objects. Events arise while Runtime::frame() runs, so the lists must be attached before
 * the first frame. The controller test instead acts through move() and reads its flags and hits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/physics/physics.h"

using namespace engine;
using namespace engine::physics;

namespace {

// Writes every contact call on its object as "object.event:other".
struct Journal : Component, TriggerListener, CollisionListener {
  // Must be set before any event arrives, as note() uses it unchecked; enters may stay null. The
  // test owns both lists, and they have to outlive the frames that are run.
  std::vector<std::string>* lines = nullptr;
  std::vector<Collision>* enters = nullptr;
  void note(const char* what, Collider* other) {
    std::string s = gameObject()->name() + "." + what + ":" + other->gameObject()->name();
    // A stay is written once; enters and exits every time.
    const bool stay = std::string(what).find("Stay") != std::string::npos;
    // A stay repeats for as long as the overlap lasts, and the number of repeats depends on
    // timing. Writing it once lets a test compare the whole list. A repeated enter or exit would
    // be an error, so those are kept.
    if (!stay || std::find(lines->begin(), lines->end(), s) == lines->end()) lines->push_back(s);
  }
  void onTriggerEnter(Collider* o) override { note("triggerEnter", o); }
  void onTriggerStay(Collider* o) override { note("triggerStay", o); }
  void onTriggerExit(Collider* o) override { note("triggerExit", o); }
  void onCollisionEnter(const Collision& c) override {
    note("collisionEnter", c.collider);
    // Stores a copy, because the test reads the collision after the frames have run.
    if (enters) enters->push_back(c);
  }
  void onCollisionExit(const Collision& c) override { note("collisionExit", c.collider); }
};

TEST(Contacts, BodyPassingThroughATriggerEntersOnceThenExits) {
  Runtime rt;
  std::vector<std::string> lines;
  auto* zone = GameObject::create("zone");
  zone->add<BoxCollider>()->setIsTrigger(true);
  zone->add<Journal>()->lines = &lines;
  auto* mover = GameObject::create("mover");
  mover->transform()->setPosition({-3, 0, 0});
  mover->add<SphereCollider>()->setRadius(0.25f);
  auto* rb = mover->add<Rigidbody>();
  // Without gravity the mover stays on the x axis: 2.5 seconds at 3 m/s take it from -3 to about
  // 4.5, right through the zone.
  rb->setUseGravity(false);
  rb->setVelocity({3, 0, 0});
  mover->add<Journal>()->lines = &lines;
  for (int i = 0; i < 150; ++i) rt.frame(1.0 / 60);

  const std::vector<std::string> expected = {
      "zone.triggerEnter:mover", "mover.triggerEnter:zone", "zone.triggerStay:mover",
      "mover.triggerStay:zone",  "zone.triggerExit:mover",  "mover.triggerExit:zone",
  };
  // Compares the full list, so a second enter, a missing exit or a changed order fails.
  EXPECT_EQ(lines, expected);
  EXPECT_GT(mover->transform()->position().x, 3.0f);  // a trigger does not stop anything
}

TEST(Contacts, ATriggerOnAChildOfABodyTellsTheBodysObject) {
  Runtime rt;
  std::vector<std::string> lines;
  auto* zone = GameObject::create("zone");
  zone->add<BoxCollider>();  // static, solid
  auto* body = GameObject::create("body");
  body->transform()->setPosition({0, 3, 0});
  body->add<Rigidbody>()->setIsKinematic(true);
  // The journal sits on the body while the trigger sits on its child. The event has to go to the
  // object with the Rigidbody, so the line starts with "body" and not "sensor".
  body->add<Journal>()->lines = &lines;
  auto* sensor = GameObject::create("sensor", body->transform());
  sensor->add<SphereCollider>()->setIsTrigger(true);
  for (int f = 0; f < 40; ++f) {
    // Lowers the body by 0.1 a frame, from 3 to -0.9, so the sensor is carried into the zone.
    body->transform()->setPosition({0, 3 - 0.1f * float(f), 0});
    rt.frame(1.0 / 60);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "body.triggerEnter:zone");
}

TEST(Contacts, CollisionReportsPointsNormalsAndImpactSpeed) {
  Runtime rt;
  std::vector<std::string> lines;
  std::vector<Collision> enters;
  auto* g = GameObject::create("ground");
  g->setLayer(3);
  g->transform()->setPosition({0, -0.5f, 0});
  g->add<BoxCollider>()->setSize({10, 1, 10});
  auto* gj = g->add<Journal>();
  gj->lines = &lines;
  gj->enters = &enters;
  auto* b = GameObject::create("ball");
  // The ball's underside starts 1 m above the ground's top at y = 0. A fall of 1 m ends at about
  // 4.4 m/s, which is why the speed checks below use 4.
  b->transform()->setPosition({0, 1.5f, 0});
  b->add<SphereCollider>()->setRadius(0.5f);
  b->add<Rigidbody>();
  auto* bj = b->add<Journal>();
  bj->lines = &lines;
  bj->enters = &enters;
  for (int i = 0; i < 60; ++i) rt.frame(1.0 / 60);

  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ground.collisionEnter:ball");
  EXPECT_EQ(lines[1], "ball.collisionEnter:ground");
  // One enter for each side: a ball that bounced off and landed again would add more.
  ASSERT_EQ(enters.size(), 2u);
  const Collision& forGround = enters[0];
  const Collision& forBall = enters[1];
  EXPECT_EQ(forGround.gameObject(), b);
  EXPECT_EQ(forGround.rigidbody, b->component<Rigidbody>());
  // The ground has no Rigidbody, so the ball is told of a collider without a body.
  EXPECT_EQ(forBall.rigidbody, nullptr);
  EXPECT_EQ(forBall.collider->gameObject()->layer(), 3);
  ASSERT_FALSE(forBall.contacts.empty());
  EXPECT_NEAR(forBall.contacts[0].normal.y, 1, 1e-3);  // pushes the ball up
  // Each side gets the normal and the relative velocity from its own point of view, so the signs
  // are opposite for ground and ball.
  EXPECT_NEAR(forGround.contacts[0].normal.y, -1, 1e-3);
  EXPECT_NEAR(forBall.contacts[0].point.y, 0, 0.05f);
  EXPECT_GT(forBall.relativeVelocity.y, 4.0f);  // ground rises towards the falling ball
  EXPECT_LT(forGround.relativeVelocity.y, -4.0f);

  b->transform()->setPosition({0, 5, 0});  // teleport away: the contact ends
  rt.frame(1.0 / 60);
  rt.frame(1.0 / 60);
  EXPECT_EQ(lines[lines.size() - 2], "ground.collisionExit:ball");
  EXPECT_EQ(lines.back(), "ball.collisionExit:ground");
}

TEST(Contacts, ADeactivatedVisitorEndsItsOverlapWithAnExit) {
  Runtime rt;
  std::vector<std::string> lines;
  auto* zone = GameObject::create("zone");
  zone->add<BoxCollider>()->setIsTrigger(true);
  zone->add<Journal>()->lines = &lines;
  auto* visitor = GameObject::create("visitor");
  visitor->add<SphereCollider>()->setRadius(0.2f);
  // A kinematic body is not moved by gravity, so the visitor stays in the zone until it is
  // switched off.
  visitor->add<Rigidbody>()->setIsKinematic(true);
  rt.frame(1.0 / 60);
  rt.frame(1.0 / 60);
  visitor->setActive(false);
  rt.frame(1.0 / 60);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "zone.triggerEnter:visitor");
  EXPECT_EQ(lines.back(), "zone.triggerExit:visitor");
  // A destroyed visitor is simply gone: nothing is called with a dead collider.
  visitor->setActive(true);
  for (int i = 0; i < 3; ++i) rt.frame(1.0 / 60);
  destroyImmediate(visitor);
  for (int i = 0; i < 3; ++i) rt.frame(1.0 / 60);
  // The two enters come from the start and from the reactivation. The one exit comes from the
  // deactivation; destroying the visitor adds none.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "zone.triggerEnter:visitor"), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "zone.triggerExit:visitor"), 1);
}

// Records controller hits.
struct HitLog : Component, ControllerHitListener {
  std::vector<std::string> names;
  void onControllerColliderHit(const ControllerColliderHit& h) override { names.push_back(h.gameObject()->name()); }
};

TEST(Controller, WalksUpStepsAndSlopesButNotThroughWalls) {
  Runtime rt;
  auto* floor = GameObject::create("floor");
  floor->transform()->setPosition({0, -0.5f, 0});
  floor->add<BoxCollider>()->setSize({40, 1, 40});
  auto* step = GameObject::create("step");
  // The step's top is at 0.2 and it reaches from x = 1.5 to 2.5.
  step->transform()->setPosition({2, 0.1f, 0});
  step->add<BoxCollider>()->setSize({1, 0.2f, 4});
  auto* wall = GameObject::create("wall");
  wall->transform()->setPosition({0, 1, 5});
  wall->add<BoxCollider>()->setSize({4, 2, 1});

  auto* who = GameObject::create("who");
  // The controller comes to rest with its centre 1.08 above the surface it stands on, so it starts
  // 0.01 clear of the floor.
  who->transform()->setPosition({0, 0.01f + 1.0f + 0.08f, 0});
  auto* cc = who->add<CharacterController>();
  auto* log = who->add<HitLog>();
  rt.frame(1.0 / 60);
  // The move down is longer than the gap, so it has to end on the floor and report the controller
  // as grounded.
  cc->move({0, -0.2f, 0});
  EXPECT_TRUE(cc->isGrounded());

  // Onto the 0.2 high step.
  for (int i = 0; i < 20; ++i) {
    // Twenty moves of 0.1 end at x = 2, the middle of the step. The small downward part presses
    // the controller to the ground, which keeps it grounded as it walks.
    cc->move({0.1f, -0.05f, 0});
    rt.frame(1.0 / 60);
  }
  EXPECT_NEAR(who->transform()->position().x, 2.0f, 0.05f);
  EXPECT_NEAR(who->transform()->position().y, 1.0f + 0.2f + 0.08f, 0.05f);
  EXPECT_TRUE(cc->isGrounded());

  // Into the wall: stops before it and reports the sides.
  who->transform()->setPosition({0, 1.1f, 0});
  uint32_t flags = 0;
  // Sixty moves of 0.2 would cover 12 m, far beyond the wall. flags keeps the result of the last
  // call, made when the controller is already against the wall.
  for (int i = 0; i < 60; ++i) flags = cc->move({0, 0, 0.2f});
  EXPECT_TRUE(flags & kCollidedSides);
  EXPECT_LT(who->transform()->position().z, 4.5f - 0.5f + 1e-3f);
  // The wall's near face is at z = 4.5 and the centre has to stop about 0.5 before it, with up to
  // 0.15 more allowed as a gap.
  EXPECT_GT(who->transform()->position().z, 4.5f - 0.5f - 0.15f);
  // Looks at the last hit, as earlier moves may have recorded the floor or the step.
  EXPECT_EQ(log->names.back(), "wall");
}

}  // namespace
