/*
 * Turns mouse or touch input into tap, swipe and pinch callbacks and, while camera control is on,
 * pans and zooms a camera with them. An update runs either the mouse step or the touch step; both
 * track a gesture through the same start position, start time and isTouching_ flag, and wheel
 * movement is then fed in as a pinch. Swipe and Pinch fire their callback before touching the
 * camera. The bounds are applied in late update, to whatever view the gestures left.
 */
#include "toolkit/input/finger_zoom/finger_zoom.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace Pelmar {

namespace {
// A movement counts when its squared length reaches this.
constexpr float kMinMove = 1e-10f;
bool moved(Vec2 d) { return glm::dot(d, d) >= kMinMove; }
// The lower limit is tested first, so a view wider than the bounds sits at the lower limit.
float clampLowFirst(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

bool FingerZoomManager::IsPointerOverUIObject() const {
  // Without an event system nothing counts as UI, so gestures go ahead.
  auto* events = Runtime::current().findService<ui::EventSystem>();
  return events && events->raycast(input::pointerPosition()) != nullptr;
}

void FingerZoomManager::onStart() {
#if defined(__ANDROID__) || (defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE)
  canUseMouse = false;
#else
  // Read once here, so the choice between mouse and touch steps does not follow later changes.
  canUseMouse = input::mousePresent();
#endif
}

void FingerZoomManager::onUpdate() {
  // Pausing leaves isTouching_ as it is, and onLateUpdate still applies the bounds.
  if (Pause.Value()) return;
  if (useMouse && canUseMouse)
    MouseStep();
  else
    TouchStep();
  // The wheel zooms by its steps wherever wheel events come from (a mouse, a script, a headless
  // run), whether or not the pointer steps are the mouse's.
  const float wheel = input::mouseWheelDelta();
  // The wheel becomes a pinch from distance 1 to mouseScrollSpeed^wheel. With a speed of 1.1, two
  // steps give 1.21, so an orthographic size of 5 becomes about 4.13.
  if (useMouse && wheel != 0) Pinch(input::pointerPosition(), 1, std::pow(mouseScrollSpeed, wheel));
}

void FingerZoomManager::MouseStep() {
  const Vec2 pointer = input::pointerPosition();
  const float now = float(Time::time());
  // A press over the UI leaves isTouching_ false, which makes the held and release blocks below
  // ignore it.
  if (input::pointerDown() && (ignoreUI || !IsPointerOverUIObject())) {
    touch0StartPosition = pointer;
    touch0StartTime = now;
    isTouching_ = true;
    touch0LastPosition = touch0StartPosition;
    onStartTouch(pointer);
  }
  if (input::pointerHeld() && isTouching_) {
    const Vec2 delta = pointer - touch0LastPosition;
    touch0LastPosition = pointer;
    if (moved(delta)) Swipe(delta);
  }
  if (input::pointerUp() && isTouching_) {
    if (now - touch0StartTime <= maxDurationForTap && glm::distance(pointer, touch0StartPosition) <= maxDistanceForTap)
      Tap(pointer);
    onEndTouch(pointer);
    isTouching_ = false;
    cameraControlEnabled = true;
  }
}

void FingerZoomManager::TouchStep() {
  const int count = input::touchCount();
  const float now = float(Time::time());
  if (count == 2) {
    const Touch t0 = input::touch(0), t1 = input::touch(1);
    if (t0.phase == TouchPhase::Ended || t1.phase == TouchPhase::Ended) return;
    if (!isTouching_) {
      // Two fingers down at once: the pinch is the touch, so its end has a start.
      touch0StartPosition = touch0LastPosition = (t0.position + t1.position) * 0.5f;
      touch0StartTime = now;
      isTouching_ = true;
      onStartTouch(touch0StartPosition);
    }
    // Subtracting the deltas recovers the previous finger positions. Fingers now at x = 100 and
    // 300 that moved by -10 and +10 were 180 apart and are now 200, which scales the view by 0.9.
    const float oldDistance = glm::distance(t0.position - t0.deltaPosition, t1.position - t1.deltaPosition);
    const float newDistance = glm::distance(t0.position, t1.position);
    if (oldDistance == newDistance) return;
    Pinch((t0.position + t1.position) * 0.5f, oldDistance, newDistance);
    return;
  }
  if (count == 1) {
    const Touch t = input::touch(0);
    switch (t.phase) {
      case TouchPhase::Began:
        if (!ignoreUI && IsPointerOverUIObject()) break;
        touch0StartPosition = t.position;
        touch0StartTime = now;
        isTouching_ = true;
        touch0LastPosition = touch0StartPosition;
        onStartTouch(touch0StartPosition);
        break;
      case TouchPhase::Moved:
        // Kept current even for small moves, because the fallback at the end of this method
        // reports it as the end position.
        touch0LastPosition = t.position;
        if (moved(t.deltaPosition) && isTouching_) Swipe(t.deltaPosition);
        break;
      case TouchPhase::Stationary:
      case TouchPhase::Cancelled:
        break;
      case TouchPhase::Ended:
        if (now - touch0StartTime <= maxDurationForTap &&
            glm::distance(t.position, touch0StartPosition) <= maxDistanceForTap && isTouching_)
          Tap(t.position);
        // A touch that never started (it began on the UI) ends silently, as with the mouse.
        if (isTouching_) onEndTouch(t.position);
        isTouching_ = false;
        cameraControlEnabled = true;
        break;
    }
    return;
  }
  // Reached with no touches, or with more than two: a gesture still open is closed here without a
  // tap.
  if (isTouching_) {
    onEndTouch(touch0LastPosition);
    isTouching_ = false;
  }
  cameraControlEnabled = true;
}

void FingerZoomManager::Tap(Vec2 position) {
  // The UI is tested again at release, since the pointer may have moved onto it after the press.
  if (!onTap.empty() && (ignoreUI || !IsPointerOverUIObject())) onTap(position);
}

Camera* FingerZoomManager::TakeCamera() {
  if (!cam.get()) cam = Camera::main();
  return cam.get();
}

void FingerZoomManager::Swipe(Vec2 delta) {
  onSwipe(delta);
  if (!controlCamera || !cameraControlEnabled) return;
  Camera* c = TakeCamera();
  if (!c) return;
  // Subtracting two converted points cancels the camera's own position and leaves a world offset.
  // At orthographic size 5 on a 1080 pixel high screen, 108 pixels are 1 unit.
  const Vec3 w = c->screenToWorldPoint({delta.x, delta.y, 0}) - c->screenToWorldPoint({0, 0, 0});
  c->transform()->setPosition(c->transform()->position() - w);
}

void FingerZoomManager::Pinch(Vec2 center, float oldDistance, float newDistance) {
  onPinch(oldDistance, newDistance);
  if (!controlCamera || !cameraControlEnabled) return;
  Camera* c = TakeCamera();
  if (!c) return;
  if (c->orthographic) {
    // The world point under the pinch centre is taken before and after the resize; moving the
    // camera back by the difference keeps that point under the fingers.
    const Vec3 before = c->screenToWorldPoint({center, 0});
    // A newDistance of 0 gives infinity, which the cap catches.
    const float size = std::min(c->orthographicSize * oldDistance / newDistance, kMaxOrthographicSize);
    // NaN (0 / 0) fails every comparison: it falls to the floor as well.
    c->orthographicSize = size >= kMinOrthographicSize ? size : kMinOrthographicSize;
    const Vec3 after = c->screenToWorldPoint({center, 0});
    c->transform()->setPosition(c->transform()->position() - (after - before));
  } else {
    const float fov = c->fieldOfView * oldDistance / newDistance;
    c->fieldOfView = fov >= 0.1f ? std::min(fov, 179.9f) : 0.1f;
  }
}

void FingerZoomManager::onLateUpdate() { Bounds(); }

void FingerZoomManager::Bounds() {
  Camera* c = cam.get();
  if (!controlCamera || !useBounds || !c || !c->orthographic) return;
  const float w = float(Screen::width()), h = float(Screen::height());
  // The size is half the view height, so these two lines fit height, then width. Bounds 20 by 10
  // on a 1920 by 1080 screen allow 4.999 and 5.624; the smaller wins.
  c->orthographicSize = std::min(c->orthographicSize, (boundMaxY - boundMinY) * 0.5f - 0.001f);
  c->orthographicSize = std::min(c->orthographicSize, (boundMaxX - boundMinX) * h / (2 * w) - 0.001f);
  // Bounds narrower than the floor would leave a size of 0 or less: the floor holds here too.
  c->orthographicSize = std::max(c->orthographicSize, kMinOrthographicSize);
  // Must follow the size changes, as it measures half the resulting view. With half.x = 4 and
  // bounds from -10 to 10, the camera's x stays within -6 to 6.
  const Vec3 half = c->screenToWorldPoint({w / 2, h / 2, 0}) - c->screenToWorldPoint({0, 0, 0});
  Vec3 p = c->transform()->position();
  p.x = clampLowFirst(p.x, boundMinX + half.x, boundMaxX - half.x);
  p.y = clampLowFirst(p.y, boundMinY + half.y, boundMaxY - half.y);
  c->transform()->setPosition(p);
}

}  // namespace Pelmar
