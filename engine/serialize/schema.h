#pragma once
// Descriptions of stored fields by kind, for tools that show and edit them (the inspector).
//
//   std::vector<engine::serialize::FieldInfo> fields = engine::serialize::describe(spinner);
//
// A description is of the type, not of the values: lists give the description of one element,
// references the test of what they may point to. Values themselves are read and written as
// JSON through engine/serialize/live.h. Describing walks the declared fields once and allocates
// the description; tools keep one per type.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/type_registry.h"
#include "engine/math/math.h"
#include "engine/serialize/kinds.h"
#include "engine/serialize/stored.h"

namespace engine::serialize {

enum class FieldKind : uint8_t {
  Bool,
  Integer,    // min/max hold the type's range
  Float,      // min/max are -inf/inf
  Enum,       // stored by name (enumNames; empty when the enum is not registered: a number)
  Text,       //
  Vector,     // `length` numbers (integral when `integral`)
  Color,      // four floats 0..1 (Color) or bytes (Color32, integral)
  Quat,       // [x, y, z, w]
  Rect,       // [x, y, width, height]
  Matrix,     // 16 floats, column by column
  List,       // `element` describes one element; fixed length when `length` > 0 (std::array)
  Map,        // `element` describes one value; keys are text when `textKeys`
  Optional,   // `element` describes the value; null when absent
  Shared,     // a shared value (std::shared_ptr); `fields` describe it; null when absent
  Reference,  // an object or component of the same hierarchy (`accepts` tests a candidate)
  Struct,     // `fields`
};

struct FieldInfo {
  std::string name;  // "" for list elements and optional values
  FieldKind kind = FieldKind::Struct;
  int length = 0;
  bool integral = false;
  bool textKeys = false;
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  std::vector<std::string> enumNames;
  std::string typeName;                       // structs, enums and reference targets
  bool (*accepts)(Object* object) = nullptr;  // references: whether `object` may be referred to
  std::vector<FieldInfo> fields;              // structs and shared values
  std::shared_ptr<const FieldInfo> element;   // lists, maps and optionals
};

template <class T>
FieldInfo describeValue(std::string name, T& value);

namespace detail {

struct Describer {
  std::vector<FieldInfo>& out;
  template <class... F>
  void fields(const std::vector<std::string>& names, F&... f) {
    size_t i = 0;
    (out.push_back(describeValue(names[i++], f)), ...);
  }
};

template <class T>
std::vector<FieldInfo> describeFields(T& value) {
  std::vector<FieldInfo> out;
  Describer d{out};
  Access::fields(value, d);
  return out;
}

template <class Target>
bool accepts(Object* o) {
  if (!o) return false;
  if constexpr (std::is_same_v<Target, Transform>)
    return o->kind() == ObjectKind::GameObject || dynamic_cast<Target*>(o);
  return dynamic_cast<Target*>(o) != nullptr;
}

template <class E>
std::shared_ptr<const FieldInfo> describeElement() {
  E e{};
  return std::make_shared<const FieldInfo>(describeValue(std::string(), e));
}

}  // namespace detail

template <class T>
FieldInfo describeValue(std::string name, T& value) {
  using namespace detail;
  FieldInfo f;
  f.name = std::move(name);
  if constexpr (Access::hasFields<T>) {
    f.kind = FieldKind::Struct;
    f.typeName = std::string(simpleTypeName<T>());
    f.fields = describeFields(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    f.kind = FieldKind::Bool;
  } else if constexpr (std::is_enum_v<T>) {
    f.kind = FieldKind::Enum;
    f.typeName = std::string(simpleTypeName<T>());
    if (const auto* names = types::detail::enumNames(std::type_index(typeid(T)))) f.enumNames = *names;
  } else if constexpr (std::is_integral_v<T>) {
    f.kind = FieldKind::Integer;
    f.integral = true;
    f.min = double(std::numeric_limits<T>::lowest());
    f.max = double(std::numeric_limits<T>::max());
  } else if constexpr (std::is_floating_point_v<T>) {
    f.kind = FieldKind::Float;
  } else if constexpr (std::is_same_v<T, std::string>) {
    f.kind = FieldKind::Text;
  } else if constexpr (IsGlmVec<T>::value) {
    f.kind = FieldKind::Vector;
    f.length = int(T::length());
    f.integral = std::is_integral_v<typename T::value_type>;
  } else if constexpr (std::is_same_v<T, Color> || std::is_same_v<T, Color32>) {
    f.kind = FieldKind::Color;
    f.length = 4;
    f.integral = std::is_same_v<T, Color32>;
  } else if constexpr (std::is_same_v<T, Quat>) {
    f.kind = FieldKind::Quat;
    f.length = 4;
  } else if constexpr (std::is_same_v<T, Rect>) {
    f.kind = FieldKind::Rect;
    f.length = 4;
  } else if constexpr (std::is_same_v<T, Mat4>) {
    f.kind = FieldKind::Matrix;
    f.length = 16;
  } else if constexpr (IsRef<T>::value) {
    using Target = std::remove_pointer_t<decltype(value.get())>;
    f.kind = FieldKind::Reference;
    f.typeName = std::string(simpleTypeName<Target>());
    f.accepts = &detail::accepts<Target>;
  } else if constexpr (IsOptional<T>::value) {
    f.kind = FieldKind::Optional;
    f.element = describeElement<typename T::value_type>();
  } else if constexpr (IsShared<T>::value) {
    using E = typename T::element_type;
    f.kind = FieldKind::Shared;
    f.typeName = std::string(simpleTypeName<E>());
    if (value) {
      f.fields = describeFields(*value);
    } else {
      E e{};
      f.fields = describeFields(e);
    }
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    f.kind = FieldKind::List;
    if constexpr (IsArray<T>::value) f.length = int(std::tuple_size_v<T>);
    f.element = describeElement<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    f.kind = FieldKind::Map;
    f.textKeys = std::is_same_v<typename T::key_type, std::string>;
    f.element = describeElement<typename T::mapped_type>();
  } else {
    static_assert(sizeof(T) == 0, "this type cannot be stored: declare CRANKSET_STORED in it");
  }
  return f;
}

/// The stored fields of an object whose class declares CRANKSET_STORED.
template <class T>
std::vector<FieldInfo> describe(T& object) {
  return detail::describeFields(object);
}

}  // namespace engine::serialize
