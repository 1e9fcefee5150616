#pragma once
// The physics module's classes declared, for headers that name them without using them.
// Include the defining header (or physics.h) to use one.

namespace engine::physics {

class Collider;  // collider.h
class BoxCollider;
class SphereCollider;
class CapsuleCollider;
class MeshCollider;
struct TriangleData;
class Rigidbody;  // rigidbody.h
struct RigidbodySettings;
class CharacterController;  // character_controller.h
class Joint;                // joint.h
class HingeJoint;
class ConfigurableJoint;
class FixedJoint;
struct JointLimits;
struct JointSpring;
struct JointMotor;
struct SoftJointLimit;
struct ParticleCollisionEvent;  // particle_collision.h
class ParticleCollisionListener;
struct PhysicsMaterial;  // types.h
struct ContactPoint;
struct Collision;
struct ControllerColliderHit;
struct RaycastHit;
class CollisionListener;
class TriggerListener;
class ControllerHitListener;
class JointBreakListener;
struct Settings;  // world.h
struct WorldStats;

}  // namespace engine::physics
