#pragma once
// Pointer presses on colliders. In a frame where the primary pointer goes down, the world casts
// a ray from the main camera through the pointer (every layer) and calls onMouseDown() on the
// components of the hit collider's object that implement MouseDownListener. The ray is cast
// only while such a component exists, so a scene without one pays nothing.
namespace engine::physics {

class MouseDownListener {
 public:
  MouseDownListener();
  MouseDownListener(const MouseDownListener&);
  MouseDownListener& operator=(const MouseDownListener&) = default;
  virtual ~MouseDownListener();
  /// The pointer went down on a collider of this object.
  virtual void onMouseDown() = 0;
  /// How many listeners exist in the process.
  static int count();
};

}  // namespace engine::physics
