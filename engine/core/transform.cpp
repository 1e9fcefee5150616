/*
 * Keeps a tree of local poses and works out world poses lazily. A setter stores local values and
 * marks the subtree dirty, and the next read of a world matrix refreshes the dirty ancestors first
 * and then this transform. Watched transforms also enter one list shared by the whole process,
 * which takeWatchedChanges() hands over and empties. Code that writes the local fields or the
 * parent directly must call markDirty() afterwards, or readers get the old world pose.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"

namespace engine {

Transform::Transform(GameObject* owner) : Object(owner->name()), owner_(owner) { kind_ = ObjectKind::Transform; }

// The copy takes the local pose but not the parent, the children or the watching, so it starts
// outside the tree.
Transform::Transform(const Transform& other, GameObject* owner)
    : Object(other),
      owner_(owner),
      localPosition_(other.localPosition_),
      localRotation_(other.localRotation_),
      localScale_(other.localScale_) {
  kind_ = ObjectKind::Transform;
}

namespace {
// Watched transforms changed since the list was last taken; a destroyed one leaves a null.
std::vector<Transform*>& changedList() {
  static std::vector<Transform*> list;
  return list;
}
}  // namespace

Transform::~Transform() {
  // The slot is nulled rather than erased, because other queued transforms remember their own
  // index in the list.
  if (queued_) changedList()[queueIndex_] = nullptr;
}

void Transform::markDirty() {
  // A clean transform has clean ancestors (reading it cleans them), so a dirty one has only
  // dirty descendants and the walk can stop here. A watched transform joins the changed list as
  // it turns dirty; taking the list cleans it, so a dirty watched transform is always listed.
  if (dirty_) return;
  dirty_ = true;
  if (watched_) noteWatchedChange();
  for (Transform* c : children_) c->markDirty();
}

void Transform::noteWatchedChange() {
  // The queued flag keeps a transform from being listed twice, so its one index is enough for the
  // destructor to find it.
  if (!watched_ || queued_) return;
  auto& list = changedList();
  queued_ = true;
  queueIndex_ = uint32_t(list.size());
  list.push_back(this);
}

void Transform::setWatched(bool watched) {
  watched_ = watched;
  // Clean from the start, so that the next change turns it dirty and lists it.
  if (watched) localToWorldMatrix();
}

void Transform::takeWatchedChanges(std::vector<Transform*>& out) {
  out.clear();
  // Swapping hands the caller's old storage back to the list, so repeated calls with the same
  // vector reuse memory.
  out.swap(changedList());
  size_t kept = 0;
  for (Transform* t : out) {
    if (!t) continue;
    t->queued_ = false;
    t->localToWorldMatrix();
    // Closes the gaps left by destroyed transforms: A, null, B becomes A, B.
    out[kept++] = t;
  }
  out.resize(kept);
}

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  markDirty();
}

void Transform::setLocalRotation(Quat q) {
  localRotation_ = glm::normalize(q);
  markDirty();
}

void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  markDirty();
}

const Mat4& Transform::localToWorldMatrix() const {
  if (dirty_) {
    Mat4 local = trs(localPosition_, localRotation_, localScale_);
    if (parent_) {
      // Reading the parent's matrix first also refreshes its world rotation, which the next line
      // uses straight from the cache.
      world_ = parent_->localToWorldMatrix() * local;
      worldRotation_ = parent_->worldRotation_ * localRotation_;
    } else {
      world_ = local;
      worldRotation_ = localRotation_;
    }
    dirty_ = false;
  }
  return world_;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::position() const { return Vec3(localToWorldMatrix()[3]); }

Quat Transform::rotation() const {
  localToWorldMatrix();  // refreshes the cached world rotation too
  return worldRotation_;
}

// Multiplies the scales axis by axis and ignores rotations between the levels, so under a rotated,
// unevenly scaled parent it only approximates the true world scale.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

void Transform::setPosition(Vec3 p) {
  setLocalPosition(parent_ ? Vec3(parent_->worldToLocalMatrix() * Vec4(p, 1.0f)) : p);
}

// World rotation is parent times local, so the local one is the parent's inverse times the wanted
// world rotation.
void Transform::setRotation(Quat q) { setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q); }

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  setPosition(p);
  setRotation(q);
}

Vec3 Transform::transformPoint(Vec3 local) const { return engine::transformPoint(localToWorldMatrix(), local); }
Vec3 Transform::inverseTransformPoint(Vec3 world) const { return engine::transformPoint(worldToLocalMatrix(), world); }
Vec3 Transform::transformVector(Vec3 local) const { return engine::transformVector(localToWorldMatrix(), local); }

void Transform::translate(Vec3 delta, bool worldSpace) {
  if (worldSpace)
    setPosition(position() + delta);
  else
    setPosition(position() + transformDirection(delta));
}

// Multiplying on the left turns about the world's axes, on the right about the transform's own.
void Transform::rotate(Vec3 eulerDegrees, bool worldSpace) {
  Quat r = quatFromEuler(eulerDegrees);
  if (worldSpace)
    setRotation(r * rotation());
  else
    setLocalRotation(localRotation_ * r);
}

// The offset from the point and the orientation turn by the same rotation. From (3,0,0) around
// (1,0,0), 180 degrees about the y axis, the offset (2,0,0) becomes (-2,0,0) and the position
// (-1,0,0).
void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat r = angleAxis(degrees, axis);
  setPosition(point + r * (position() - point));
  setRotation(r * rotation());
}

void Transform::lookAt(Vec3 worldTarget, Vec3 worldUp) {
  Vec3 d = worldTarget - position();
  // A target at the transform's own position gives no direction, so the rotation stays as it is.
  if (glm::length(d) <= kNormalizeEpsilon) return;
  setRotation(lookRotation(d, worldUp));
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// The walk starts at the transform itself, so it counts as its own child. setParent() relies on
// this to refuse making a transform its own parent.
bool Transform::isChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

// Only unlinks the two sides. The root list, the dirty flag and the active state are left to the
// caller.
void Transform::detachFromParent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  parent_ = nullptr;
}

// Returns false and changes nothing when the new parent lies in this transform's own subtree,
// which would close a loop. Setting the present parent again succeeds without moving it among its
// siblings.
bool Transform::setParent(Transform* parent, bool keepWorldPose) {
  if (parent == parent_) return true;
  if (parent && parent->isChildOf(this)) return false;
  Vec3 worldPos{};
  Quat worldRot{};
  Vec3 worldScale{};
  // The world pose must be read before the parent changes, since afterwards it would be worked out
  // from the new one.
  if (keepWorldPose) {
    worldPos = position();
    worldRot = rotation();
    worldScale = lossyScale();
  }
  bool wasRoot = parent_ == nullptr;
  detachFromParent();
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
  if (Runtime::exists()) {
    // The runtime lists only transforms without a parent, so an object enters or leaves that list
    // just when it gains its first parent or loses its last.
    if (wasRoot && parent) Runtime::current().unregisterRoot(owner_);
    if (!wasRoot && !parent) Runtime::current().registerRoot(owner_);
  }
  if (keepWorldPose) {
    Vec3 parentScale = parent ? parent->lossyScale() : Vec3(1);
    // World scale 6 under a parent scale of 2 gives a local 3. An axis where the parent's scale is
    // 0 gets 0 instead of a division by zero.
    localScale_ = Vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0,
                       parentScale.y != 0 ? worldScale.y / parentScale.y : 0,
                       parentScale.z != 0 ? worldScale.z / parentScale.z : 0);
    localRotation_ = parent ? glm::normalize(glm::inverse(parent->rotation()) * worldRot) : worldRot;
    localPosition_ = parent ? Vec3(parent->worldToLocalMatrix() * Vec4(worldPos, 1.0f)) : worldPos;
  }
  markDirty();
  // Runs after the new pose is in place, so code woken by the change of active state reads the
  // right position. A root counts as having an active parent.
  owner_->updateActiveInHierarchy(parent ? parent->owner_->activeInHierarchy() : true);
  return true;
}

// Each path part picks the first direct child of that name and never goes back to try another:
// with two children "A" where just the second holds "B", "A/B" finds nothing. An empty path gives
// null.
Transform* Transform::find(std::string_view nameOrPath) const {
  const Transform* t = this;
  while (!nameOrPath.empty()) {
    auto slash = nameOrPath.find('/');
    std::string_view part = nameOrPath.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->owner_->name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    if (slash == std::string_view::npos) break;
    nameOrPath.remove_prefix(slash + 1);
  }
  return t == this ? nullptr : const_cast<Transform*>(t);
}

// Searches depth first, so a match deep under the first child wins over the second child itself.
Transform* Transform::findDeep(std::string_view name) const {
  for (Transform* c : children_) {
    if (c->owner_->name() == name) return c;
    if (Transform* t = c->findDeep(name)) return t;
  }
  return nullptr;
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  // The clamp comes after the removal, so the index counts among the other siblings. Of three
  // children two remain, and the 3 passed by setAsLastSibling() becomes 2, the end.
  index = std::clamp(index, 0, int(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::setAsLastSibling() {
  if (parent_) setSiblingIndex(int(parent_->children_.size()));
}

}  // namespace engine
