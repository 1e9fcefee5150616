#pragma once
// Engine objects and checked references to them.
//
// Every game object, transform and component is an `Object` with a process-wide handle. A
// `Ref<T>` holds that handle, not a pointer: once the object is destroyed the reference reads
// as empty, so code never follows a dangling pointer. Handles are never reused (a 32-bit
// generation that only grows), so a stale reference cannot come back to life as another object.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
struct Handle {
  uint32_t index = 0;       // slot in the handle table
  uint32_t generation = 0;  // 0 means "no object"
  friend constexpr bool operator==(const Handle&, const Handle&) = default;
};

Object* resolve(Handle h);

/// While an instantiate copies a hierarchy, references copied between its components are
/// remapped from template objects to their copies. Set by the instantiate code only.
struct RemapTable;
extern thread_local const RemapTable* t_remap;
Handle remapHandle(const RemapTable& table, Handle h);
}  // namespace detail

enum class ObjectKind : uint8_t { Other, GameObject, Transform, Component };

/// Base of everything the engine owns and can destroy. Not copyable by users; copies are made
/// only by instantiate, which gives the copy a new identity.
class Object {
 public:
  virtual ~Object();

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  /// Unique id of this object in the process (positive, never reused).
  uint32_t instanceId() const { return handle_.generation; }
  detail::Handle handle() const { return handle_; }

  /// True once destroy has been requested (deferred destroys still run until the frame ends).
  bool isDestroyRequested() const { return destroyRequested_; }

  /// Which of the engine's base classes this object is (cheaper than a dynamic_cast).
  ObjectKind kind() const { return kind_; }

 protected:
  explicit Object(std::string name = {});
  /// Copy: same name and settings, new identity (handles are claimed from instantiate's table).
  Object(const Object& other);
  Object& operator=(const Object&) = delete;

 private:
  friend class Runtime;
  friend class GameObject;
  std::string name_;
  detail::Handle handle_;
  bool destroyRequested_ = false;
  bool dying_ = false;  // being torn down right now

 protected:
  ObjectKind kind_ = ObjectKind::Other;
};

/// A checked reference: empty when null or when the object it referred to is destroyed.
/// T must derive from Object. A Ref never turns into a raw pointer by itself: `get()` gives the
/// object for the moment (keep the Ref, not the pointer, across frames).
///
/// Inside an instantiate every copy of a Ref, made by constructor or by assignment, from a Ref
/// of the same or of a derived type, is remapped from a template object to its copy; a Ref made
/// from a raw pointer holds exactly that object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : handle_(handleOf(object)) {}
  Ref(const Ref& other) : handle_(copied(other.handle_)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : handle_(copied(other.handle())) {}
  Ref& operator=(const Ref& other) {
    handle_ = copied(other.handle_);
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref& operator=(const Ref<U>& other) {
    handle_ = copied(other.handle());
    return *this;
  }
  Ref& operator=(T* object) {
    handle_ = handleOf(object);
    return *this;
  }

  /// The object, or nullptr when empty. Not owned; valid until the object is destroyed.
  T* get() const { return static_cast<T*>(detail::resolve(handle_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool empty() const { return get() == nullptr; }
  void reset() { handle_ = {}; }
  /// The handle held: the object's identity without a lookup (handles are never reused).
  detail::Handle handle() const { return handle_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  static detail::Handle handleOf(T* object) {
    return object ? static_cast<const Object*>(object)->handle() : detail::Handle{};
  }
  static detail::Handle copied(detail::Handle h) {
    return detail::t_remap ? detail::remapHandle(*detail::t_remap, h) : h;
  }

  detail::Handle handle_;
};

}  // namespace engine
