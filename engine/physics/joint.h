#pragma once
// Joints: constraints between the Rigidbody on the joint's object and a connected body (or a
// fixed point in the world when there is none).
//
// The joint is built when both bodies are in the simulation and removed, before the body
// itself, when either leaves (deactivation or destroy), so no constraint ever refers to a body
// that is gone. A joint whose connected body was destroyed stays inert (it is not re-pinned to
// the world) until a new connected body is set. Changing any setting rebuilds the constraint
// before the next step. Angles are in degrees; anchors are in the owning body's local units.
#include <limits>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics {

namespace detail {
struct JointState;
class World;
}  // namespace detail

/// Angle limits of a hinge. Degrees, min <= max within [-180, 180].
struct JointLimits {
  float min = 0;
  float max = 0;
  /// 0 = stops dead at a limit, 1 = bounces back fully.
  float bounciness = 0;
  float bounceMinVelocity = 0.2f;
  /// Kept for content; the constraint solver needs no margin.
  float contactDistance = 0;
};

/// Hinge spring: torque = spring * (targetPosition - angle) - damper * angular speed
/// (spring in newton metres per radian, damper in newton metre seconds, target in degrees).
struct JointSpring {
  float spring = 0;
  float damper = 0;
  float targetPosition = 0;
};

/// Hinge motor: drives towards targetVelocity (degrees per second) with at most `force`
/// (newton metres).
struct JointMotor {
  float targetVelocity = 0;
  float force = 0;
  bool freeSpin = false;
};

/// One soft limit of a configurable joint: degrees for angles, metres for the linear limit.
struct SoftJointLimit {
  float limit = 0;
  float bounciness = 0;
  float contactDistance = 0;
};

enum class JointMotion { Locked, Limited, Free };

class Joint : public Component {
 public:
  /// The other body; nullptr pins the joint to the world.
  Rigidbody* connectedBody() const { return connectedBody_.get(); }
  void setConnectedBody(Rigidbody* body);
  /// Pivot in the owning object's local space.
  Vec3 anchor() const { return anchor_; }
  void setAnchor(Vec3 a);
  /// Main axis in the owning object's local space (normalised when the joint is built).
  Vec3 axis() const { return axis_; }
  void setAxis(Vec3 a);
  /// On: the connected anchor is computed when the joint is built so the pivot stays where it
  /// is; off: connectedAnchor is used as given (connected body's local space, or world space
  /// without a connected body).
  bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
  void setAutoConfigureConnectedAnchor(bool on);
  Vec3 connectedAnchor() const { return connectedAnchor_; }
  void setConnectedAnchor(Vec3 a);
  /// Newtons / newton metres beyond which the joint breaks (destroyed after a JointBreakListener
  /// call). Infinity = unbreakable (default).
  float breakForce() const { return breakForce_; }
  void setBreakForce(float f);
  float breakTorque() const { return breakTorque_; }
  void setBreakTorque(float t);
  /// Whether the two connected bodies collide with each other (default off).
  bool enableCollision() const { return enableCollision_; }
  void setEnableCollision(bool on);

  /// The body this joint is on (the Rigidbody of its object), or nullptr.
  Rigidbody* body() const;
  /// True while the constraint is in the simulation.
  bool isBuilt() const;

  /// Set when a connected body was given; tells "pinned to the world" from "partner destroyed".
  bool expectsConnectedBody() const { return expectsConnected_; }

  /// The simulation's state while in the world (attached and detached by the world alone).
  detail::JointState* nativeState() const { return native_.ptr; }

 protected:
  Joint() = default;
  Joint(const Joint&) = default;
  ~Joint() override;
  void onEnable() override;
  void onDisable() override;
  void settingsChanged();

 private:
  // Only the world attaches and detaches the simulation's state.
  friend class detail::World;
  void setNativeState(detail::JointState* s) { native_.ptr = s; }

  Ref<Rigidbody> connectedBody_;
  Vec3 anchor_{0};
  Vec3 axis_{1, 0, 0};
  Vec3 connectedAnchor_{0};
  float breakForce_ = std::numeric_limits<float>::infinity();
  float breakTorque_ = std::numeric_limits<float>::infinity();
  bool autoConfigure_ = true;
  bool enableCollision_ = false;
  bool expectsConnected_ = false;
  detail::NativeSlot<detail::JointState> native_;
};

/// Turns about `axis` only.
class HingeJoint final : public Joint {
 public:
  JointLimits limits() const { return limits_; }
  /// Sets the whole limit record; read it first to change one value and keep the others.
  void setLimits(const JointLimits& l);
  bool useLimits() const { return useLimits_; }
  void setUseLimits(bool on);
  JointSpring spring() const { return spring_; }
  void setSpring(const JointSpring& s);
  bool useSpring() const { return useSpring_; }
  void setUseSpring(bool on);
  JointMotor motor() const { return motor_; }
  void setMotor(const JointMotor& m);
  bool useMotor() const { return useMotor_; }
  void setUseMotor(bool on);
  /// Current angle of the owning body relative to the connected one about the axis, degrees
  /// (0 at the pose the joint was built in; 0 while not built).
  float angle() const;

 private:
  JointLimits limits_;
  JointSpring spring_;
  JointMotor motor_;
  bool useLimits_ = false;
  bool useSpring_ = false;
  bool useMotor_ = false;
};

/// Locks, limits or frees each linear and angular axis of the joint frame (x = axis,
/// y = secondaryAxis, z = their cross product).
class ConfigurableJoint final : public Joint {
 public:
  Vec3 secondaryAxis() const { return secondaryAxis_; }
  void setSecondaryAxis(Vec3 a);
  JointMotion xMotion() const { return linear_[0]; }
  JointMotion yMotion() const { return linear_[1]; }
  JointMotion zMotion() const { return linear_[2]; }
  void setXMotion(JointMotion m);
  void setYMotion(JointMotion m);
  void setZMotion(JointMotion m);
  JointMotion angularXMotion() const { return angular_[0]; }
  JointMotion angularYMotion() const { return angular_[1]; }
  JointMotion angularZMotion() const { return angular_[2]; }
  void setAngularXMotion(JointMotion m);
  void setAngularYMotion(JointMotion m);
  void setAngularZMotion(JointMotion m);
  /// Distance limit of limited linear axes (each axis within [-limit, limit]), metres.
  SoftJointLimit linearLimit() const { return linearLimit_; }
  void setLinearLimit(const SoftJointLimit& l);
  /// Angular X range [low, high], degrees in [-180, 180].
  SoftJointLimit lowAngularXLimit() const { return lowX_; }
  void setLowAngularXLimit(const SoftJointLimit& l);
  SoftJointLimit highAngularXLimit() const { return highX_; }
  void setHighAngularXLimit(const SoftJointLimit& l);
  /// Symmetric ranges [-limit, limit]; Y is kept within 0..89 degrees, Z within 0..180.
  SoftJointLimit angularYLimit() const { return yLimit_; }
  void setAngularYLimit(const SoftJointLimit& l);
  SoftJointLimit angularZLimit() const { return zLimit_; }
  void setAngularZLimit(const SoftJointLimit& l);

 private:
  Vec3 secondaryAxis_{0, 1, 0};
  JointMotion linear_[3] = {JointMotion::Free, JointMotion::Free, JointMotion::Free};
  JointMotion angular_[3] = {JointMotion::Free, JointMotion::Free, JointMotion::Free};
  SoftJointLimit linearLimit_;
  SoftJointLimit lowX_, highX_, yLimit_, zLimit_;
};

/// Holds the two bodies in their relative pose of when it was built.
class FixedJoint final : public Joint {};

}  // namespace engine::physics
