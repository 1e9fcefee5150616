#pragma once
// Compile-time names of C++ types, for objects named after their class.
#include <string>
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

/// `qualified` without its anonymous namespaces: GCC spells them "{anonymous}::", clang
/// "(anonymous namespace)::". The name a class is registered and stored under, so a document
/// written by one compiler's build reads in the other's. Two classes of one name in the anonymous
/// namespaces of different files share it: give stored classes a name of their own.
inline std::string portableName(std::string_view qualified) {
  std::string out(qualified);
  for (std::string_view anonymous : {std::string_view("{anonymous}::"), std::string_view("(anonymous namespace)::")})
    for (size_t at = out.find(anonymous); at != std::string::npos; at = out.find(anonymous, at))
      out.erase(at, anonymous.size());
  return out;
}

/// qualifiedTypeName<T>() without anonymous namespaces (see portableName).
template <class T>
std::string portableTypeName() {
  return portableName(qualifiedTypeName<T>());
}

}  // namespace engine
