// Pointer presses on colliders: one ray from the main camera in a frame where the pointer goes
// down, told to the hit object's MouseDownListener components.
#include <atomic>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/physics/bullet/world.h"
#include "engine/render/camera.h"

namespace engine::physics {

namespace {
std::atomic<int> g_listeners{0};
}

MouseDownListener::MouseDownListener() { ++g_listeners; }
MouseDownListener::MouseDownListener(const MouseDownListener&) { ++g_listeners; }
MouseDownListener::~MouseDownListener() { --g_listeners; }
int MouseDownListener::count() { return g_listeners.load(); }

namespace detail {

void World::onFrameBegin() {
  if (g_listeners.load() == 0 || !Input::pointerDown()) return;
  Camera* cam = Camera::main();
  if (!cam) return;
  const auto hit = physics::raycast(cam->screenPointToRay(Input::pointerPosition()));
  if (!hit || !hit->collider) return;
  GameObject* o = hit->collider->gameObject();
  for (MouseDownListener* l : o->components<MouseDownListener>()) {
    auto* c = dynamic_cast<Component*>(l);
    if (c && !c->isActiveAndEnabled()) continue;
    l->onMouseDown();
  }
}

}  // namespace detail
}  // namespace engine::physics
