#pragma once
// The type registry: classes by simple name and module with a factory, the names of enumerations,
// and the names of members. What a reflective runtime would answer, for code that finds a class
// from a text (a state named after an enumeration value) or reads a member's name.
//
// Registration is one line next to the class, at namespace scope, in the class's header:
//
//   namespace Pelmar {
//   class RunState : public State { ... float speed; };
//   CRANKSET_REGISTER_CLASS_AS(RunState, State, "com.pelmar");  // create<State>() makes one
//   CRANKSET_REGISTER_MEMBERS(RunState, speed);
//   enum class Mode { Idle, Run };
//   CRANKSET_REGISTER_ENUM(Mode, Idle, Run);
//   }
//
// Each translation unit that includes the header registers again (registration is idempotent),
// so a class is known whenever code that can use it is linked in. Registration and lookups are
// meant for start-up and tools; lookups are linear scans over a few hundred entries at most.
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/type_name.h"

namespace engine::types {

/// The module of the game's own classes (the module lookups fall back to).
inline constexpr std::string_view kMainModule = "main";

struct ClassInfo {
  std::string name;           // simple name ("RunState")
  std::string qualifiedName;  // as C++ spells it without anonymous namespaces ("Pelmar::RunState")
  std::string module;         // "com.pelmar", "com.pelmar.tools", kMainModule ...
  std::type_index type;       // the class
  std::type_index base;       // what the factory hands out (the class itself unless registered _AS)
  void* (*make)();            // new object as a `base*`; nullptr when the class cannot be made
  void (*release)(void*);     // deletes what make returned
};

namespace detail {
const ClassInfo* addClass(ClassInfo info);
void addEnum(std::type_index type, std::vector<std::string> names, std::vector<long long> values);
const std::vector<std::string>* enumNames(std::type_index type);
const std::vector<long long>* enumValues(std::type_index type);

struct MemberKey {
  std::type_index pointerType;
  std::array<unsigned char, 16> bytes{};
  size_t size = 0;
  bool operator==(const MemberKey& o) const {
    return pointerType == o.pointerType && size == o.size && std::memcmp(bytes.data(), o.bytes.data(), size) == 0;
  }
};
template <class P>
MemberKey memberKey(P pointer) {
  static_assert(sizeof(P) <= 16, "member pointer larger than expected");
  MemberKey key{std::type_index(typeid(P))};
  std::memcpy(key.bytes.data(), &pointer, sizeof(P));
  key.size = sizeof(P);
  return key;
}
void addMember(std::type_index owner, MemberKey key, std::string name);
const std::string* memberName(const MemberKey& key);
const std::vector<std::string>* memberNames(std::type_index owner);

template <class T, class Base>
const ClassInfo* registerClass(std::string_view module) {
  static_assert(std::is_base_of_v<Base, T>, "a class is registered as itself or as one of its bases");
  void* (*make)() = nullptr;
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    make = [] { return static_cast<void*>(static_cast<Base*>(new T())); };
  return addClass({std::string(simpleTypeName<T>()), portableTypeName<T>(), std::string(module),
                   std::type_index(typeid(T)), std::type_index(typeid(Base)), make,
                   [](void* p) { delete static_cast<Base*>(p); }});
}

// Splits "A, B, C" (a macro's stringised arguments) into names.
std::vector<std::string> splitNames(std::string_view list);

template <class E>
bool registerEnum(std::string_view names, std::vector<E> values) {
  std::vector<long long> raw;
  for (E v : values) raw.push_back(static_cast<long long>(v));
  addEnum(std::type_index(typeid(E)), splitNames(names), std::move(raw));
  return true;
}

template <class T, class... P>
bool registerMembers(std::string_view names, P... pointers) {
  std::vector<std::string> split = splitNames(names);
  size_t i = 0;
  (addMember(std::type_index(typeid(T)), memberKey(pointers), split.at(i++)), ...);
  return true;
}
}  // namespace detail

/// The registered class T, or nullptr.
const ClassInfo* find(std::type_index type);
template <class T>
const ClassInfo* of() {
  return find(std::type_index(typeid(T)));
}
/// Classes of `module` whose simple name is `name`, in registration order.
std::vector<const ClassInfo*> find(std::string_view name, std::string_view module);
/// Every class of `module`, in registration order.
std::vector<const ClassInfo*> classes(std::string_view module);
/// Whether any class is registered in `module` (a module nobody registered into "cannot load").
bool hasModule(std::string_view module);

/// A new object of the class, as a Base; nullptr when the class is not registered as Base (or
/// as itself when Base is the class) or cannot be made.
template <class Base>
std::unique_ptr<Base> create(const ClassInfo& info) {
  if (!info.make) return nullptr;
  if (info.base == std::type_index(typeid(Base))) return std::unique_ptr<Base>(static_cast<Base*>(info.make()));
  return nullptr;
}

/// Names of an enumeration's values in declaration order; empty when it is not registered.
template <class E>
const std::vector<std::string>& enumNames() {
  static const std::vector<std::string> none;
  const auto* names = detail::enumNames(std::type_index(typeid(E)));
  return names ? *names : none;
}
/// The values of a registered enumeration in declaration order.
template <class E>
std::vector<E> enumValues() {
  std::vector<E> out;
  if (const auto* raw = detail::enumValues(std::type_index(typeid(E))))
    for (long long v : *raw) out.push_back(static_cast<E>(v));
  return out;
}
/// The declared name of a value ("" when unknown).
template <class E>
std::string_view enumName(E value) {
  const auto* raw = detail::enumValues(std::type_index(typeid(E)));
  const auto* names = detail::enumNames(std::type_index(typeid(E)));
  if (!raw || !names) return {};
  for (size_t i = 0; i < raw->size(); ++i)
    if ((*raw)[i] == static_cast<long long>(value)) return (*names)[i];
  return {};
}
/// The value with that declared name.
template <class E>
std::optional<E> enumParse(std::string_view name) {
  const auto* raw = detail::enumValues(std::type_index(typeid(E)));
  const auto* names = detail::enumNames(std::type_index(typeid(E)));
  if (!raw || !names) return std::nullopt;
  for (size_t i = 0; i < names->size(); ++i)
    if ((*names)[i] == name) return static_cast<E>((*raw)[i]);
  return std::nullopt;
}

/// The name of a registered member (field or accessor): memberName(&RunState::speed) is "speed".
/// Throws std::invalid_argument for a member nobody registered.
template <class C, class M>
const std::string& memberName(M C::*member) {
  if (const std::string* name = detail::memberName(detail::memberKey(member))) return *name;
  throw std::invalid_argument("member of " + std::string(qualifiedTypeName<C>()) +
                              " is not registered (CRANKSET_REGISTER_MEMBERS)");
}
/// Registered member names of T in registration order (empty when none).
template <class T>
const std::vector<std::string>& memberNames() {
  static const std::vector<std::string> none;
  const auto* names = detail::memberNames(std::type_index(typeid(T)));
  return names ? *names : none;
}

}  // namespace engine::types

#define CRANKSET_TYPES_CAT2(a, b) a##b
#define CRANKSET_TYPES_CAT(a, b) CRANKSET_TYPES_CAT2(a, b)
#define CRANKSET_TYPES_UNIQUE CRANKSET_TYPES_CAT(crankset_registered_, __COUNTER__)

// Pointer-to-member list for CRANKSET_REGISTER_MEMBERS (up to 12 members per line).
#define CRANKSET_TYPES_PM1(T, a) &T::a
#define CRANKSET_TYPES_PM2(T, a, ...) &T::a, CRANKSET_TYPES_PM1(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM3(T, a, ...) &T::a, CRANKSET_TYPES_PM2(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM4(T, a, ...) &T::a, CRANKSET_TYPES_PM3(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM5(T, a, ...) &T::a, CRANKSET_TYPES_PM4(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM6(T, a, ...) &T::a, CRANKSET_TYPES_PM5(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM7(T, a, ...) &T::a, CRANKSET_TYPES_PM6(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM8(T, a, ...) &T::a, CRANKSET_TYPES_PM7(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM9(T, a, ...) &T::a, CRANKSET_TYPES_PM8(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM10(T, a, ...) &T::a, CRANKSET_TYPES_PM9(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM11(T, a, ...) &T::a, CRANKSET_TYPES_PM10(T, __VA_ARGS__)
#define CRANKSET_TYPES_PM12(T, a, ...) &T::a, CRANKSET_TYPES_PM11(T, __VA_ARGS__)
#define CRANKSET_TYPES_COUNT(...) CRANKSET_TYPES_COUNT_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define CRANKSET_TYPES_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, n, ...) n

/// Registers class T of `module`; create<T>() makes one.
#define CRANKSET_REGISTER_CLASS(T, module)                                                \
  [[maybe_unused]] static const ::engine::types::ClassInfo* const CRANKSET_TYPES_UNIQUE = \
      ::engine::types::detail::registerClass<T, T>(module)
/// Registers class T of `module`, made as its base Base (create<Base>()).
#define CRANKSET_REGISTER_CLASS_AS(T, Base, module)                                       \
  [[maybe_unused]] static const ::engine::types::ClassInfo* const CRANKSET_TYPES_UNIQUE = \
      ::engine::types::detail::registerClass<T, Base>(module)
/// Registers the names of an enumeration's values: CRANKSET_REGISTER_ENUM(Mode, Idle, Run).
#define CRANKSET_REGISTER_ENUM(E, ...)                            \
  [[maybe_unused]] static const bool CRANKSET_TYPES_UNIQUE =      \
      ::engine::types::detail::registerEnum<E>(#__VA_ARGS__, [] { \
        using enum E;                                             \
        return std::vector<E>{__VA_ARGS__};                       \
      }())
/// Registers member names: CRANKSET_REGISTER_MEMBERS(RunState, speed, name).
#define CRANKSET_REGISTER_MEMBERS(T, ...)                                                                 \
  [[maybe_unused]] static const bool CRANKSET_TYPES_UNIQUE = ::engine::types::detail::registerMembers<T>( \
      #__VA_ARGS__, CRANKSET_TYPES_CAT(CRANKSET_TYPES_PM, CRANKSET_TYPES_COUNT(__VA_ARGS__))(T, __VA_ARGS__))
