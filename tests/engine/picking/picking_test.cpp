/*
 * Sends a queued pointer press through running frames and checks that the listener on the collider
 * under the pointer hears it once, while a listener on a collider elsewhere hears nothing.
 */
#include "engine/picking/picking.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

using namespace engine;
using namespace engine::physics;
using engine::picking::MouseDownListener;

namespace {

BoxCollider* wall(const char* name, float z) {
  auto* o = GameObject::create(name);
  o->transform()->setPosition({0, 0, z});
  auto* b = o->add<BoxCollider>();
  b->setSize({4, 4, 0.5f});
  return b;
}

struct Presses : Component, MouseDownListener {
  int presses = 0;
  void onMouseDown() override { ++presses; }
};

TEST(PointerClicks, APressOnAColliderReachesItsObjectOnly) {
  Runtime rt;
  auto* camObject = GameObject::create("cam");
  camObject->setTag(Camera::kMainTag);
  auto* cam = camObject->add<Camera>();
  auto* hitBox = wall("hit", 5)->gameObject()->add<Presses>();
  auto* other = GameObject::create("other");
  // Far to the side, so the ray through the wall's centre cannot meet it.
  other->transform()->setPosition({30, 0, 5});
  other->add<BoxCollider>();
  auto* missed = other->add<Presses>();
  rt.frame(1.0 / 60);
  // Projecting the wall's centre gives the pixel to press, whatever the screen size or field of
  // view.
  const Vec3 at = cam->worldToScreenPoint({0, 0, 5});
  input::queue({input::Event::Kind::PointerDown, 0, {at.x, at.y}});
  rt.frame(1.0 / 60);
  rt.frame(1.0 / 60);  // held: no second press
  EXPECT_EQ(hitBox->presses, 1);
  EXPECT_EQ(missed->presses, 0);
}

}  // namespace
