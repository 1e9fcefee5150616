#include "engine/math/elementary.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "engine/math/elementary_coefficients.h"

// Everything here is double arithmetic on values converted exactly from float; the only
// library calls are std::sqrt (correctly rounded by IEEE-754), std::fabs and std::signbit.
namespace engine::math {

namespace {

using namespace detail;

// std::bit_cast, which the browser build's C++ library (Emscripten 3.1.6, LLVM 14) lacks.
template <class To, class From>
To bitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}

/// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Estrin's scheme: neighbouring terms paired with x,
/// those pairs paired with x^2, then x^4...: a chain of about log2(N) multiply-adds instead of
/// Horner's N, with the same order of operations on every platform. Unrolled at compile time,
/// so every term stays in a register.
template <size_t N>
double poly(const std::array<double, N>& c, double x) {
  if constexpr (N == 1) {
    return c[0];
  } else {
    std::array<double, (N + 1) / 2> pairs;
    [&]<size_t... I>(std::index_sequence<I...>) {
      auto pair = [&]<size_t J>(std::integral_constant<size_t, J>) {
        if constexpr (2 * J + 1 < N)
          return c[2 * J] + c[2 * J + 1] * x;
        else
          return c[2 * J];  // the odd term out goes up a level as it is
      };
      ((pairs[I] = pair(std::integral_constant<size_t, I>{})), ...);
    }
    (std::make_index_sequence<(N + 1) / 2>{});
    return poly(pairs, x * x);
  }
}

template <size_t N>
double poly(const double (&c)[N], double x) {
  return poly(std::to_array(c), x);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// v rounded to the nearest integer, halves to even, for |v| < 2^51: adding and removing
/// 1.5 * 2^52 leaves no fraction bits in between.
double roundToInteger(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;  // never reassociated: the project builds without fast-math
}

// ---- sin, cos, tan ------------------------------------------------------------------------

double sinKernel(double r) {
  const double z = r * r;
  return r + r * z * poly(kSin, z);
}

double cosKernel(double r) {
  const double z = r * r;
  return 1.0 - 0.5 * z + z * z * poly(kCos, z);
}

/// Reduces a finite a >= 0 to r in about [-pi/4, pi/4] with a = r + q * pi/2; returns q mod 4.
int reduce(float a, double& r) {
  const double x = a;
  if (a < 0x1p19f) {
    const double scaled = x * kTwoOverPi;
    // Within pi/4 (the angles of most rotations) k is 0 and r is x exactly: the general path
    // below would compute ((x - 0) - 0) - 0.
    if (scaled <= 0.5) {
      r = x;
      return 0;
    }
    const double k = roundToInteger(scaled);
    // k * part1 and k * part2 are exact (33-bit parts, k < 2^20) and the first difference is
    // exact too (the two are within a factor of two), so r keeps its accuracy even when x is
    // close to a multiple of pi/2.
    r = ((x - k * kPio2Part1) - k * kPio2Part2) - k * kPio2Part3;
    return int(int64_t(k) & 3);
  }
  // Large a = m * 2^e with a 24-bit integer m: a * 2/pi = m * sum(word[i] * 2^(e - 32(i+1))).
  // Words whose terms are multiples of 4 do not change the result mod 4 and are skipped; four
  // more words give the quadrant and at least 95 bits of fraction, exactly, in integers.
  const uint32_t bits = bitCast<uint32_t>(a);
  const int e = int((bits >> 23) & 0xff) - 127 - 23;
  const uint64_t m = (bits & 0x7fffffu) | 0x800000u;
  int first = 0;
  while (e - 32 * (first + 1) >= 2) ++first;
  uint32_t p[5];  // m * words[first .. first+3], most significant limb first
  uint64_t carry = 0;
  for (int i = 3; i >= 0; --i) {
    const uint64_t t = m * kTwoOverPiBits[first + i] + carry;
    p[i + 1] = uint32_t(t);
    carry = t >> 32;
  }
  p[0] = uint32_t(carry);
  const int point = 32 * (first + 4) - e;  // bit index of 2^0 in p, counted from its lowest bit
  auto bitsAt = [&](int lowest) {          // the 64 bits of p starting at bit `lowest`
    uint64_t out = 0;
    for (int b = 63; b >= 0; --b) {
      const int at = lowest + b;
      const uint64_t bit = at < 0 ? 0 : (p[4 - at / 32] >> (at % 32)) & 1;
      out = (out << 1) | bit;
    }
    return out;
  };
  int q =
      int((p[4 - point / 32] >> (point % 32)) & 1) | int(((p[4 - (point + 1) / 32] >> ((point + 1) % 32)) & 1) << 1);
  // The fraction in two parts: each converts with one rounding, and when the upper part is small
  // it converts exactly, so the sum keeps full relative accuracy.
  double f = double(bitsAt(point - 64)) * 0x1p-64 + double(bitsAt(point - 128)) * 0x1p-128;
  if (f >= 0.5) {
    f -= 1.0;
    q = (q + 1) & 3;
  }
  r = f * kPio2;
  return q;
}

/// sin (or, with `cosine`, cos) of a finite float, in double before the last rounding: only the
/// kernel the quadrant needs.
double sinOrCosDouble(float x, bool cosine) {
  double r;
  const int q = (reduce(std::fabs(x), r) + (cosine ? 1 : 0)) & 3;  // cos x = sin(|x| + pi/2)
  const double v = (q & 1) == 0 ? sinKernel(r) : cosKernel(r);
  const bool negative = (q & 2) != 0;
  return negative != (!cosine && std::signbit(x)) ? -v : v;
}

/// sin and cos of a finite float, in double before the last rounding.
void sinCosDouble(float x, double& s, double& c) {
  double r;
  const int q = reduce(std::fabs(x), r);
  const double sr = sinKernel(r), cr = cosKernel(r);
  switch (q) {
    case 0:
      s = sr, c = cr;
      break;
    case 1:
      s = cr, c = -sr;
      break;
    case 2:
      s = -sr, c = -cr;
      break;
    default:
      s = -cr, c = sr;
      break;
  }
  if (std::signbit(x)) s = -s;
}

// ---- atan, asin --------------------------------------------------------------------------

/// atan of t in [0, 1].
double atanUnit(double t) {
  double base = 0;
  if (t > kTanPio12) {  // atan t = pi/6 + atan((sqrt3 t - 1) / (sqrt3 + t)), |that| <= tan(pi/12)
    base = kPio6;
    t = (kSqrt3 * t - 1.0) / (kSqrt3 + t);
  }
  const double z = t * t;
  return base + (t + t * z * poly(kAtan, z));
}

/// asin of x in [-1/2, 1/2].
double asinSmall(double x) {
  const double z = x * x;
  return x + x * z * poly(kAsin, z);
}

/// asin of x in [1/2, 1] as pi/2 - 2 asin(s), s = sqrt((1 - x) / 2) in [0, 1/2]; returns 2 asin(s).
double twiceAsinOfHalfComplement(double x) {
  const double z = (1.0 - x) * 0.5;  // exact
  const double s = std::sqrt(z);
  return 2.0 * (s + s * z * poly(kAsin, z));
}

// ---- exp2, log2 --------------------------------------------------------------------------

/// 2^v for any double v; the float conversion of the result overflows or underflows as needed.
double exp2Double(double v) {
  if (!(v < 200)) return v > 0 ? std::numeric_limits<double>::infinity() : v;  // +inf or NaN
  if (v < -200) return 0;
  const double k = roundToInteger(v);
  const double f = v - k;  // exact, |f| <= 1/2
  const double scale = bitCast<double>(uint64_t(int64_t(k) + 1023) << 52);
  return (1.0 + f * poly(kExp2, f)) * scale;
}

/// log2 of a finite double v > 0 (a float's value, so never subnormal in double).
double log2Double(double v) {
  const uint64_t bits = bitCast<uint64_t>(v);
  int e = int((bits >> 52) & 0x7ff) - 1023;
  double m = bitCast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);  // [1, 2)
  if (m > kSqrt2) {
    m *= 0.5;
    ++e;
  }
  const double f = m - 1.0;  // exact
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double logM = 2.0 * s + s * z * poly(kLog, z);
  return double(e) + logM * kLog2e;
}

bool isOddInteger(float y) {
  // Every float of magnitude 2^24 or more is an even integer.
  return std::fabs(y) < 0x1p24f && y == float(int32_t(y)) && (int32_t(y) & 1) != 0;
}

bool isInteger(float y) { return std::fabs(y) >= 0x1p24f || y == float(int32_t(y)); }

}  // namespace

float sin(float radians) {
  if (!std::isfinite(radians)) return radians - radians;  // NaN
  return float(sinOrCosDouble(radians, false));
}

float cos(float radians) {
  if (!std::isfinite(radians)) return radians - radians;
  return float(sinOrCosDouble(radians, true));
}

void sincos(float radians, float& sine, float& cosine) {
  if (!std::isfinite(radians)) {
    sine = cosine = radians - radians;
    return;
  }
  double s, c;
  sinCosDouble(radians, s, c);
  sine = float(s);
  cosine = float(c);
}

float tan(float radians) {
  if (!std::isfinite(radians)) return radians - radians;
  double r;
  const int q = reduce(std::fabs(radians), r);
  const double t = (q & 1) == 0 ? sinKernel(r) / cosKernel(r) : -cosKernel(r) / sinKernel(r);
  return float(std::signbit(radians) ? -t : t);
}

float asin(float x) {
  const double a = std::fabs(double(x));
  if (!(a <= 1.0)) return kNaN;
  const double r = a <= 0.5 ? asinSmall(a) : kPio2 - twiceAsinOfHalfComplement(a);
  return float(std::signbit(x) ? -r : r);
}

float acos(float x) {
  const double v = x;
  if (!(std::fabs(v) <= 1.0)) return kNaN;
  if (std::fabs(v) <= 0.5) return float(kPio2 - asinSmall(v));
  if (v > 0) return float(twiceAsinOfHalfComplement(v));
  return float(kPi - twiceAsinOfHalfComplement(-v));
}

float atan(float x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(double(x));
  const double r = a <= 1.0 ? atanUnit(a) : kPio2 - atanUnit(1.0 / a);
  return float(std::signbit(x) ? -r : r);
}

float atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ax = std::fabs(double(x)), ay = std::fabs(double(y));
  double r;
  if (ay == 0) {
    r = std::signbit(x) ? kPi : 0.0;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    r = std::signbit(x) ? kPi3o4 : kPio4;
  } else {
    r = ay <= ax ? atanUnit(ay / ax) : kPio2 - atanUnit(ax / ay);
    if (std::signbit(x)) r = kPi - r;
  }
  return float(std::signbit(y) ? -r : r);
}

float exp2(float x) { return float(exp2Double(x)); }

// e^x = 2^(x log2 e): the product's rounding moves the result by under 2^-45 of itself.
float exp(float x) { return float(exp2Double(double(x) * kLog2e)); }

float log2(float x) {
  if (std::isnan(x) || x == std::numeric_limits<float>::infinity()) return x;
  if (x == 0) return -std::numeric_limits<float>::infinity();
  if (x < 0) return kNaN;
  return float(log2Double(x));
}

float log(float x) {
  if (std::isnan(x) || x == std::numeric_limits<float>::infinity()) return x;
  if (x == 0) return -std::numeric_limits<float>::infinity();
  if (x < 0) return kNaN;
  return float(log2Double(x) * kLn2);
}

float pow(float x, float y) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (y == 0 || x == 1) return 1;
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const bool oddY = isOddInteger(y);
  if (x == 0) {  // keeps the zero's sign for odd y
    if (y < 0) return oddY ? std::copysign(kInf, x) : kInf;
    return oddY ? x : 0.0f;
  }
  if (std::isinf(y)) {
    const float ax = std::fabs(x);
    if (ax == 1) return 1;
    return (ax < 1) == (y < 0) ? kInf : 0.0f;
  }
  if (std::isinf(x)) {
    const float magnitude = y < 0 ? 0.0f : kInf;
    return x < 0 && oddY ? -magnitude : magnitude;
  }
  if (x < 0 && !isInteger(y)) return kNaN;
  // |y log2 |x|| keeps 50 bits relative; anything past +-200 has long over- or underflowed.
  const double r = exp2Double(double(y) * log2Double(std::fabs(double(x))));
  return float(x < 0 && oddY ? -r : r);
}

}  // namespace engine::math
