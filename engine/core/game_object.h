#pragma once
// Game objects: named nodes of the scene hierarchy that carry a transform and components.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/core/type_name.h"

namespace engine {

namespace detail {
struct ComponentType {
  std::string_view name;                  // simple class name
  Component* (*clone)(const Component&);  // nullptr when the class cannot be copied
  uint32_t index;                         // dense, in order of first use: the key of the lookup caches below
};
uint32_t nextComponentTypeIndex();
template <class T>
Component* cloneComponent(const Component& source) {
  if constexpr (std::is_copy_constructible_v<T>) {
    return new T(static_cast<const T&>(source));
  } else {
    (void)source;
    return nullptr;
  }
}
template <class T>
const ComponentType* componentTypeOf() {
  static const ComponentType type{simpleTypeName<T>(), std::is_copy_constructible_v<T> ? &cloneComponent<T> : nullptr,
                                  nextComponentTypeIndex()};
  return &type;
}
/// dynamic_cast<T*>(c) with the answer remembered per concrete component class: the offset of
/// T inside a given most-derived class never changes, so only the first lookup pays for the cast.
template <class T>
T* castComponent(Component* c) {
  static constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN, kUnknown = PTRDIFF_MIN + 1;
  static std::vector<std::ptrdiff_t> offsets;  // by type index; main thread only, like every lookup
  const ComponentType* type = c->componentType();
  if (!type) return dynamic_cast<T*>(c);
  if (type->index < offsets.size()) {
    const std::ptrdiff_t offset = offsets[type->index];
    if (offset == kNotA) return nullptr;
    if (offset != kUnknown) return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
  } else {
    offsets.resize(type->index + 1, kUnknown);
  }
  T* t = dynamic_cast<T*>(c);
  offsets[type->index] = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
  return t;
}
}  // namespace detail

inline constexpr int kLayerCount = 32;

class GameObject final : public Object {
 public:
  /// Makes an active object at the origin, under `parent` (local pose = identity) or as a root.
  static GameObject* create(std::string name = "GameObject", Transform* parent = nullptr);
  ~GameObject() override;

  Transform* transform() { return &transform_; }
  const Transform* transform() const { return &transform_; }

  // Activity: an object takes part in the frame only when it and all its ancestors are active.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);

  /// Layer 0..31 (values outside are wrapped with `& 31`).
  int layer() const { return layer_; }
  void setLayer(int layer) {
    if ((layer & 31) == layer_) return;
    layer_ = layer & 31;
    transform_.noteWatchedChange();
  }
  /// Sets the layer of this object and all its descendants.
  void setLayerRecursively(int layer);
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  /// Keeps this object's root (and so the whole hierarchy) alive across scene loads.
  void markSurvivesLoads();
  bool survivesLoads() const;

  /// Adds a component; see component.h for when its wake and enable run.
  template <class T, class... Args>
  T* add(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "add<T>: T must derive from engine::Component");
    auto* c = new T(std::forward<Args>(args)...);
    attach(c, detail::componentTypeOf<T>());
    return c;
  }
  /// The first component of type T (or derived from T, or implementing T) on this object.
  template <class T>
  T* component() const {
    for (auto& c : components_)
      if (!c->isDestroyRequested())
        if (auto* t = detail::castComponent<T>(c.get())) return t;
    return nullptr;
  }
  /// The component of type T, added when missing.
  template <class T>
  T* ensure() {
    if (auto* t = component<T>()) return t;
    return add<T>();
  }
  /// Calls `f(T*)` for every T on this object, in the order they were added, allocating
  /// nothing (components() makes a list). `f` must not add or remove components here.
  template <class T, class F>
  void forEachComponent(F&& f) const {
    for (auto& c : components_)
      if (!c->isDestroyRequested())
        if (auto* t = detail::castComponent<T>(c.get())) f(t);
  }
  template <class T>
  std::vector<T*> components() const {
    std::vector<T*> out;
    collect(out, false);
    return out;
  }
  /// First T on this object or its descendants in pre-order; inactive objects are skipped
  /// unless `includeInactive`.
  template <class T>
  T* componentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = component<T>()) return t;
    for (Transform* child : transform_.children())
      if (auto* t = child->gameObject()->componentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> componentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren(out, includeInactive);
    return out;
  }
  /// First T on this object or its ancestors, nearest first.
  template <class T>
  T* componentInParent(bool includeInactive = false) const {
    for (const GameObject* o = this; o; o = o->parentObject())
      if (includeInactive || o->activeInHierarchy_)
        if (auto* t = o->component<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> componentsInParent(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const GameObject* o = this; o; o = o->parentObject())
      if (includeInactive || o->activeInHierarchy_) o->collect(out, false);
    return out;
  }
  /// Every component on this object, in the order they were added.
  std::vector<Component*> allComponents() const;
  size_t componentCount() const { return components_.size(); }

  /// Marks this object and its components as about to be destroyed (lookups skip them).
  void markDestroyRequested();

  GameObject* parentObject() const { return transform_.parent() ? transform_.parent()->gameObject() : nullptr; }

  /// First active object with this name in the loaded scenes, or a path "a/b" from a root.
  static GameObject* find(std::string_view nameOrPath);
  static GameObject* findWithTag(std::string_view tag);
  static std::vector<GameObject*> findAllWithTag(std::string_view tag);

 private:
  friend class Runtime;
  friend class Transform;
  friend class Component;
  friend GameObject* instantiate(const GameObject*, Transform*);
  explicit GameObject(std::string name);
  GameObject(const GameObject& other);

  void attach(Component* c, const detail::ComponentType* type);
  void updateActiveInHierarchy(bool parentActive);
  template <class T>
  void collect(std::vector<T*>& out, bool) const {
    for (auto& c : components_)
      if (!c->isDestroyRequested())
        if (auto* t = detail::castComponent<T>(c.get())) out.push_back(t);
  }
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    collect(out, false);
    for (Transform* child : transform_.children()) child->gameObject()->collectInChildren(out, includeInactive);
  }

  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  int32_t rootIndex_ = -1;  // slot in the runtime's root list while a root
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool survivesLoads_ = false;
};

template <class T>
T* Component::component() const {
  return owner_->component<T>();
}
template <class T>
T* Component::componentInChildren(bool includeInactive) const {
  return owner_->componentInChildren<T>(includeInactive);
}
template <class T>
T* Component::componentInParent(bool includeInactive) const {
  return owner_->componentInParent<T>(includeInactive);
}

/// Destroys a game object (with its children and components) or a single component at the end
/// of the frame. Destroying a transform destroys its object. Between frames (tools, tests) it
/// takes effect at once, unless asked for inside a component's hook: then it waits for the end
/// of the next frame, so the hook's own component stays valid.
void destroy(Object* object);
/// Destroys after `delay` seconds of scaled time.
void destroy(Object* object, float delay);
/// Destroys at once; for tools and tests. Refused with an error inside a component step (use
/// destroy() there). Nothing may use the object afterwards.
void destroyImmediate(Object* object);

/// Deep copy of a template hierarchy with all its components. The copy is named after the
/// template plus "(Clone)"; Refs inside the copied hierarchy point to the copies, others are
/// kept. With a parent the template's local pose is kept under it; otherwise the copy is a
/// root with the template's world pose. The copy's activity follows the template's own flag.
GameObject* instantiate(const GameObject* templateObject, Transform* parent = nullptr);
GameObject* instantiate(const GameObject* templateObject, Vec3 position, Quat rotation, Transform* parent = nullptr);
/// Copies the component's object and returns the copy's matching component.
template <class T>
T* instantiate(const T* templateComponent, Transform* parent = nullptr);

/// Every root object in the loaded scenes, in creation order.
std::vector<GameObject*> rootObjects();

/// First component of type T on an active object in the loaded scenes (roots in creation
/// order, each hierarchy in pre-order), or nullptr.
template <class T>
T* findFirstOf(bool includeInactive = false) {
  for (GameObject* root : rootObjects())
    if (auto* t = root->componentInChildren<T>(includeInactive)) return t;
  return nullptr;
}
template <class T>
std::vector<T*> findAllOf(bool includeInactive = false) {
  std::vector<T*> out;
  for (GameObject* root : rootObjects()) {
    auto part = root->componentsInChildren<T>(includeInactive);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

namespace detail {
size_t componentIndex(const Component* c);
Component* componentAt(const GameObject* o, size_t index);
const GameObject* correspondingObject(const GameObject* templateRoot, const GameObject* copyRoot,
                                      const GameObject* inTemplate);
}  // namespace detail

template <class T>
T* instantiate(const T* templateComponent, Transform* parent) {
  const GameObject* source = templateComponent->gameObject();
  GameObject* copy = instantiate(source, parent);
  return static_cast<T*>(detail::componentAt(copy, detail::componentIndex(templateComponent)));
}

/// The layer name table ("Default" is 0, "UI" 5); names are set by the game's content.
namespace layers {
const std::string& name(int layer);
void setName(int layer, std::string name);
/// Layer of a name, or -1.
int byName(std::string_view name);
/// Bit mask of the named layers (unknown names add nothing).
uint32_t mask(std::initializer_list<std::string_view> names);
}  // namespace layers

}  // namespace engine
