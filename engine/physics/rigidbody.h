#pragma once
// Rigid bodies: objects moved by the simulation.
//
// A dynamic body is moved by gravity, forces and contacts; after every physics step its pose is
// written to its transform. A kinematic body is moved only by code, through its transform: the
// simulation reads that pose before each step and pushes dynamic bodies and joints with it.
// Moving a dynamic body's transform from code teleports it. Colliders on the body's object and
// its descendants (up to the next Rigidbody) make up its shape. Deactivating the object takes
// the body (and the joints that use it) out of the simulation; reactivating brings it back.
#include "engine/core/component.h"
#include "engine/physics/collider.h"
#include "engine/physics/types.h"
#include "engine/serialize/stored.h"

namespace engine::physics {

namespace detail {
struct BodyState;
class World;
}  // namespace detail

/// Everything a body can be set up with at once; see the setters for units.
struct RigidbodySettings {
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  uint32_t constraints = kConstraintsNone;
  CRANKSET_STORED(mass, drag, angularDrag, useGravity, isKinematic, constraints);
};

class Rigidbody final : public Component {
 public:
  Rigidbody() = default;
  Rigidbody(const Rigidbody&) = default;
  ~Rigidbody() override;

  void configure(const RigidbodySettings& s);
  RigidbodySettings settings() const { return settings_; }

  /// Kilograms, > 0 (smaller values are raised to 1e-7).
  float mass() const { return settings_.mass; }
  void setMass(float kg);
  /// Linear drag per second, >= 0: velocity is divided by (1 + drag * dt) each step.
  float drag() const { return settings_.drag; }
  void setDrag(float perSecond);
  float angularDrag() const { return settings_.angularDrag; }
  void setAngularDrag(float perSecond);
  bool useGravity() const { return settings_.useGravity; }
  void setUseGravity(bool on);
  bool isKinematic() const { return settings_.isKinematic; }
  void setIsKinematic(bool on);
  /// RigidbodyConstraints bits.
  uint32_t constraints() const { return settings_.constraints; }
  void setConstraints(uint32_t bits);

  /// World velocity, metres per second.
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  /// World angular velocity, radians per second (axis times rate).
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 w);

  /// World pose the simulation holds (equal to the transform's after a step).
  Vec3 position() const;
  Quat rotation() const;

  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void addRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  /// Torque in newton metres (axis times strength), modes as for forces.
  void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void addRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
  /// Velocity of the body at a world point.
  Vec3 pointVelocity(Vec3 worldPoint) const;

  void sleep();
  void wakeUp();
  bool isSleeping() const;

  /// The simulated pose, velocities and sleep state.
  void hashState(StateHash& hash) const override;

  /// The simulation's state while in the world (attached and detached by the world alone).
  detail::BodyState* nativeState() const { return native_.ptr; }

  /// After its fields were read: the simulation takes the settings.
  void onAfterLoad() { configure(settings_); }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  // Only the world attaches and detaches the simulation's state.
  friend class detail::World;
  void setNativeState(detail::BodyState* s) { native_.ptr = s; }

  void pushSettings();
  RigidbodySettings settings_;
  Vec3 velocity_{0};  // kept while the body is out of the simulation
  Vec3 angularVelocity_{0};
  detail::NativeSlot<detail::BodyState> native_;
  CRANKSET_STORED(settings_);
};

}  // namespace engine::physics
