#pragma once
// Compile-time names of C++ types, for objects named after their class.
#include <string_view>

// The compiler's spelling of T. It lives in the global namespace because GCC leaves out the
// namespace of a type that shares the function's own ("Animator" inside namespace engine).
template <class T>
constexpr std::string_view crankset_pretty_type_name() {
  return __PRETTY_FUNCTION__;  // "... [with T = Pelmar::X; std::string_view = ...]"
}

namespace engine {

/// Qualified name of T as the compiler spells it ("Pelmar::FingerZoomManager", "engine::Animator").
template <class T>
constexpr std::string_view qualifiedTypeName() {
  std::string_view p = crankset_pretty_type_name<T>();
  auto start = p.find("T = ") + 4;
  auto end = p.find_first_of(";]", start);
  return p.substr(start, end - start);
}

/// Name of T without namespaces or template arguments' namespaces ("FingerZoomManager").
template <class T>
constexpr std::string_view simpleTypeName() {
  std::string_view q = qualifiedTypeName<T>();
  auto angle = q.find('<');
  std::string_view head = q.substr(0, angle);
  auto colon = head.rfind("::");
  return colon == std::string_view::npos ? q : q.substr(colon + 2);
}

}  // namespace engine
