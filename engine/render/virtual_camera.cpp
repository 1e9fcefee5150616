/*
 * Enabled rigs register with a service of the current runtime, and its render hook picks one,
 * steps that rig's own transform and copies the resulting pose and lens to the main camera. The
 * service also remembers which rig was live last, and a change of live rig is what makes a step
 * jump instead of ease. The choice is made afresh on each call, so priorities and targets can
 * change without telling the service.
 */
#include "engine/render/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/elementary.h"
#include "engine/render/camera.h"

namespace engine {

namespace {
// The fraction of the gap closed in `dt` seconds with damping `d`.
float closeFraction(float d, float dt) {
  if (d <= 0) return 1;
  // With d = 0.5 and dt = 0.5 this is 1 - e^-1, about 0.63. A negative dt counts as 0 and closes
  // nothing.
  return 1 - math::exp(-std::max(dt, 0.0f) / d);
}
}  // namespace

void VirtualCamera::step(float deltaTime, bool cut) {
  Transform* self = transform();
  if (Transform* f = follow.get()) {
    const Vec3 goal = f->position() + followOffset;
    const float k = cut ? 1 : closeFraction(positionDamping, deltaTime);
    self->setPosition(self->position() + (goal - self->position()) * k);
  }
  // Aiming follows the move because the direction is measured from the position just set.
  if (Transform* l = lookAt.get()) {
    const Vec3 to = l->position() - self->position();
    // Within about 0.00001 units of the target there is no usable direction, so the rotation
    // stays.
    if (glm::dot(to, to) > 1e-10f) {
      const Quat goal = lookRotation(to);
      const float k = cut ? 1 : closeFraction(rotationDamping, deltaTime);
      self->setRotation(slerp(self->rotation(), goal, k));
    }
  }
}

VirtualCamera* VirtualCamera::active() {
  auto* s = Runtime::current().findService<VirtualCameraService>();
  return s ? s->active() : nullptr;
}

void VirtualCamera::onEnable() { Runtime::current().service<VirtualCameraService>().add(this); }
void VirtualCamera::onDisable() {
  if (auto* s = Runtime::current().findService<VirtualCameraService>()) s->remove(this);
}

void VirtualCameraService::add(VirtualCamera* rig) {
  // Each enable takes a higher number, so a rig enabled again wins ties over its equals.
  rig->enabledOrder_ = ++enabledCount_;
  rigs_.emplace_back(rig);
}

void VirtualCameraService::remove(VirtualCamera* rig) {
  std::erase_if(rigs_, [rig](const Ref<VirtualCamera>& r) { return r.empty() || r.get() == rig; });
}

VirtualCamera* VirtualCameraService::active() const {
  VirtualCamera* best = nullptr;
  for (const auto& r : rigs_) {
    VirtualCamera* v = r.get();
    if (!v || !v->isActiveAndEnabled()) continue;
    if (!best || v->priority > best->priority ||
        (v->priority == best->priority && v->enabledOrder_ > best->enabledOrder_))
      best = v;
  }
  return best;
}

void VirtualCameraService::onRender() {
  VirtualCamera* rig = active();
  if (!rig) {
    // Forgetting the rig makes the next active one cut, even if it is the same rig.
    live_ = nullptr;
    return;
  }
  const bool cut = live_.get() != rig;
  live_ = rig;
  rig->step(Time::deltaTime(), cut);
  Camera* cam = Camera::main();
  if (!cam) return;
  Transform* t = rig->transform();
  cam->transform()->setPositionAndRotation(t->position(), t->rotation());
  // The limits are written back into the rig's own lens, not just applied to the camera.
  rig->lens.orthographicSize = std::max(rig->lens.orthographicSize, 0.001f);
  rig->lens.fieldOfView = std::clamp(rig->lens.fieldOfView, 0.1f, 179.9f);
  if (cam->orthographic)
    cam->orthographicSize = rig->lens.orthographicSize;
  else
    cam->fieldOfView = rig->lens.fieldOfView;
}

}  // namespace engine
