#pragma once
// Value types shared by the physics components, notifications and queries.
#include <cstdint>
#include <vector>

#include "engine/core/fwd.h"
#include "engine/math/math.h"
#include "engine/physics/fwd.h"
#include "engine/serialize/stored.h"

namespace engine::physics {

/// Every layer; the default mask of every query.
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

/// True when `layer` (wrapped to 0..31, never a negative shift) is in `mask`.
constexpr bool maskHasLayer(uint32_t mask, int layer) { return (mask & (1u << (unsigned(layer) & 31u))) != 0; }

/// Whether a query sees trigger volumes.
enum class QueryTriggerInteraction {
  UseGlobal,  // follow Settings::queriesHitTriggers
  Ignore,
  Collide,
};

/// How Rigidbody::addForce interprets its vector.
enum class ForceMode {
  Force,           // newtons, applied over the next step (mass matters)
  Acceleration,    // metres per second squared, over the next step (mass ignored)
  Impulse,         // newton seconds, at once (mass matters)
  VelocityChange,  // metres per second, at once (mass ignored)
};

/// Axes a rigid body may not move or turn along (world axes). Combine with |.
enum RigidbodyConstraints : uint32_t {
  kConstraintsNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

/// Surface response of a collider. Friction 0..1 (and above for very grippy surfaces),
/// bounciness 0 (no bounce) .. 1 (keeps all speed). A pair uses the mean of both.
struct PhysicsMaterial {
  float dynamicFriction = 0.6f;
  float staticFriction = 0.6f;
  float bounciness = 0.0f;
  CRANKSET_STORED(dynamicFriction, staticFriction, bounciness);
};

/// One point of a contact, in world space.
struct ContactPoint {
  Vec3 point{0};
  /// Unit normal pointing from the other collider towards this one.
  Vec3 normal{0};
  /// Signed distance between the surfaces (negative: penetrating), metres.
  float separation = 0;
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

/// What a collision listener learns about the other side of a contact. The pointers are valid
/// for the call; keep Ref<T> to hold on to them.
struct Collision {
  /// The other collider and its rigid body (nullptr for a static collider).
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  /// Velocity of the other side relative to this one at the contact, metres per second
  /// (for an enter: just before the step that made it).
  Vec3 relativeVelocity{0};
  std::vector<ContactPoint> contacts;
  /// The other body's object, or the other collider's object when it has no body.
  GameObject* gameObject() const;
  Transform* transform() const;
};

/// A character controller's contact during CharacterController::move.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  /// Unit direction and length (metres) of the move that made the hit.
  Vec3 moveDirection{0};
  float moveLength = 0;
  GameObject* gameObject() const;
  Transform* transform() const;
};

/// Result of a ray or sphere cast.
struct RaycastHit {
  Vec3 point{0};
  /// Surface normal at the hit, facing the ray's origin.
  Vec3 normal{0};
  /// Metres from the ray's origin.
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  /// Triangle of a mesh collider (index into its triangle list / 3), otherwise -1.
  int triangleIndex = -1;
  /// Barycentric weights of the triangle's three corners at the hit (mesh colliders only).
  Vec3 barycentricCoordinate{0};
  /// Texture coordinates (set 0 and set 1, "uv2") interpolated at the hit; zero when the mesh
  /// has none or the collider is not a mesh.
  Vec2 textureCoord{0};
  Vec2 textureCoord2{0};
  GameObject* gameObject() const;
  Transform* transform() const;
};

/// Where a character controller touched something during its last move. Combine with |.
enum CollisionFlags : uint32_t {
  kCollidedNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

// ---- listener interfaces -----------------------------------------------------------------
// A component implements one (or more) of these to hear about contacts of colliders on its
// object. Contacts of a collider on a child object of a rigid body are also told to
// components on the body's object. Calls come right after each physics step, in a fixed
// order: per pair of colliders (ordered by when they joined the simulation), enters and stays
// first, then exits. Only enabled components on active objects are called.

class CollisionListener {
 public:
  virtual ~CollisionListener() = default;
  virtual void onCollisionEnter(const Collision& collision) { (void)collision; }
  virtual void onCollisionStay(const Collision& collision) { (void)collision; }
  virtual void onCollisionExit(const Collision& collision) { (void)collision; }
};

class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  /// `other` is the collider on the other side (the trigger, or what entered it).
  virtual void onTriggerEnter(Collider* other) { (void)other; }
  virtual void onTriggerStay(Collider* other) { (void)other; }
  virtual void onTriggerExit(Collider* other) { (void)other; }
};

class ControllerHitListener {
 public:
  virtual ~ControllerHitListener() = default;
  /// Called during CharacterController::move on components of the controller's object.
  virtual void onControllerColliderHit(const ControllerColliderHit& hit) = 0;
};

class JointBreakListener {
 public:
  virtual ~JointBreakListener() = default;
  /// A joint on this object broke (force in newtons); the joint is destroyed after the call.
  virtual void onJointBreak(float breakForce) = 0;
};

}  // namespace engine::physics
