#pragma once
// Position, rotation and scale of a game object relative to its parent, and the hierarchy.
#include <vector>

#include "engine/core/fwd.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {

namespace detail {
struct TransformJobAccess;
}

/// Every game object has exactly one transform, made and destroyed with it. World values are
/// computed from the parent chain and cached until a local value up the chain changes.
class Transform final : public Object {
 public:
  GameObject* gameObject() const { return owner_; }

  // Local pose (relative to the parent).
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  /// Local Euler angles in degrees, each in [0, 360).
  Vec3 localEulerAngles() const { return eulerFromQuat(localRotation_); }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(quatFromEuler(degrees)); }
  void setLocalScale(Vec3 s);

  // World pose.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return eulerFromQuat(rotation()); }
  /// World scale when there is no skew (product of the local scales).
  Vec3 lossyScale() const;
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setEulerAngles(Vec3 degrees) { setRotation(quatFromEuler(degrees)); }
  void setPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * vec3::forward; }
  Vec3 right() const { return rotation() * vec3::right; }
  Vec3 up() const { return rotation() * vec3::up; }

  const Mat4& localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }
  Vec3 transformVector(Vec3 local) const;

  void translate(Vec3 delta, bool worldSpace = false);
  /// Rotates by Euler angles in degrees, in local space unless `worldSpace`.
  void rotate(Vec3 eulerDegrees, bool worldSpace = false);
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  void lookAt(Vec3 worldTarget, Vec3 worldUp = vec3::up);

  // Hierarchy.
  Transform* parent() const { return parent_; }
  /// Moves under `parent` (nullptr = root). With `keepWorldPose` the world pose stays as it is,
  /// otherwise the local pose stays. Refuses (returns false) to make a cycle.
  bool setParent(Transform* parent, bool keepWorldPose = true);
  Transform* root();
  size_t childCount() const { return children_.size(); }
  Transform* child(size_t index) const { return children_.at(index); }
  const std::vector<Transform*>& children() const { return children_; }
  /// First direct child with this name, or a path "a/b/c" of names.
  Transform* find(std::string_view nameOrPath) const;
  /// Depth-first search of all descendants by name.
  Transform* findDeep(std::string_view name) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling();
  bool isChildOf(const Transform* ancestor) const;

  // Change tracking for the one system that mirrors transforms elsewhere (the physics world), so
  // that it can bring only what changed up to date. A watched transform joins the changed list
  // when it, an ancestor or its parent changes, or its object's layer changes; it leaves the
  // list when the list is taken. Main thread only.
  bool watched() const { return watched_; }
  void setWatched(bool watched);
  /// Moves the watched transforms changed since the last call into `out` (cleared first), each
  /// once, in the order of their first change, with their world pose refreshed.
  static void takeWatchedChanges(std::vector<Transform*>& out);
  /// Puts a watched transform on the changed list although its pose did not change.
  void noteWatchedChange();

  ~Transform() override;

 private:
  friend class GameObject;
  friend class Runtime;
  friend GameObject* instantiate(const GameObject*, Transform*);
  friend struct detail::TransformJobAccess;  // the job system's write-back
  explicit Transform(GameObject* owner);
  Transform(const Transform& other, GameObject* owner);
  void markDirty();
  void detachFromParent();

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1};
  mutable Mat4 world_{1};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable bool dirty_ = true;
  bool watched_ = false;
  bool queued_ = false;      // on the changed list
  uint32_t queueIndex_ = 0;  // its place there, so a destroyed transform can leave it
  uint32_t jobMark_ = 0;     // scratch of the job system's capture (0 outside it)
};

}  // namespace engine
