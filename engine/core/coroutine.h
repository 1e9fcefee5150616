#pragma once
// The C++20 coroutine support types, for every build. The browser build's C++ library (libc++ 13
// in Debian's Emscripten 3.1.6) still has them only in <experimental/coroutine>; the compiler
// (clang 14) looks for them in std first, so there they are named into std.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
