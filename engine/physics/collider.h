#pragma once
// Colliders: the contact shapes of game objects.
//
// A collider without a Rigidbody on its object or an ancestor is static: it never moves by
// itself but follows its transform when code moves it. Colliders on an object with a Rigidbody,
// or on its descendants (up to the next Rigidbody), form that body's compound shape. Sizes are
// in the object's local units and are scaled by the transform's lossy scale. A trigger
// (isTrigger) reports overlaps instead of colliding. Disabling a collider, or deactivating its
// object, takes it out of the simulation; enabling it puts it back.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/physics/types.h"
#include "engine/render/fwd.h"
#include "engine/serialize/stored.h"

namespace engine::physics {

namespace detail {
struct ColliderState;
class World;
/// A back-end pointer that copies (instantiate) as empty, so a copy joins the world afresh.
template <class T>
struct NativeSlot {
  T* ptr = nullptr;
  NativeSlot() = default;
  NativeSlot(const NativeSlot&) {}
  NativeSlot& operator=(const NativeSlot&) { return *this; }
};
}  // namespace detail

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere, Capsule, Mesh, Controller };
  virtual Kind kind() const = 0;

  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool value);

  const PhysicsMaterial& material() const { return material_; }
  void setMaterial(const PhysicsMaterial& material);

  /// The rigid body this collider moves with (on this object or the nearest ancestor that has
  /// one), or nullptr for a static collider.
  Rigidbody* attachedRigidbody() const;

  /// World-space axis-aligned bounds while the collider is in the simulation, else empty.
  Bounds bounds() const;

  /// The simulation's state while in the world (attached and detached by the world alone).
  detail::ColliderState* nativeState() const { return native_.ptr; }

  /// After its fields were read (a document, the inspector): the simulation takes the new shape.
  void onAfterLoad() { shapeChanged(); }

 protected:
  Collider() = default;
  Collider(const Collider&) = default;
  ~Collider() override;
  void onEnable() override;
  void onDisable() override;
  /// Call after a change of size or centre.
  void shapeChanged();

 private:
  // Only the world attaches and detaches the simulation's state.
  friend class detail::World;
  void setNativeState(detail::ColliderState* s) { native_.ptr = s; }

  bool isTrigger_ = false;
  PhysicsMaterial material_;
  detail::NativeSlot<detail::ColliderState> native_;
  CRANKSET_STORED(isTrigger_, material_);
};

class BoxCollider final : public Collider {
 public:
  Kind kind() const override { return Kind::Box; }
  /// Centre in local units (relative to the object's origin).
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  /// Full edge lengths in local units (each >= 0).
  Vec3 size() const { return size_; }
  void setSize(Vec3 s);

 private:
  Vec3 center_{0};
  Vec3 size_{1};
  CRANKSET_STORED_WITH_BASE(Collider, center_, size_);
};

class SphereCollider final : public Collider {
 public:
  Kind kind() const override { return Kind::Sphere; }
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  /// Radius in local units, scaled by the largest axis of the lossy scale.
  float radius() const { return radius_; }
  void setRadius(float r);

 private:
  Vec3 center_{0};
  float radius_ = 0.5f;
  CRANKSET_STORED_WITH_BASE(Collider, center_, radius_);
};

class CapsuleCollider final : public Collider {
 public:
  Kind kind() const override { return Kind::Capsule; }
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  float radius() const { return radius_; }
  void setRadius(float r);
  /// Total height including both caps, local units (never less than twice the radius).
  float height() const { return height_; }
  void setHeight(float h);
  /// Axis of the capsule: 0 = x, 1 = y (default), 2 = z.
  int direction() const { return direction_; }
  void setDirection(int axis);

 private:
  Vec3 center_{0};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
  CRANKSET_STORED_WITH_BASE(Collider, center_, radius_, height_, direction_);
};

/// Triangle data a mesh collider keeps for its shape and for hit queries: positions in local
/// units, three indices per triangle, optional texture coordinate sets 0 and 1 (one per vertex).
struct TriangleData {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<Vec2> uv;
  std::vector<Vec2> uv2;
  size_t triangleCount() const { return indices.size() / 3; }
  /// The simulation's search tree over these triangles, built on first use and shared by every
  /// collider (at any scale) that uses the same data.
  mutable std::shared_ptr<void> sharedShape;
};

/// A triangle-mesh collider; static or moved with its transform (it never takes part in a
/// dynamic body's mass or contact response). The front of a triangle is the side from which its
/// corners run clockwise. Rays hit both sides while Settings::queriesHitBackfaces is on (the
/// default); with it off, rays from behind pass through.
class MeshCollider final : public Collider {
 public:
  Kind kind() const override { return Kind::Mesh; }

  /// Shares `mesh` (kept alive by the collider) and copies its positions, triangles and uv sets
  /// 0 and 1 once per mesh revision: colliders on the same mesh, in this scene or a later one,
  /// share the copy and the search tree built for it. nullptr clears the shape.
  void setSharedMesh(std::shared_ptr<Mesh> mesh);
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }

  /// Sets the triangles directly. Indices out of range are rejected (false, shape cleared,
  /// warning logged); uv sets whose length differs from the vertex count are ignored.
  bool setTriangles(TriangleData data);
  /// Uses triangle data checked before (shared with other colliders).
  void setSharedTriangles(std::shared_ptr<const TriangleData> data);
  /// The triangle data in use (shared with the simulation; never null).
  const std::shared_ptr<const TriangleData>& triangles() const { return data_; }

 private:
  std::shared_ptr<Mesh> mesh_;
  std::shared_ptr<const TriangleData> data_ = std::make_shared<TriangleData>();
};

}  // namespace engine::physics
