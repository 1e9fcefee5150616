/*
 * A value is stored and loaded by two templates, write and read, that pick a branch by its type at
 * compile time and call themselves for fields, elements and pointees. A context travels along with
 * the path of the current value, so that a problem deep inside can be reported with its place.
 * Reading does not stop at a problem: it records an issue, mostly keeps the value that was there
 * and goes on. Object references become ids through virtual calls on the context. For components
 * the same field code is wrapped in function pointers, so that code knowing only a Component can
 * use it.
 */
#pragma once
// The serializer's machinery: how each stored kind is written to and read from JSON, and how a
// component class becomes loadable. Included at the end of engine/serialize/serialize.h (whose
// declarations it uses); nothing here is meant to be called directly.
#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/math/math.h"
#include "engine/serialize/schema.h"
#include "engine/serialize/serialize.h"
#include "engine/serialize/stored.h"

namespace engine::serialize {

namespace detail {

/// Where a value sits while it is written or read, for issues and references.
struct Context {
  // May be null, as in toJson. Readers that compare issue counts to spot a failed element then see
  // no failures and keep whatever was read.
  std::vector<Issue>* issues = nullptr;
  std::string object, component;
  // Each piece brings its own separator, so the three examples spell stops[2].x when put together.
  std::vector<std::string> path;  // field path pieces: "stops", "[2]", ".x"
  void report(std::string message);
  std::string fieldPath() const;
};
// As it stands, this context knows no hierarchy: every reference that is set gets id 0, and write
// then stores it as null.
struct WriteContext : Context {
  /// The stored id of an object of the hierarchy (a transform counts as its game object), or 0.
  virtual int64_t idOf(const Object* object) {
    (void)object;
    return 0;
  }
  virtual ~WriteContext() = default;
};
struct ReadContext : Context {
  /// The object or component a stored id names, or nullptr.
  virtual Object* objectOf(int64_t id) {
    (void)id;
    return nullptr;
  }
  virtual ~ReadContext() = default;
};

// Adds a piece to the path for the length of a scope. The destructor takes it off again on every
// way out, including early returns, so pieces must be nested strictly.
struct PathPiece {
  Context& context;
  PathPiece(Context& c, std::string piece) : context(c) { context.path.push_back(std::move(piece)); }
  ~PathPiece() { context.path.pop_back(); }
  PathPiece(const PathPiece&) = delete;
};

const char* kindName(const Json& j);
std::string hexBytes(const std::string& s);
bool validUtf8(std::string_view s);
bool unhexBytes(std::string_view hex, std::string& out);

// Calls the hook if the type has one and does nothing otherwise. The test respects access, so a
// hook that cannot be reached from here is skipped without a compile error.
template <class T>
void beforeStore(T& t) {
  if constexpr (requires { t.onBeforeStore(); }) t.onBeforeStore();
}
template <class T>
void afterLoad(T& t) {
  if constexpr (requires { t.onAfterLoad(); }) t.onAfterLoad();
}

template <class T>
Json write(T& value, WriteContext& c);
template <class T>
void read(const Json& j, T& value, ReadContext& c);

struct FieldWriter {
  WriteContext& c;
  Json& out;
  // The comma fold runs from left to right, which is what pairs names[0] with the first field,
  // names[1] with the second and so on. There must be at least as many names as fields.
  template <class... F>
  void fields(const std::vector<std::string>& names, F&... f) {
    size_t i = 0;
    (one(names[i++], f), ...);
  }
  template <class F>
  void one(const std::string& name, F& f) {
    // Only a field at the top of the path goes without the dot.
    PathPiece piece(c, c.path.empty() ? name : "." + name);
    out[name] = write(f, c);
  }
};
struct FieldReader {
  ReadContext& c;
  const Json& in;
  // The names of all declared fields, present in the document or not; readFields checks the
  // document's keys against them.
  std::vector<std::string> seen;
  template <class... F>
  void fields(const std::vector<std::string>& names, F&... f) {
    size_t i = 0;
    (one(names[i++], f), ...);
  }
  template <class F>
  void one(const std::string& name, F& f) {
    seen.push_back(name);
    auto it = in.find(name);
    if (it == in.end()) return;  // absent: keeps its default (documents may predate a field)
    PathPiece piece(c, c.path.empty() ? name : "." + name);
    read(*it, f, c);
  }
};

/// Writes an object's declared fields into a JSON object.
template <class T>
Json writeFields(T& value, WriteContext& c) {
  Json out = Json::object();
  FieldWriter w{c, out};
  Access::fields(value, w);
  return out;
}
/// Reads declared fields from a JSON object; reports the object's unknown keys.
template <class T>
void readFields(const Json& j, T& value, ReadContext& c) {
  FieldReader r{c, j, {}};
  Access::fields(value, r);
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const auto& s : r.seen) known = known || s == it.key();
    if (!known) {
      PathPiece piece(c, c.path.empty() ? it.key() : "." + it.key());
      c.report("unknown field");
    }
  }
}

inline void mismatch(ReadContext& c, const char* expected, const Json& j) {
  c.report(std::string("expected ") + expected + ", found " + kindName(j));
}

// Integers are accepted too, so 5 loads into a float. On a mismatch the value stays as it was and
// the result is false.
template <class T>
bool readFloat(const Json& j, T& value, ReadContext& c) {
  if (j.is_number()) {
    value = static_cast<T>(j.get<double>());
    return true;
  }
  if (j.is_string()) {  // non-finite values (JSON has no literal for them)
    const auto& s = j.get_ref<const std::string&>();
    if (s == "nan") return value = std::numeric_limits<T>::quiet_NaN(), true;
    if (s == "inf") return value = std::numeric_limits<T>::infinity(), true;
    if (s == "-inf") return value = -std::numeric_limits<T>::infinity(), true;
  }
  mismatch(c, "a number", j);
  return false;
}
// The counterpart of readFloat. Widening a float to double is exact, so it comes back unchanged,
// though 0.1f appears as about 0.10000000149.
template <class T>
Json writeFloat(T value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return static_cast<double>(value);
}

// Loads an integer only if it fits T: 300 for a uint8_t is reported as out of range instead of
// wrapping to 44. A number with a fraction part, even 3.0, is a mismatch. The value changes only
// on success.
template <class T>
bool readInteger(const Json& j, T& value, ReadContext& c) {
  // Must be tested first, since is_number_integer() is also true for unsigned numbers, and one
  // above the int64_t maximum would be mangled by the signed branch.
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return value = static_cast<T>(v), true;
  } else if (j.is_number_integer()) {
    auto v = j.get<int64_t>();
    if constexpr (std::is_signed_v<T>) {
      if (v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
          v <= static_cast<int64_t>(std::numeric_limits<T>::max()))
        return value = static_cast<T>(v), true;
    } else {
      // A parsed document gives non-negative numbers as unsigned, but JSON built in code from a
      // signed int holds them as signed, so this branch accepts them as well.
      if (v >= 0 && static_cast<uint64_t>(v) <= static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return value = static_cast<T>(v), true;
    }
  } else {
    mismatch(c, "an integer", j);
    return false;
  }
  c.report("integer " + j.dump() + " is out of range");
  return false;
}

/// Element-wise arrays of fixed length (vectors, quaternions, matrices, colours).
template <class E, size_t N>
Json writeNumbers(const E (&v)[N]) {
  Json out = Json::array();
  for (size_t i = 0; i < N; ++i) {
    if constexpr (std::is_floating_point_v<E>)
      out.push_back(writeFloat(v[i]));
    else
      out.push_back(v[i]);
  }
  return out;
}
template <class E, size_t N>
bool readNumbers(const Json& j, E (&v)[N], ReadContext& c) {
  // The length must match exactly: three numbers for a four-part value are refused, not padded.
  if (!j.is_array() || j.size() != N) {
    c.report("expected " + std::to_string(N) + " numbers, found " +
             (j.is_array() ? std::to_string(j.size()) + " values" : std::string(kindName(j))));
    return false;
  }
  // Numbers gather here first, so a bad third element does not leave the first two overwritten.
  E tmp[N];
  for (size_t i = 0; i < N; ++i) {
    PathPiece piece(c, "[" + std::to_string(i) + "]");
    bool ok;
    if constexpr (std::is_floating_point_v<E>)
      ok = readFloat(j[i], tmp[i], c);
    else
      ok = readInteger(j[i], tmp[i], c);
    if (!ok) return false;
  }
  for (size_t i = 0; i < N; ++i) v[i] = tmp[i];
  return true;
}

// Takes a non-const reference because onBeforeStore may change the value. The order of the
// branches matters: a type with declared fields is taken before any built-in rule, and bool comes
// before the integral branch, which would also match it.
template <class T>
Json write(T& value, WriteContext& c) {
  if constexpr (Access::hasFields<T>) {
    beforeStore(value);
    return writeFields(value, c);
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_enum_v<T>) {
    std::string_view name = types::enumName(value);
    if (!name.empty()) return std::string(name);
    // A value without a name is stored as its number, which read accepts in turn.
    return static_cast<std::underlying_type_t<T>>(value);
  } else if constexpr (std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_floating_point_v<T>) {
    return writeFloat(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (validUtf8(value)) return value;
    return Json{{"bytes", hexBytes(value)}};  // JSON text must be UTF-8: keep other bytes as hex
  } else if constexpr (IsGlmVec<T>::value) {
    typename T::value_type v[T::length()];
    for (glm::length_t i = 0; i < T::length(); ++i) v[i] = value[i];
    return writeNumbers(v);
  } else if constexpr (std::is_same_v<T, Quat>) {
    float v[4] = {value.x, value.y, value.z, value.w};
    return writeNumbers(v);
  } else if constexpr (std::is_same_v<T, Mat4>) {
    float v[16];
    // Matrices go column by column: i = 6 is column 1, row 2, and a translation lands in elements
    // 12 to 14.
    for (int i = 0; i < 16; ++i) v[i] = value[i / 4][i % 4];
    return writeNumbers(v);
  } else if constexpr (std::is_same_v<T, Color>) {
    float v[4] = {value.r, value.g, value.b, value.a};
    return writeNumbers(v);
  } else if constexpr (std::is_same_v<T, Color32>) {
    unsigned v[4] = {value.r, value.g, value.b, value.a};
    return writeNumbers(v);
  } else if constexpr (std::is_same_v<T, Rect>) {
    float v[4] = {value.x, value.y, value.width, value.height};
    return writeNumbers(v);
  } else if constexpr (IsRef<T>::value) {
    Object* o = value.get();
    if (!o) return nullptr;
    int64_t id = c.idOf(o);
    // Id 0 means the object is not part of what is being stored. The loss is reported, and the
    // reference will load as empty.
    if (id == 0) {
      c.report("refers to \"" + o->name() + "\" outside the stored hierarchy; stored as empty");
      return nullptr;
    }
    return id;
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return nullptr;
    return write(*value, c);
  } else if constexpr (IsShared<T>::value) {
    // Reading fills the pointed-to object in place, which a const element type would not allow.
    static_assert(!std::is_const_v<typename T::element_type>, "a shared value is stored when it can be read back");
    if (!value) return nullptr;
    // The content is written out in full at each holder; nothing in the JSON records that two
    // pointers share it.
    return write(*value, c);
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    Json out = Json::array();
    for (size_t i = 0; i < value.size(); ++i) {
      PathPiece piece(c, "[" + std::to_string(i) + "]");
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        // A vector of bool yields proxies, which cannot bind to the reference that write takes, so
        // the bit is copied out first.
        bool b = value[i];
        out.push_back(write(b, c));
      } else {
        out.push_back(write(value[i], c));
      }
    }
    return out;
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    // Text keys become the keys of a JSON object. Other key types cannot, so those maps are stored
    // as a list of [key, value] pairs.
    if constexpr (std::is_same_v<K, std::string>) {
      Json out = Json::object();
      for (auto& [k, v] : value) {
        PathPiece piece(c, "[\"" + k + "\"]");
        out[k] = write(v, c);
      }
      return out;
    } else {
      // Pairs in key order where keys have one, so a hash map stores the same text each time.
      std::vector<typename T::value_type*> entries;
      for (auto& entry : value) entries.push_back(&entry);
      if constexpr (std::totally_ordered<K>)
        std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
      Json out = Json::array();
      for (size_t i = 0; i < entries.size(); ++i) {
        PathPiece piece(c, "[" + std::to_string(i) + "]");
        // Keys inside a map are const and write needs a non-const reference, so it gets a copy.
        K key = entries[i]->first;
        out.push_back(Json::array({write(key, c), write(entries[i]->second, c)}));
      }
      return out;
    }
  } else {
    // The condition depends on T, so it fails only when the branch is really chosen for some type.
    static_assert(sizeof(T) == 0, "this type cannot be stored: declare CRANKSET_STORED in it");
  }
}

// Reads into an existing value and so merges: what the document leaves out or gets wrong generally
// keeps what the caller had. Failures go to the context's issues; there is no return value to
// check.
template <class T>
void read(const Json& j, T& value, ReadContext& c) {
  if constexpr (Access::hasFields<T>) {
    if (!j.is_object()) return mismatch(c, "an object", j);
    readFields(j, value, c);
    // Runs even when some fields were reported, so the hook must cope with fields still at their
    // earlier values.
    afterLoad(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return mismatch(c, "true or false", j);
    value = j.get<bool>();
  } else if constexpr (std::is_enum_v<T>) {
    if (j.is_string()) {
      if (auto v = types::enumParse<T>(j.get_ref<const std::string&>()))
        value = *v;
      else
        c.report("unknown value \"" + j.get<std::string>() + "\" of " + std::string(simpleTypeName<T>()));
      return;
    }
    // Numbers are checked only against the range of the underlying type, so a number that matches
    // no named value is accepted.
    std::underlying_type_t<T> raw{};
    if (j.is_number_integer() || j.is_number_unsigned()) {
      if (readInteger(j, raw, c)) value = static_cast<T>(raw);
      return;
    }
    mismatch(c, "a value name", j);
  } else if constexpr (std::is_integral_v<T>) {
    readInteger(j, value, c);
  } else if constexpr (std::is_floating_point_v<T>) {
    readFloat(j, value, c);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) {
      value = j.get<std::string>();
      return;
    }
    // Only an object with "bytes" as its single key counts as hex text, the form write uses for
    // text that is not UTF-8.
    if (j.is_object() && j.size() == 1 && j.contains("bytes") && j["bytes"].is_string()) {
      std::string out;
      if (unhexBytes(j["bytes"].get_ref<const std::string&>(), out)) {
        value = std::move(out);
        return;
      }
    }
    mismatch(c, "a text", j);
  } else if constexpr (IsGlmVec<T>::value) {
    typename T::value_type v[T::length()];
    if (readNumbers(j, v, c))
      for (glm::length_t i = 0; i < T::length(); ++i) value[i] = v[i];
  } else if constexpr (std::is_same_v<T, Quat>) {
    float v[4];
    // The list holds x, y, z, w but the constructor takes w first.
    if (readNumbers(j, v, c)) value = Quat(v[3], v[0], v[1], v[2]);
  } else if constexpr (std::is_same_v<T, Mat4>) {
    float v[16];
    if (readNumbers(j, v, c))
      for (int i = 0; i < 16; ++i) value[i / 4][i % 4] = v[i];
  } else if constexpr (std::is_same_v<T, Color>) {
    float v[4];
    if (readNumbers(j, v, c)) value = Color(v[0], v[1], v[2], v[3]);
  } else if constexpr (std::is_same_v<T, Color32>) {
    // Reading into uint8_t gives each channel its range check: 256 is reported and the colour
    // stays as it was.
    uint8_t v[4];
    if (readNumbers(j, v, c)) value = Color32{v[0], v[1], v[2], v[3]};
  } else if constexpr (std::is_same_v<T, Rect>) {
    float v[4];
    if (readNumbers(j, v, c)) value = Rect{v[0], v[1], v[2], v[3]};
  } else if constexpr (IsRef<T>::value) {
    using Target = std::remove_pointer_t<decltype(value.get())>;
    // Null clears the reference, whereas a bad id leaves it pointing where it did.
    if (j.is_null()) return value.reset();
    int64_t id = 0;
    if (!readInteger(j, id, c)) return;
    Object* o = c.objectOf(id);
    if (!o) return c.report("refers to id " + std::to_string(id) + ", which is not in the document");
    if constexpr (std::is_same_v<Target, Transform>) {
      // A transform is stored under the id of its game object, so the lookup may give the game
      // object and the transform has to be fetched from it.
      if (o->kind() == ObjectKind::GameObject) o = static_cast<GameObject*>(o)->transform();
    }
    // An id can name an object of another class than the field holds; the checked cast turns that
    // into an issue instead of a bad pointer.
    Target* t = dynamic_cast<Target*>(o);
    if (!t)
      return c.report("refers to id " + std::to_string(id) + ", which is not a " +
                      std::string(simpleTypeName<Target>()));
    value = t;
  } else if constexpr (IsShared<T>::value) {
    // Read into the shared value itself: every holder sees the change, as sharing means.
    if (j.is_null()) return value.reset();
    if (!value) value = std::make_shared<typename T::element_type>();
    read(j, *value, c);
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) return value.reset();
    typename T::value_type v{};
    // Starting from the present value lets a partial document keep the rest of it. The work is
    // done on a copy, and an issue raised inside leaves the optional untouched.
    if (value) v = *value;
    const size_t before = c.issues ? c.issues->size() : 0;
    read(j, v, c);
    if (!c.issues || c.issues->size() == before) value = std::move(v);
  } else if constexpr (IsVector<T>::value) {
    if (!j.is_array()) return mismatch(c, "a list", j);
    // Elements that cannot be read are left out; the others keep their order.
    T out;
    for (size_t i = 0; i < j.size(); ++i) {
      PathPiece piece(c, "[" + std::to_string(i) + "]");
      // Starting from the element there was keeps what the document leaves out (and a shared
      // value's identity) when a live list is read again.
      typename T::value_type e = i < value.size() ? typename T::value_type(value[i]) : typename T::value_type{};
      const size_t before = c.issues ? c.issues->size() : 0;
      read(j[i], e, c);
      // A plain element with an issue is dropped, so [1, "x", 3] loads as 1, 3. A type with
      // declared fields is kept, because its good fields were read and the others still hold
      // usable values.
      if (!c.issues || c.issues->size() == before || Access::hasFields<typename T::value_type>) out.push_back(e);
    }
    // The list takes its length from the document, so old elements beyond that are gone.
    value = std::move(out);
  } else if constexpr (IsArray<T>::value) {
    if (!j.is_array()) return mismatch(c, "a list", j);
    if (j.size() != value.size())
      c.report("expected " + std::to_string(value.size()) + " elements, found " + std::to_string(j.size()));
    // Reads the part both have in common, directly into the array. Two elements for an array of
    // three set the first two and leave the third alone.
    for (size_t i = 0; i < j.size() && i < value.size(); ++i) {
      PathPiece piece(c, "[" + std::to_string(i) + "]");
      read(j[i], value[i], c);
    }
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    using V = typename T::mapped_type;
    // Maps are rebuilt, so keys missing from the document disappear. Unlike list elements, the
    // values start from defaults, not from the entry that was there.
    T out;
    if constexpr (std::is_same_v<K, std::string>) {
      if (!j.is_object()) return mismatch(c, "an object", j);
      for (auto it = j.begin(); it != j.end(); ++it) {
        PathPiece piece(c, "[\"" + it.key() + "\"]");
        V v{};
        const size_t before = c.issues ? c.issues->size() : 0;
        read(it.value(), v, c);
        if (!c.issues || c.issues->size() == before || Access::hasFields<V>) out[it.key()] = std::move(v);
      }
    } else {
      if (!j.is_array()) return mismatch(c, "a list of [key, value] pairs", j);
      for (size_t i = 0; i < j.size(); ++i) {
        PathPiece piece(c, "[" + std::to_string(i) + "]");
        if (!j[i].is_array() || j[i].size() != 2) {
          mismatch(c, "a [key, value] pair", j[i]);
          continue;
        }
        K k{};
        V v{};
        const size_t before = c.issues ? c.issues->size() : 0;
        read(j[i][0], k, c);
        read(j[i][1], v, c);
        // One count covers both reads, so an issue in either the key or the value drops the pair.
        // If a key appears twice, the later pair wins.
        if (!c.issues || c.issues->size() == before) out[std::move(k)] = std::move(v);
      }
    }
    value = std::move(out);
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be stored: declare CRANKSET_STORED in it");
  }
}

/// What the hierarchy code needs of a stored component class.
struct ComponentCodec {
  std::string name;  // the type's name in documents (qualified C++ name, see portableName)
  std::type_index type;
  Component* (*add)(GameObject& object);
  // The hooks are separate because write and read here handle only the component's fields. Whoever
  // uses the codec calls beforeStore before write and afterLoad after read.
  void (*beforeStore)(Component& c);
  Json (*write)(Component& c, WriteContext& context);
  void (*read)(const Json& fields, Component& c, ReadContext& context);
  void (*afterLoad)(Component& c);
  std::vector<FieldInfo> (*describe)(Component& c);
};
bool addComponentCodec(ComponentCodec codec);
/// The codec of a component class, or nullptr when it stores nothing.
const ComponentCodec* findCodec(std::type_index type);

// The lambdas capture nothing, which is what lets them convert to the function pointers of
// ComponentCodec; T is fixed in them at compile time.
template <class T>
bool registerComponent() {
  static_assert(std::is_base_of_v<Component, T>, "CRANKSET_STORED_COMPONENT: T must be a component");
  static_assert(Access::hasFields<T>, "CRANKSET_STORED_COMPONENT: declare CRANKSET_STORED(...) in the class");
  return addComponentCodec(
      {portableTypeName<T>(), std::type_index(typeid(T)), [](GameObject& o) -> Component* { return o.add<T>(); },
       [](Component& c) { beforeStore(static_cast<T&>(c)); },
       [](Component& c, WriteContext& context) { return writeFields(static_cast<T&>(c), context); },
       [](const Json& j, Component& c, ReadContext& context) { readFields(j, static_cast<T&>(c), context); },
       [](Component& c) { afterLoad(static_cast<T&>(c)); },
       [](Component& c) { return describeFields(static_cast<T&>(c)); }});
}

}  // namespace detail

// Stores a single value outside any hierarchy, so references come out as null, and with no issue
// list in the context the caller is not told. The value may be changed by its onBeforeStore.
template <class T>
Json toJson(T& value) {
  detail::WriteContext c;
  return detail::write(value, c);
}
// Loads over the given value and returns what went wrong; an empty list means no problem was
// found. With issues the value may be partly updated. No ids can be resolved here, so any
// reference other than null is reported and left as it was.
template <class T>
std::vector<Issue> fromJson(const Json& json, T& value) {
  std::vector<Issue> issues;
  detail::ReadContext c;
  c.issues = &issues;
  detail::read(json, value, c);
  return issues;
}

}  // namespace engine::serialize
