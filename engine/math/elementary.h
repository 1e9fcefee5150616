#pragma once
// Elementary functions that give the same bits on every platform and compiler.
//
// The C library's sinf, atan2f, powf... are not required to round alike, and do not: glibc,
// the browser's C library and other systems differ in the last bit for some inputs, and one bit
// in a rotation is enough to make two runs of the same race drift apart. These functions use
// only IEEE-754 operations that are exact by definition (+ - * / sqrt and conversions, with no
// contraction into fused multiply-adds), so every conforming platform computes the same result.
//
// How: the float argument is taken to double, reduced to a small interval (a multiple of pi/2
// with a three-part pi/2 below 2^19 and with the bits of 2/pi above it; a power of two for
// exp and log), a polynomial of our own (elementary_coefficients.py) is evaluated there in
// double, and the double result is rounded once to float. Every function below is within 1 ulp
// of the exact result (nearly always the correctly rounded float), checked against long double
// by tests/engine/math/elementary_test.cpp. Special values follow C's Annex F (NaN in, NaN
// out; sin(inf) is NaN; pow(x, 0) is 1; atan2 keeps the signs of zeros); errno is never set.
//
// Use these, never std::sin and friends, for anything that can reach the game's state.

namespace engine::math {

/// Sine, cosine and tangent of an angle in radians (any finite value).
float sin(float radians);
float cos(float radians);
float tan(float radians);
/// Both at once, sharing the range reduction.
void sincos(float radians, float& sine, float& cosine);

/// Arc sine and arc cosine of x in [-1, 1] (NaN outside), in radians: asin in [-pi/2, pi/2],
/// acos in [0, pi].
float asin(float x);
float acos(float x);
/// Arc tangent in radians, in [-pi/2, pi/2].
float atan(float x);
/// Angle of the point (x, y) in radians, in [-pi, pi].
float atan2(float y, float x);

/// e^x, 2^x, the natural and base-2 logarithms (NaN for x < 0, -inf for 0), and x^y.
float exp(float x);
float exp2(float x);
float log(float x);
float log2(float x);
float pow(float x, float y);

}  // namespace engine::math
