/*
 * Runs small scene components in a real runtime: a rag doll switch, a press passed from a child to
 * its ancestor, and a trigger that shows an object. Each test builds its objects, steps whole
 * frames so that input and physics are processed, and then reads the state of the affected
 * components. Changes made between frames, such as a moved transform or a queued tap, count only
 * once a frame has run.
 */
#include "toolkit/behaviours/scene_hooks/scene_hooks.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

using namespace engine;
using namespace engine::physics;

namespace {

constexpr double kFrame = 1.0 / 60;

TEST(RogdollToggle, SwitchesBetweenAnimatedAndRagDollAndBack) {
  Runtime rt;
  auto* body = GameObject::create("body");
  body->setActive(false);  // built whole, then woken
  auto* animator = body->add<Animator>();
  auto* root = body->add<CapsuleCollider>();
  std::vector<Rigidbody*> bones;
  std::vector<Collider*> boneColliders;
  for (const char* name : {"arm", "leg"}) {
    auto* bone = GameObject::create(name, body->transform());
    boneColliders.push_back(bone->add<BoxCollider>());
    bones.push_back(bone->add<Rigidbody>());
  }
  auto* toggle = body->add<Pelmar::RogdollToggle>();
  body->setActive(true);
  // The lists are filled when the object wakes, which is why the bones are added first. Two
  // colliders, not three: the body's own capsule is kept out because it is switched the opposite
  // way to the bones.
  ASSERT_EQ(toggle->_rigs.size(), 2u);
  ASSERT_EQ(toggle->_colliders.size(), 2u);
  EXPECT_EQ(toggle->_colliders[1].get(), boneColliders[1]);

  // Starts with false to check the state after waking, then goes to the rag doll and back.
  for (bool on : {false, true, false}) {
    SCOPED_TRACE(on);
    // Without an argument Toggle() reads the state, with one it sets it. It is set only on a
    // difference, so a body that wakes animated is checked as it woke.
    if (on != toggle->Toggle()) toggle->Toggle(on);
    rt.frame(kFrame);
    EXPECT_EQ(toggle->Toggle(), on);
    EXPECT_EQ(animator->enabled(), !on);
    // The capsule stands for the whole body while it is animated; as a rag doll the bone colliders
    // take over, so the two are never on together.
    EXPECT_EQ(root->enabled(), !on);
    for (size_t i = 0; i < bones.size(); ++i) {
      EXPECT_EQ(bones[i]->isKinematic(), !on);
      EXPECT_EQ(bones[i]->useGravity(), on);
      EXPECT_EQ(boneColliders[i]->enabled(), on);
    }
  }
}

// Counts the calls, so a press delivered twice would fail as clearly as one that is lost.
struct Clicks : Component, Pelmar::IChildMouseDown {
  int clicks = 0;
  void ChildMouseDownEvt() override { ++clicks; }
};

TEST(ChildMouseDown, APressOnAChildReachesTheFirstAncestorThatWantsIt) {
  Runtime rt;
  auto* camObject = GameObject::create("cam");
  // The tag makes this the main camera, the one used to turn a screen position into a pick in the
  // scene.
  camObject->setTag(Camera::kMainTag);
  auto* cam = camObject->add<Camera>();
  auto* chest = GameObject::create("chest");
  auto* clicks = chest->add<Clicks>();
  auto* lid = GameObject::create("lid", chest->transform());
  lid->transform()->setPosition({0, 0, 5});
  lid->add<BoxCollider>();
  lid->add<Pelmar::ChildMouseDown>();
  auto* stray = GameObject::create("stray");  // nobody above it listens
  stray->transform()->setPosition({3, 0, 5});
  stray->add<BoxCollider>();
  stray->add<Pelmar::ChildMouseDown>();
  rt.frame(kFrame);
  for (Vec3 at : {Vec3(0, 0, 5), Vec3(3, 0, 5)}) {
    // The tap is placed by projecting the object's position, so the test does not depend on the
    // screen size.
    const Vec3 screen = cam->worldToScreenPoint(at);
    input::queue({input::Event::Kind::Tap, 0, {screen.x, screen.y}});
    rt.frame(kFrame);
    rt.frame(kFrame);
  }
  // One from the lid; the press on the stray object finds no listener and has no effect.
  EXPECT_EQ(clicks->clicks, 1);
}

// Each case walks a collider into the zone and out again, checking the shown object at both
// points.
TEST(TriggerInnOut, ShowsItsObjectWhileACountedColliderIsInside) {
  struct Case {
    const char* what;
    int layer;
    bool listed;
    bool shownInside;
    bool defaultMask = false;  // a new hook's mask: every layer
  };
  const Case cases[] = {
      {"a collider on the mask shows it", 3, false, true},
      {"a layer off the mask does nothing", 4, false, false},
      {"a listed transform does nothing", 3, true, false},
      {"a new hook counts every layer", 4, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime rt;
    auto* zone = GameObject::create("zone");
    zone->add<BoxCollider>()->setIsTrigger(true);
    auto* fx = GameObject::create("fx");
    fx->setActive(false);
    auto* hook = zone->add<TriggerInnOut>();
    // A mask with only bit 3 set, so layer 3 counts and layer 4 does not.
    if (!c.defaultMask) hook->layerMask = 1u << 3;
    hook->system = fx;
    auto* mover = GameObject::create("mover");
    mover->setLayer(c.layer);
    mover->add<SphereCollider>()->setRadius(0.25f);
    // Kinematic, so the mover goes where its transform is put and does not fall between frames.
    mover->add<Rigidbody>()->setIsKinematic(true);
    if (c.listed) hook->withOut.emplace_back(mover->transform());
    mover->transform()->setPosition({-3, 0, 0});
    // One frame outside first, so that the next move is an entry and not an overlap from the
    // start.
    rt.frame(kFrame);
    mover->transform()->setPosition({0, 0, 0});
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(fx->activeSelf(), c.shownInside);
    // Switched on by hand so the exit can be judged in every case: a counted collider turns it off
    // on leaving, while one that is off the mask or listed leaves it on. Hence the expected state
    // is the opposite of `shownInside`.
    fx->setActive(true);  // a leaver that does not count leaves it as it is
    mover->transform()->setPosition({3, 0, 0});
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(fx->activeSelf(), !c.shownInside);
  }
}

}  // namespace
