/*
 * Keeps two hand poses at the pointer every frame and swaps which one is visible on press and
 * release. One component converts the pointer to world space through the camera; the other writes
 * screen coordinates straight to its UI rectangles. Both poses move even while hidden, so a swap
 * shows the new one already in place.
 */
#include "toolkit/behaviours/pointer_hands/pointer_hands.h"

#include <cmath>

#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "toolkit/foundation/common/common.h"

namespace {
void show(engine::GameObject* o, bool on) {
  if (o) o->setActive(on);
}
void show(engine::ui::RectTransform* r, bool on) {
  if (r) r->gameObject()->setActive(on);
}
}  // namespace

void RecorderHand::onUpdate() {
  engine::Camera* cam = CommonPelmar::Camera();
  if (cam) {
    const float z = transform()->position().z;
    // The depth for the conversion is measured along world z: a camera at z -10 and this object at
    // z 2 give 12.
    const float d = std::fabs(cam->transform()->position().z - z);
    const engine::Vec2 pointer = engine::input::pointerPosition();
    const engine::Vec3 p = cam->screenToWorldPoint({pointer.x, pointer.y, d});
    const engine::Vec3 at{p.x + offset.x, p.y + offset.y, z + offset.z};
    if (engine::GameObject* n = normal.get()) n->transform()->setPosition(at);
    if (engine::GameObject* c = click.get()) c->transform()->setPosition(at);
  }
  // Outside the camera check, so the poses still swap when there is no camera.
  if (engine::input::pointerDown()) {
    show(normal.get(), false);
    show(click.get(), true);
  } else if (engine::input::pointerUp()) {
    show(normal.get(), true);
    show(click.get(), false);
  }
}

void VideoHandCtr::onStart() {
  show(handsUp.get(), true);
  show(handsDown.get(), false);
}

void VideoHandCtr::onUpdate() {
  const engine::Vec2 pointer = engine::input::pointerPosition();
  // A UI object's world position is a screen point.
  for (engine::ui::RectTransform* r : {handsUp.get(), handsDown.get()})
    if (r) r->transform()->setPosition({pointer.x, pointer.y, r->transform()->position().z});
  if (engine::input::pointerDown()) {
    show(handsUp.get(), false);
    show(handsDown.get(), true);
  } else if (engine::input::pointerUp()) {
    show(handsUp.get(), true);
    show(handsDown.get(), false);
  }
}
