// The C library's float sine, cosine, arc functions and power, defined by the program itself
// (see engine_math_libc in CMakeLists.txt). A shared library's call to sinf binds to the first
// definition in load order, and the executable comes first, so Bullet's rotations use the same
// bits as ours on every platform. Only what Bullet imports is replaced: the C names of exp,
// log and the double functions stay the system's.
//
// No C header here: glibc's declarations carry attributes these definitions need not repeat.
#include "engine/math/elementary.h"

extern "C" {
float sinf(float x) { return engine::math::sin(x); }
float cosf(float x) { return engine::math::cos(x); }
void sincosf(float x, float* s, float* c) { engine::math::sincos(x, *s, *c); }
float asinf(float x) { return engine::math::asin(x); }
float acosf(float x) { return engine::math::acos(x); }
float atan2f(float y, float x) { return engine::math::atan2(y, x); }
float powf(float x, float y) { return engine::math::pow(x, y); }
}
