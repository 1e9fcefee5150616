#pragma once
// Declaring stored fields, without the serializer: what a public header of a storing class needs.
//
//   class Spinner : public engine::Component {
//    public:
//     float speed = 90;
//    private:
//     Mode mode_ = Mode::Idle;
//     CRANKSET_STORED(speed, mode_);   // inside the class body; private fields are fine
//   };
//
// The class's .cpp file includes engine/serialize/serialize.h and registers a component class
// there with CRANKSET_STORED_COMPONENT(Spinner), so its header stays free of the JSON library.
// The stored kinds, notifications and document format are described in serialize.h.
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
/// "a, b_, c" -> {"a", "b_", "c"}: the field names of a CRANKSET_STORED list.
std::vector<std::string> splitNames(std::string_view list);
}  // namespace detail

}  // namespace engine::serialize

/// Declares the stored fields of the enclosing class (see the top of this header).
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
