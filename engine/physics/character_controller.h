#pragma once
// A capsule moved by code that slides along walls, climbs steps up to stepOffset and walkable
// slopes up to slopeLimit, and never passes through colliders. It is not moved by the
// simulation; dynamic bodies bump into it as into a moving wall. Its contacts are told, during
// move, to components of its object that implement ControllerHitListener; it takes part in
// triggers like any collider.
#include "engine/physics/collider.h"

namespace engine::physics {

class CharacterController final : public Collider {
 public:
  Kind kind() const override { return Kind::Controller; }

  /// Moves by `displacement` (world metres) and returns where it touched (CollisionFlags).
  /// Gravity is the caller's job.
  uint32_t move(Vec3 displacement);
  /// move(velocity * Time::deltaTime()) with gravity applied for the frame.
  bool simpleMove(Vec3 speed);

  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  uint32_t collisionFlags() const { return flags_; }
  /// Displacement of the last move divided by the frame time, metres per second.
  Vec3 velocity() const { return velocity_; }

  /// Local centre of the capsule; radius and height in local units, the capsule stands along y.
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  float radius() const { return radius_; }
  void setRadius(float r);
  float height() const { return height_; }
  void setHeight(float h);
  /// Steepest walkable slope, degrees 0..180.
  float slopeLimit() const { return slopeLimit_; }
  void setSlopeLimit(float degrees) { slopeLimit_ = degrees; }
  /// Highest step climbed without jumping, metres (never above the height).
  float stepOffset() const { return stepOffset_; }
  void setStepOffset(float metres) { stepOffset_ = metres; }
  /// Gap kept between the capsule and what it touches, metres.
  float skinWidth() const { return skinWidth_; }
  void setSkinWidth(float metres) { skinWidth_ = metres; }
  /// Moves shorter than this are skipped, metres.
  float minMoveDistance() const { return minMoveDistance_; }
  void setMinMoveDistance(float metres) { minMoveDistance_ = metres; }

  /// Back end only: stores the outcome of a move.
  void setMoveResult(uint32_t flags, Vec3 velocity) {
    flags_ = flags;
    velocity_ = velocity;
  }

 private:
  Vec3 center_{0};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  float slopeLimit_ = 45.0f;
  float stepOffset_ = 0.3f;
  float skinWidth_ = 0.08f;
  float minMoveDistance_ = 0.001f;
  uint32_t flags_ = kCollidedNone;
  Vec3 velocity_{0};
  float simpleMoveFall_ = 0;
};

}  // namespace engine::physics
