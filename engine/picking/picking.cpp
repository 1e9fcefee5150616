/*
 * Turns a pointer press into onMouseDown() calls on the object under the pointer. Listener
 * constructors and the destructor keep a process-wide count, and constructing one also asks the
 * current runtime for the service. At frame begin the service leaves early when the count is zero,
 * no press began, there is no main camera or the ray hits nothing.
 */
#include "engine/picking/picking.h"

#include <atomic>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"

namespace engine::picking {

namespace {

std::atomic<int> g_listeners{0};

// One ray from the main camera in a frame where the pointer goes down, told to the hit
// object's listeners.
class PickingService final : public Service {
 public:
  ServiceOrder order() const override { return {ServicePhase::Physics, 10}; }
  void onFrameBegin() override {
    if (g_listeners.load() == 0 || !input::pointerDown()) return;
    Camera* cam = Camera::main();
    if (!cam) return;
    const auto hit = physics::raycast(cam->screenPointToRay(input::pointerPosition()));
    if (!hit || !hit->collider) return;
    GameObject* o = hit->collider->gameObject();
    for (MouseDownListener* l : o->components<MouseDownListener>()) {
      // MouseDownListener does not derive from Component, so a cross-cast is needed to read the
      // enabled state.
      auto* c = dynamic_cast<Component*>(l);
      if (c && !c->isActiveAndEnabled()) continue;
      l->onMouseDown();
    }
  }
};

void ensureService() {
  if (Runtime::exists()) Runtime::current().service<PickingService>();
}

}  // namespace

MouseDownListener::MouseDownListener() {
  ++g_listeners;
  ensureService();
}
// A copy is destroyed like any other listener, so it must be counted too; assignment creates no
// object and leaves the count alone.
MouseDownListener::MouseDownListener(const MouseDownListener&) {
  ++g_listeners;
  ensureService();
}
MouseDownListener::~MouseDownListener() { --g_listeners; }
int MouseDownListener::count() { return g_listeners.load(); }

}  // namespace engine::picking
