#pragma once
// Touch and mouse camera control: turns raw touches (or the mouse) into five gestures (start of
// touch, end of touch, tap, swipe, pinch), announces them through static events and, unless told
// otherwise, drives a camera with them: a one-finger drag pans it, a two-finger pinch or the
// mouse wheel zooms it, and a bounds rectangle keeps an orthographic camera's view inside a world
// area (x and y: a camera looking along +z at a board in the x-y plane).
//
//   FingerZoomManager::Instance()->useBounds = true;
//   FingerZoomManager::AddOnTap([](engine::Vec2 at) { ... });
//
// Every touch start has one end: a pinch whose two fingers come down together starts a touch
// at their midpoint. The wheel zooms by mouseScrollSpeed to the power of its steps (2 steps zoom
// twice, half a step of a touchpad half as much), also headless and from input scripts.
//
// Zoom keeps an orthographic size between kMinOrthographicSize and 18: without the floor,
// zooming in again and again drives the size to 0, a singular projection that turns every
// screen-to-world point into NaN for good.
//
// Costs: per frame O(1) for the gesture steps and the bounds (no allocation); IsPointerOverUIObject
// raycasts the UI (once at a touch's start and at a tap, only while ignoreUI is false).
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"
#include "toolkit/foundation/singleton/singleton.h"
#include "toolkit/foundation/values/values.h"

namespace Pelmar {

class FingerZoomManager : public Singleton<FingerZoomManager> {
 public:
  /// The smallest orthographic size zoom leaves (world units).
  static constexpr float kMinOrthographicSize = 0.01f;
  /// The largest orthographic size zoom leaves.
  static constexpr float kMaxOrthographicSize = 18;

  // Static events: screen positions in pixels (origin bottom left); swipe gives the movement
  // since the last frame; pinch gives the old and the new distance.
  static inline Callbacks<engine::Vec2> onStartTouch;
  static inline Callbacks<engine::Vec2> onEndTouch;
  static inline Callbacks<engine::Vec2> onTap;
  static inline Callbacks<engine::Vec2> onSwipe;
  static inline Callbacks<float, float> onPinch;
  static int AddOnStartTouch(std::function<void(engine::Vec2)> f) { return onStartTouch.add(std::move(f)); }
  static void RemoveOnStartTouch(int id) { onStartTouch.remove(id); }
  static int AddOnEndTouch(std::function<void(engine::Vec2)> f) { return onEndTouch.add(std::move(f)); }
  static void RemoveOnEndTouch(int id) { onEndTouch.remove(id); }
  static int AddOnTap(std::function<void(engine::Vec2)> f) { return onTap.add(std::move(f)); }
  static void RemoveOnTap(int id) { onTap.remove(id); }
  static int AddOnSwipe(std::function<void(engine::Vec2)> f) { return onSwipe.add(std::move(f)); }
  static void RemoveOnSwipe(int id) { onSwipe.remove(id); }
  static int AddOnPinch(std::function<void(float, float)> f) { return onPinch.add(std::move(f)); }
  static void RemoveOnPinch(int id) { onPinch.remove(id); }

  /// While true, no input is processed (the bounds step keeps running).
  Vc<bool> Pause{false};
  /// Screen pixels a touch may travel and still count as a tap.
  float maxDistanceForTap = 40;
  /// Seconds a touch may last and still count as a tap.
  float maxDurationForTap = 0.4f;
  /// Use the mouse where the platform has one.
  bool useMouse = true;
  /// Zoom factor of one wheel step (n steps zoom by its n-th power).
  float mouseScrollSpeed = 2;
  /// Gestures move and zoom the camera.
  bool controlCamera = true;
  /// The controlled camera; the main camera is taken when it is empty at the first pan or zoom.
  engine::Ref<engine::Camera> cam;
  /// When false, touches that start on a UI element and taps on UI are ignored.
  bool ignoreUI = false;
  /// Keep an orthographic camera inside the bounds.
  bool useBounds = false;
  float boundMinX = -150;
  float boundMaxX = 150;
  float boundMinY = -150;
  float boundMaxY = 150;

  /// A touch or mouse press is in progress.
  bool isTouching() const { return isTouching_; }
  /// The last known screen position of the touch.
  engine::Vec2 touchPosition() const { return touch0LastPosition; }
  /// False without a UI event system; otherwise whether a UI raycast at the pointer hits anything.
  bool IsPointerOverUIObject() const;
  /// Gestures still raise their events but stop moving and zooming the camera until the touch ends.
  void CancelCamera() { cameraControlEnabled = false; }

 protected:
  void onStart() override;
  void onUpdate() override;
  void onLateUpdate() override;

 private:
  void MouseStep();
  void TouchStep();
  void Tap(engine::Vec2 position);
  void Swipe(engine::Vec2 delta);
  void Pinch(engine::Vec2 center, float oldDistance, float newDistance);
  void Bounds();
  engine::Camera* TakeCamera();

  engine::Vec2 touch0StartPosition{0, 0};
  engine::Vec2 touch0LastPosition{0, 0};
  float touch0StartTime = 0;
  bool cameraControlEnabled = true;
  bool canUseMouse = false;
  bool isTouching_ = false;
};

}  // namespace Pelmar
