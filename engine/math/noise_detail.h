#pragma once
// The inline half of classicNoise(Vec2) (math.h): a point in the cell the calling thread sampled
// last is worked out from that cell's cached corner gradients right in the caller; any other
// point goes to the library, which fills the cache. Not for direct use. The caller's build must
// not fuse multiply-adds (the project builds with -ffp-contract=off) for every path to give the
// same bits.
#include <bit>
#include <cstdint>
#include <limits>

namespace engine::noise_detail {

using Float4 = float __attribute__((vector_size(16)));

// The last cell a thread's single points fell in. Constant-initialised, so a thread's first
// use needs no guard; NaN corners match no point.
struct PointCell {
  float x0 = std::numeric_limits<float>::quiet_NaN(), y0 = std::numeric_limits<float>::quiet_NaN();
  Float4 gx{}, gy{}, norm{};  // the corners' gradients, lanes: corners 00, 01, 10, 11
};
extern constinit thread_local PointCell lastPointCell;

// classicNoise at (x, y) for a point outside the cached cell; caches the point's cell.
float classicNoiseNewCell(float x, float y);

// The cell's formula, operation for operation the one the rows and the tables use, so every
// path gives the same bits. fx, fy: the point's offset from the cell's low corner, in [0, 1).
inline float classicNoiseInCell(const PointCell& c, float fx, float fy) {
  const Float4 f = {fx, fx, fy, fy};
  const Float4 x = __builtin_shufflevector(f, f, 0, 1, 0, 1) - Float4{0, 0, 1, 1};  // fx0, fx0, fx1, fx1
  const Float4 y = Float4{fy, fy, fy, fy} - Float4{0, 1, 0, 1};                     // fy0, fy1, fy0, fy1
  const Float4 n = c.norm * (c.gx * x + c.gy * y);
  // Whole-vector constants: the compiler reads them from memory instead of broadcasting each.
  constexpr Float4 k1 = {1, 1, 1, 1}, k6 = {6, 6, 6, 6}, k10 = {10, 10, 10, 10}, k15 = {15, 15, 15, 15};
  const Float4 u = (f * f * f) * (f * (f * k6 - k15) + k10);  // fade: u, u, v, v
  const Float4 w = k1 - u;
  const Float4 m = n * w + __builtin_shufflevector(n, n, 2, 3, 2, 3) * u;  // lanes 0, 1: the two x mixes
  return 2.3f * (m[0] * w[2] + m[1] * u[2]);
}

inline float classicNoise(float x, float y) {
  const PointCell& c = lastPointCell;
  const float fx = x - c.x0, fy = y - c.y0;
  // Both offsets in [0, 1) (as bits, below 1.0f's; NaN and -0 are not) only for a point in the
  // cell: the subtraction cannot round a point of the next cell below 1 or one of the previous
  // cell up to 0. A point in the cell whose offset rounds up to 1 just takes the library path.
  const uint32_t one = 0x3f800000u;
  if (int(std::bit_cast<uint32_t>(fx) < one) & int(std::bit_cast<uint32_t>(fy) < one))
    return classicNoiseInCell(c, fx, fy);
  return classicNoiseNewCell(x, y);
}

}  // namespace engine::noise_detail
