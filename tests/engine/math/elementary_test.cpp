/*
 * Measures how far the engine's single-precision math functions stray from the standard library's
 * `long double` versions. `sweep` produces the inputs, `ulpError` turns each result into a
 * distance in float steps, and `Worst` keeps the largest distance with the input that caused it.
 * Each accuracy test then makes one check per function, so a failure names the worst input instead
 * of listing thousands. `sincos` is instead compared bit for bit with `sin` and `cos`.
 */
#include "engine/math/elementary.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace m = engine::math;
using Ref1 = long double (*)(long double);

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kBound = 1.0f;  // ulp: the bound elementary.h states

/// Distance of `got` from the exact value `ref` in units of the last place of the float nearest
/// `ref`; infinities, zeros and NaN must match exactly (zeros with their sign).
double ulpError(float got, long double ref) {
  const float nearest = float(ref);
  if (std::isnan(ref)) return std::isnan(got) ? 0 : INFINITY;
  // A reference too large for a float becomes infinity here, so overflow must give infinity with
  // the right sign. A tiny nonzero reference that rounds to zero goes on to the distance below,
  // where neighbouring subnormals are still accepted.
  if (std::isinf(nearest) || ref == 0) {
    return std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(nearest) ? 0 : INFINITY;
  }
  const float a = std::fabs(nearest);
  // The gap to the next float above: 2^-23 for a reference of 1.
  const long double ulp = std::nextafter(a, kInf) - a;
  return double(std::fabs((long double)got - ref) / ulp);
}

/// Floats across every magnitude from the smallest subnormal up to `hi` (striding over bit
/// patterns), both signs, and `dense` evenly spaced values in [-span, span].
std::vector<float> sweep(float hi, int strided, float span, int dense) {
  std::vector<float> out;
  const uint32_t top = std::bit_cast<uint32_t>(hi);
  // Equal steps in the bit pattern give each power of two a similar share of samples. For the
  // largest float and 200000 strides the step is 10695, or about 784 samples per power of two.
  // `hi` must be positive.
  const uint32_t step = std::max<uint32_t>(1, top / uint32_t(strided));
  for (uint32_t b = 1; b <= top && b >= 1; b += step) {
    const float v = std::bit_cast<float>(b);
    out.push_back(v);
    out.push_back(-v);
  }
  // The bit steps are sparse in any one interval, so even spacing fills in the range around zero.
  for (int i = 0; i <= dense; ++i) out.push_back(-span + 2 * span * float(i) / float(dense));
  // `hi` is added by hand because the stride can step over it.
  for (float v : {0.0f, -0.0f, kInf, -kInf, kNaN, 1.0f, -1.0f, 0.5f, -0.5f, hi, -hi}) out.push_back(v);
  return out;
}

struct Worst {
  double error = 0;
  std::string at;
  void take(double e, const std::string& where) {
    // A NaN error compares false with everything, so it is tested separately and stored as
    // infinity, which exceeds any bound. The comma keeps both assignments under the `if`.
    if (e > error || std::isnan(e)) error = std::isnan(e) ? INFINITY : e, at = where;
  }
};

std::string show(float v) {
  char buf[64];
  // Hexadecimal notation shows the float exactly, so a failing input can be pasted back unchanged.
  std::snprintf(buf, sizeof buf, "%a", double(v));
  return buf;
}

struct Unary {
  const char* name;
  float (*fn)(float);
  Ref1 ref;
  std::vector<float> inputs;
};

TEST(Elementary, OneArgumentFunctionsStayWithinTheirBound) {
  const float big = std::numeric_limits<float>::max();
  // The ranges reach past where each function is defined or finite. `asin` and `acos` go to 1.5,
  // where the answer is NaN beyond 1, and the logarithms see negative values. `exp` overflows a
  // float near 88.7 and underflows near -104; `exp2` does so at 128 and around -150.
  const Unary cases[] = {
      // the whole range: the large arguments take the other reduction
      {"sin", m::sin, [](long double x) { return std::sin(x); }, sweep(big, 200000, 40, 100000)},
      {"cos", m::cos, [](long double x) { return std::cos(x); }, sweep(big, 200000, 40, 100000)},
      {"tan", m::tan, [](long double x) { return std::tan(x); }, sweep(big, 200000, 40, 100000)},
      {"asin", m::asin, [](long double x) { return std::asin(x); }, sweep(1.5f, 100000, 1, 100000)},
      {"acos", m::acos, [](long double x) { return std::acos(x); }, sweep(1.5f, 100000, 1, 100000)},
      {"atan", m::atan, [](long double x) { return std::atan(x); }, sweep(big, 100000, 4, 100000)},
      {"exp", m::exp, [](long double x) { return std::exp(x); }, sweep(200, 100000, 104, 100000)},
      {"exp2", m::exp2, [](long double x) { return std::exp2(x); }, sweep(200, 100000, 150, 100000)},
      {"log", m::log, [](long double x) { return std::log(x); }, sweep(big, 200000, 4, 100000)},
      {"log2", m::log2, [](long double x) { return std::log2(x); }, sweep(big, 200000, 4, 100000)},
  };
  for (const Unary& c : cases) {
    Worst worst;
    for (float x : c.inputs) worst.take(ulpError(c.fn(x), c.ref((long double)x)), show(x));
    EXPECT_LE(worst.error, kBound) << c.name << "(" << worst.at << ")";
  }
}

TEST(Elementary, SincosIsSinAndCos) {
  for (float x : sweep(std::numeric_limits<float>::max(), 20000, 10, 2000)) {
    float s, c;
    m::sincos(x, s, c);
    const float ws = m::sin(x), wc = m::cos(x);
    // Bits are compared because NaN, the result for infinite inputs, never equals itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(s), std::bit_cast<uint32_t>(ws)) << show(x);
    EXPECT_EQ(std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(wc)) << show(x);
  }
}

/// Pairs of the values C gives special results for, with ordinary values among them.
const std::vector<float>& specialValues() {
  // Odd, even and fractional values, in both signs, matter for `pow`: -2 to the power 3 is -8, but
  // to the power 2.5 it is NaN.
  static const std::vector<float> v = {0.0f,  -0.0f, kInf,  -kInf, kNaN,   1.0f,  -1.0f,  0.5f, -0.5f, 2.0f,
                                       -2.0f, 3.0f,  -3.0f, 0.75f, 1e-45f, 1e30f, -1e30f, 2.5f, -2.5f, 1e10f};
  return v;
}

TEST(Elementary, Atan2StaysWithinItsBoundAndKeepsTheSignsOfZeros) {
  Worst worst;
  std::vector<float> coordinates = sweep(std::numeric_limits<float>::max(), 600, 3, 200);
  for (float v : specialValues()) coordinates.push_back(v);
  // Each coordinate meets each other one, about two million pairs, so zeros and infinities occur
  // in all sign combinations.
  for (float y : coordinates) {
    for (float x : coordinates) {
      worst.take(ulpError(m::atan2(y, x), std::atan2((long double)y, (long double)x)), show(y) + ", " + show(x));
    }
  }
  EXPECT_LE(worst.error, kBound) << "atan2(" << worst.at << ")";
}

TEST(Elementary, PowStaysWithinItsBoundWithCsSpecialCases) {
  std::vector<float> bases = sweep(std::numeric_limits<float>::max(), 3000, 4, 1000);
  std::vector<float> exponents = {0.6f,  -0.6f, 5.0f,  -5.0f,  2.0f,   0.5f, 1.0f / 3,    7.25f,
                                  -1.5f, 10.0f, 1e-3f, 100.0f, -40.0f, 1e7f, 16777217.0f, 3e9f};
  // Adding the special values to both lists pairs them with each other as well as with ordinary
  // numbers. That covers cases such as 1 to the power NaN, which is 1.
  for (float v : specialValues()) {
    bases.push_back(v);
    exponents.push_back(v);
  }
  Worst worst;
  for (float x : bases) {
    for (float y : exponents) {
      worst.take(ulpError(m::pow(x, y), std::pow((long double)x, (long double)y)), show(x) + ", " + show(y));
    }
  }
  EXPECT_LE(worst.error, kBound) << "pow(" << worst.at << ")";
}

}  // namespace
