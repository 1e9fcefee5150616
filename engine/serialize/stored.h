#pragma once
// The declaration of stored fields (CRANKSET_STORED and friends), apart from the serializer:
// a class that declares its fields includes only this; the code that saves and loads includes
// engine/serialize/serialize.h. See serialize.h for what may be stored and how.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine::serialize {

/// The stored fields of a class; found through its CRANKSET_STORED declaration.
struct Access {
  template <class T, class V>
  static void fields(T& object, V& visitor) {
    object.crankset_stored_fields_(visitor);
  }
  template <class T>
  static constexpr bool hasFields = requires(T& t, int& v) {
    t.template crankset_stored_fields_<int>(v);
  };
};

namespace detail {
/// "a, b_, c" -> {"a", "b_", "c"}.
std::vector<std::string> splitNames(std::string_view list);
}  // namespace detail

}  // namespace engine::serialize

/// Declares the stored fields of the enclosing class (see engine/serialize/serialize.h).
#define CRANKSET_STORED(...)                                                                             \
  friend struct ::engine::serialize::Access;                                                             \
  template <class CranksetVisitor>                                                                       \
  void crankset_stored_fields_(CranksetVisitor& visitor) {                                               \
    static const std::vector<std::string> names = ::engine::serialize::detail::splitNames(#__VA_ARGS__); \
    if constexpr (!std::is_same_v<CranksetVisitor, int>) visitor.fields(names, __VA_ARGS__);             \
  }
/// As CRANKSET_STORED, with the fields of a base class (which declares its own) stored first.
#define CRANKSET_STORED_WITH_BASE(Base, ...)                                                             \
  friend struct ::engine::serialize::Access;                                                             \
  template <class CranksetVisitor>                                                                       \
  void crankset_stored_fields_(CranksetVisitor& visitor) {                                               \
    static const std::vector<std::string> names = ::engine::serialize::detail::splitNames(#__VA_ARGS__); \
    if constexpr (!std::is_same_v<CranksetVisitor, int>) {                                               \
      ::engine::serialize::Access::fields(static_cast<Base&>(*this), visitor);                           \
      visitor.fields(names, __VA_ARGS__);                                                                \
    }                                                                                                    \
  }
