#pragma once
// Small data facilities of the toolkit:
// - `Pelmar::Vc<T>`: a value holder that notifies its listeners when its value changes;
// - `GlobalVariables`: a process-wide table of named values of any type, safe to read and
//   write from any thread;
// - `Pelmar::ISaveLevel` / `Pelmar::ISaveLevelStatic`: a level and an experience count per
//   identifier in the preference store;
// - `SerializedDictionary<K, V>`: a dictionary the serializer stores as two parallel lists;
// - `UDateTime`: a local date and time the serializer stores as text.
//
// Costs: writing a `Vc` is one comparison plus one call per listener, allocating nothing; adding
// a listener may grow its list. `GlobalVariables::Get` is one shared lock and one hash lookup
// (no allocation for a key given as text; the value is copied out); `Set` takes the lock
// exclusively and allocates the entry the first time a key is stored.
#include <pthread.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>  // std::shared_lock
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/serialize/stored.h"

namespace Pelmar {

/// A list of callbacks called in the order they were added: the engine's event with integer
/// listener ids. While the callbacks are being called, one may add or remove listeners: a
/// listener added then is called from the next call on, and a listener removed then is not
/// called again, not even later in the same call (see engine/core/event.h). Calling allocates
/// nothing; a small lambda (up to engine::Event's inline size) is kept without allocating.
template <class... Args>
class Callbacks {
 public:
  Callbacks() = default;
  /// A copy starts without listeners: they belong to the object that added them.
  Callbacks(const Callbacks&) {}
  Callbacks& operator=(const Callbacks&) { return *this; }

  /// Adds a listener at the end; returns an id for remove(). An empty std::function or a null
  /// function pointer is ignored (id 0).
  template <class F>
  int add(F&& callback) {
    if constexpr (requires { callback.target_type(); } || std::is_pointer_v<std::decay_t<F>>)
      if (!callback) return 0;
    return static_cast<int>(event_.add(std::forward<F>(callback)).id);
  }
  template <class F>
  Callbacks& operator+=(F&& callback) {
    add(std::forward<F>(callback));
    return *this;
  }
  /// Removes the listener with this id; unknown ids are ignored.
  void remove(int id) {
    if (id > 0) event_.remove(engine::EventHandle{static_cast<uint64_t>(id)});
  }
  void clear() { event_.clear(); }
  size_t count() const { return event_.listenerCount(); }
  bool empty() const { return event_.empty(); }

  void operator()(Args... args) { event_.raise(args...); }

 private:
  engine::Event<Args...> event_;
};

namespace detail {
/// Whether a value counts as "empty" the way a null reference does: null pointers, empty
/// checked references, empty smart pointers, empty optionals and empty callbacks. Plain values
/// (numbers, texts, vectors) are never empty.
template <class T>
bool isEmptyValue(const T& v) {
  if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return v == nullptr;
  } else if constexpr (
      requires { v.empty(); } && requires { v.get(); }) {
    return v.empty();  // engine::Ref<U>
  } else if constexpr (requires { v.has_value(); }) {
    return !v.has_value();
  } else if constexpr (
      requires { v.get(); } && requires { static_cast<bool>(v); }) {
    return !static_cast<bool>(v);  // shared_ptr, unique_ptr
  } else if constexpr (requires { v.target_type(); }) {
    return !static_cast<bool>(v);  // std::function
  } else {
    return false;
  }
}
}  // namespace detail

/// An observable value. Writing a value equal to the current one notifies nobody; writing a
/// different one stores it and then calls every listener of `ValueChanged` in the order they
/// were added (they read `Value()`). A holder whose value is empty (a null pointer or an empty
/// reference, see detail::isEmptyValue) notifies on every write, also of another empty value.
/// Types without `==` notify on every write. A copy (as instantiate makes) holds the same value
/// and no listeners, since they belong to whoever added them to the original; assigning one Vc
/// to another copies the value alone and notifies nobody.
template <class T>
class Vc {
 public:
  Vc(T n = T{}) : _value(std::move(n)) {}

  const T& Value() const { return _value; }
  void Value(T v) { Set(std::move(v)); }
  void Set(T val) {
    if constexpr (std::equality_comparable<T>) {
      if (!detail::isEmptyValue(_value) && _value == val) return;
    }
    _value = std::move(val);
    ValueChanged();  // with no listener: one compare
  }

  /// `vc["any"] = callback` adds a listener (the others stay); reading gives the listener
  /// list. The text is not used.
  class ListenerSlot {
   public:
    template <class F>
    ListenerSlot& operator=(F&& callback) {
      owner_->ValueChanged.add(std::forward<F>(callback));
      return *this;
    }
    operator Callbacks<>&() const { return owner_->ValueChanged; }

   private:
    friend class Vc;
    explicit ListenerSlot(Vc* owner) : owner_(owner) {}
    Vc* owner_;
  };
  /// `vc[0] = v` writes the value as Value(v) does; reading gives the value. The index is not used.
  class ValueSlot {
   public:
    ValueSlot& operator=(T v) {
      owner_->Set(std::move(v));
      return *this;
    }
    operator const T&() const { return owner_->_value; }

   private:
    friend class Vc;
    explicit ValueSlot(Vc* owner) : owner_(owner) {}
    Vc* owner_;
  };
  ListenerSlot operator[](std::string_view type) {
    (void)type;
    return ListenerSlot(this);
  }
  ValueSlot operator[](int index) {
    (void)index;
    return ValueSlot(this);
  }
  const T& operator[](int index) const {
    (void)index;
    return _value;
  }

 private:
  T _value;  // stored by the serializer; a loaded value notifies nobody
  CRANKSET_STORED(_value);

 public:
  /// Called after each change.
  Callbacks<> ValueChanged;
};

/// Marks objects whose level can be saved with ISaveLevelStatic.
class ISaveLevel {
 public:
  virtual ~ISaveLevel() = default;
};

/// A level and an experience count per identifier, in the preference store under
/// "SaveID-<id>" and "SaveID-<id>-experience". The object passed is not read.
class ISaveLevelStatic {
 public:
  static inline std::string pre = "SaveID";

  /// Writes both keys; an empty identifier writes nothing.
  template <std::derived_from<ISaveLevel> T>
  static void SaveLevel(const T& saveInterface, std::string_view id, int level, int experience) {
    (void)saveInterface;
    saveLevel(id, level, experience);
  }
  /// Overwrites `level` and `experience` with the stored values, 0 for a key never stored.
  template <std::derived_from<ISaveLevel> T>
  static void GetLevel(const T& saveInterface, std::string_view id, int& level, int& experience) {
    (void)saveInterface;
    getLevel(id, level, experience);
  }

  /// The two keys of an identifier.
  static std::string LevelKey(std::string_view id);
  static std::string ExperienceKey(std::string_view id);

 private:
  static void saveLevel(std::string_view id, int level, int experience);
  static void getLevel(std::string_view id, int& level, int& experience);
};

}  // namespace Pelmar

/// A process-wide table of named values of any type; it lives for the process and is never
/// cleared. `Get` and `Set` may be called from any thread at once: `Set` takes the table's lock
/// exclusively, `Get` takes it shared, so a read never sees a half-written entry.
/// `VariablesDictionary()` / `GetAll()` hand out the table itself: reading through it is safe
/// only while no other thread calls `Set`.
class GlobalVariables {
 public:
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  using Dictionary = std::unordered_map<std::string, std::any, KeyHash, std::equal_to<>>;

  static Dictionary& VariablesDictionary() { return variablesDictionary(); }
  static Dictionary& GetAll() { return variablesDictionary(); }

  /// The value stored under `key` as a T: T's empty value when the key is missing or holds an
  /// empty value; std::bad_any_cast (an invalid-cast error) when it holds another type.
  template <class T>
  static T Get(std::string_view key) {
    std::shared_lock lock(lockObject);
    const Dictionary& d = variablesDictionary();
    auto it = d.find(key);
    if (it == d.end() || !it->second.has_value()) return T{};
    if (const T* value = std::any_cast<T>(&it->second)) return *value;
    throw std::bad_any_cast();
  }

  /// Stores `value` under `key`, replacing an existing entry. A text literal is stored as a
  /// std::string; an empty std::any stores an empty value.
  template <class V>
  static void Set(std::string_view key, V&& value) {
    std::any stored = toAny(std::forward<V>(value));
    std::unique_lock lock(lockObject);
    Dictionary& d = variablesDictionary();
    auto it = d.find(key);
    if (it != d.end())
      it->second = std::move(stored);
    else
      d.emplace(std::string(key), std::move(stored));
  }

 private:
  // Null values (nullptr, an std::any holding one) are kept as an empty std::any, so a read
  // tells them apart by has_value() alone.
  template <class V>
  static std::any toAny(V&& value) {
    using D = std::decay_t<V>;
    if constexpr (std::is_same_v<D, std::any>) {
      if (value.has_value() && value.type() == typeid(std::nullptr_t)) return std::any();
      return std::forward<V>(value);
    } else if constexpr (std::is_null_pointer_v<D>) {
      return std::any();
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> ||
                         std::is_same_v<D, std::string_view>) {
      return std::string(value);
    } else {
      return D(std::forward<V>(value));
    }
  }

  // Taken exclusively by Set and shared by Get. Writers go first where the C library lets us
  // choose (glibc's default prefers readers, and a steady stream of reads on other threads can
  // then hold a Set back for seconds).
  class Lock {
   public:
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

   private:
#ifdef PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP
    pthread_rwlock_t lock_ = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
#else
    pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
#endif
  };
  static Lock lockObject;
  static Dictionary& variablesDictionary();
};

inline GlobalVariables::Lock GlobalVariables::lockObject;

/// A dictionary that the serializer stores by mirroring itself into two parallel lists, keys and
/// values (`{"keyData": [...], "valueData": [...]}`). Derive a concrete dictionary from it to
/// store one.
///
/// Before storing, the lists are rebuilt from the entries (in the dictionary's enumeration
/// order); after loading, the dictionary is rebuilt from the lists: entry keyData[i] =
/// valueData[i] for every i below both lists' lengths (a repeated key keeps the later value;
/// the surplus of the longer list is ignored).
template <class TKey, class TValue>
class SerializedDictionary : public std::unordered_map<TKey, TValue> {
 public:
  void onBeforeStore() {
    keyData.clear();
    valueData.clear();
    keyData.reserve(this->size());
    valueData.reserve(this->size());
    for (const auto& [key, value] : *this) {
      keyData.push_back(key);
      valueData.push_back(value);
    }
  }
  void onAfterLoad() {
    this->clear();
    const size_t n = std::min(keyData.size(), valueData.size());
    for (size_t i = 0; i < n; ++i) this->insert_or_assign(keyData[i], valueData[i]);
  }

  /// The stored lists: the keys and the values at the same positions, as of the last store or
  /// SetLists (the map itself is what the code reads and writes).
  const std::vector<TKey>& Keys() const { return keyData; }
  const std::vector<TValue>& Values() const { return valueData; }
  /// Sets the lists and fills the map from them as a load does: a later key wins over an earlier
  /// equal one, entries past the shorter list are left out.
  void SetLists(std::vector<TKey> keys, std::vector<TValue> values) {
    keyData = std::move(keys);
    valueData = std::move(values);
    onAfterLoad();
  }

 protected:
  SerializedDictionary() = default;

 private:
  std::vector<TKey> keyData;
  std::vector<TValue> valueData;
  CRANKSET_STORED(keyData, valueData);
};

/// A local date and time that the serializer stores as text (`{"_dateTime": "..."}`). It converts to and from
/// `DateTime` implicitly and starts as the current local date and time.
///
/// The text form is the invariant culture's general date and time, "MM/dd/yyyy HH:mm:ss"
/// (the engine has no other culture). Loading reads it leniently: surrounding spaces, one-digit
/// months, days and hours, "-", "/" or "." between date parts, a year first ("yyyy-MM-dd",
/// with "T" or spaces before the time), seconds and fractions optional, "AM"/"PM", a trailing
/// "Z" or "+hh:mm" (converted to local time), a date alone (midnight) or a time alone (today).
/// Text that does not read as a real date gives MinValue(), 0001-01-01 00:00:00.
class UDateTime {
 public:
  using DateTime = std::chrono::local_time<std::chrono::microseconds>;

  /// The value (not stored itself; `_dateTime` carries it).
  DateTime dateTime;

  UDateTime() : dateTime(Now()) {}
  UDateTime(DateTime value) : dateTime(value) {}
  operator DateTime() const { return dateTime; }

  void onBeforeStore() { _dateTime = ToText(dateTime); }
  void onAfterLoad() { dateTime = Parse(_dateTime).value_or(MinValue()); }

  /// The stored text of the value ("MM/dd/yyyy HH:mm:ss").
  std::string Text() const { return ToText(dateTime); }
  /// Sets the value from text read as a load reads it; text that is no date changes nothing and
  /// returns false.
  bool SetText(std::string_view text) {
    std::optional<DateTime> read = Parse(text);
    if (read) dateTime = *read;
    return read.has_value();
  }

  static DateTime Now();
  static DateTime MinValue();
  /// The date and time as "MM/dd/yyyy HH:mm:ss" (whole seconds).
  static std::string ToText(DateTime value);
  /// The lenient reading described above; nothing when the text is not a date.
  static std::optional<DateTime> Parse(std::string_view text);

 private:
  std::string _dateTime;  // the stored form
  CRANKSET_STORED(_dateTime);
};
