#pragma once
// Pointer presses on colliders. In a frame where the primary pointer goes down, the picking
// service casts a ray from the main camera through the pointer (every layer) and calls
// onMouseDown() on the components of the hit collider's object that implement
// MouseDownListener. It runs once the frame's input is in (see the service table in
// engine/core/runtime.h), and casts only while such a component exists, so a scene without one
// pays nothing. It stands above physics, input and rendering, which know nothing of it.
namespace engine::picking {

class MouseDownListener {
 public:
  /// Makes the picking service of the current runtime if there is none yet.
  MouseDownListener();
  MouseDownListener(const MouseDownListener&);
  MouseDownListener& operator=(const MouseDownListener&) = default;
  virtual ~MouseDownListener();
  /// The pointer went down on a collider of this object.
  virtual void onMouseDown() = 0;
  /// How many listeners exist in the process.
  static int count();
};

}  // namespace engine::picking
