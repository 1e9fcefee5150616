/*
 * Steers a virtual camera by easing a pivot towards a chosen target, and switches a lens between
 * two orthographic sizes. At start the pivot becomes the camera's follow and look-at target, so
 * moving the pivot in SetCenter is what moves the view. Toggle events and direct calls end in the
 * same Change methods, which keep the fields and the toggles in step.
 */
#include "toolkit/ui/camera_follower/camera_follower.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/prefs/prefs.h"
#include "engine/render/virtual_camera.h"
#include "engine/ui/ui.h"
#include "toolkit/foundation/extensions/extensions.h"

using namespace engine;

namespace Pelmar {

void CameraFollowerCenter::onStart() {
  // A choice already made before start wins over the saved one; a stored 0 cannot turn it off.
  onlyPlayer = onlyPlayer || Prefs::getInt(kOnlyPlayerKey, 0) > 0;
  if (ui::Toggle* t = toggle.get()) {
    t->setIsOnWithoutNotify(onlyPlayer);
    t->onValueChanged.addListener(this, [this](bool v) { ChangeValue(v); });
  }
  if (ui::Toggle* t = moveToggle.get()) {
    t->setIsOnWithoutNotify(start);
    t->onValueChanged.addListener(this, [this](bool v) { ChangeMove(v); });
  }
  if (VirtualCamera* cam = myCamera.get()) {
    cam->follow = transform();
    cam->lookAt = transform();
  }
}

void CameraFollowerCenter::ChangeOnly(bool value) {
  onlyPlayer = value;
  Prefs::setInt(kOnlyPlayerKey, value ? 1 : 0);
  // Setting the toggle silently matters because this also runs from the toggle's own listener,
  // which a notification would call again.
  if (ui::Toggle* t = toggle.get()) t->setIsOnWithoutNotify(value);
}

void CameraFollowerCenter::ChangeMove(bool value) {
  start = value;
  if (ui::Toggle* t = moveToggle.get()) t->setIsOnWithoutNotify(value);
}

void CameraFollowerCenter::FastSmooth(float time) {
  if (!fastPending_) old = smooth;
  fastPending_ = true;
  smooth = kFastSmooth;
  invoke("BackToSmooth", time, [this] { BackToSmooth(); });
}

void CameraFollowerCenter::BackToSmooth() {
  fastPending_ = false;
  smooth = old;
}

void CameraFollowerCenter::SetCenter() {
  Transform* c = center.get();
  // A centre is required even when the player or the temporary target decides the goal.
  if (!start || !c) return;
  Vec3 goal;
  if (Transform* p = player.get())
    goal = onlyPlayer ? p->position() : PelmarExtensions::GetBetweenPoint(c->position(), p->position(), 0.5f);
  else
    goal = c->position();
  if (Transform* t = temporary.get()) goal = t->position();
  // At smooth 30 and a frame of 1/60 s, k is 0.5 and half the gap closes; the clamp stops a long
  // frame from overshooting.
  const float k = std::clamp(smooth * Time::deltaTime(), 0.0f, 1.0f);
  const Vec3 at = transform()->position();
  transform()->setPosition({at.x + (goal.x - at.x) * k, 0, at.z + (goal.z - at.z) * k});
}

void CloseShotCamera::onStart() {
  // The size is captured before the listener is attached, so switching back on has a value to
  // restore.
  if (VirtualCamera* cam = vCamera.get()) normal = cam->lens.orthographicSize;
  if (ui::Toggle* t = toggle.get()) t->onValueChanged.addListener(this, [this](bool v) { ChangeOpen(v); });
}

void CloseShotCamera::ChangeOpen(bool value) {
  if (VirtualCamera* cam = vCamera.get()) cam->lens.orthographicSize = value ? normal : close;
}

void CloseShotCamera::OnValidate() {
  // An object that is not found leaves the existing reference untouched.
  if (GameObject* map = GameObject::find("UIMap")) {
    if (Transform* t = PelmarExtensions::FindChildByName(map->transform(), "ToggleCameraCloser")) {
      t->gameObject()->setActive(true);
      toggle = t->gameObject()->component<ui::Toggle>();
    }
  }
  if (GameObject* system = GameObject::find("System")) vCamera = system->componentInChildren<VirtualCamera>(true);
}

}  // namespace Pelmar
