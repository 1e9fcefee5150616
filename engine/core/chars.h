#pragma once
// std::from_chars for every build. The browser build's C++ library (libc++ 13) has it only for
// integers; there floating-point text goes through strtod/strtof with from_chars' rules: no
// leading blanks, '+' or hex prefix, the value left alone on a range error. (Numbers are read in
// the "C" locale there, the only one a browser build has.)
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace engine {

template <class T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
#if !defined(__cpp_lib_to_chars)
  if constexpr (std::is_floating_point_v<T>) {
    const std::string text(first, last);
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool hex = text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] | 0x20) == 'x';
    if (text.empty() || text[0] == '+' || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r') || hex)
      return {first, std::errc::invalid_argument};
    errno = 0;
    char* end = nullptr;
    T parsed;
    if constexpr (std::is_same_v<T, float>)
      parsed = std::strtof(text.c_str(), &end);
    else
      parsed = T(std::strtod(text.c_str(), &end));
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    if (errno == ERANGE) return {ptr, std::errc::result_out_of_range};
    value = parsed;
    return {ptr, std::errc()};
  } else {
    return std::from_chars(first, last, value);
  }
#else
  return std::from_chars(first, last, value);
#endif
}

}  // namespace engine
