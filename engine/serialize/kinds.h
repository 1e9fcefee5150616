/*
 * Sorts a type at compile time by partial specialization: each primary template answers false, and
 * the specialization for the real container answers true. describeValue tests these in an if
 * constexpr chain to choose its branch. Matching is on the exact type, so a const std::vector<int>
 * is not a vector here.
 */
#pragma once
// Which stored kind a C++ type is: the traits the serializer and the field descriptions share.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine::serialize::detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
// Ordered and hashed maps share one trait, so code that tests IsMap must work for both and cannot
// count on key order.
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsGlmVec : std::false_type {};
template <glm::length_t L, class T, glm::qualifier Q>
struct IsGlmVec<glm::vec<L, T, Q>> : std::true_type {};

template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};

}  // namespace engine::serialize::detail
