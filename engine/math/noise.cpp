// The two 2D noises of math.h.
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engine/math/math.h"

namespace engine {

namespace {

// Everything inlines into the row loop, which the AVX2 clone runs eight samples at a time
// (floor becomes a round instruction; a compare-and-branch floor would neither vectorise nor
// predict well on random values).
#define NOISE_INLINE inline __attribute__((always_inline))

NOISE_INLINE float floorFast(float x) { return __builtin_floorf(x); }

NOISE_INLINE float mod289(float x) { return x - floorFast(x * (1.0f / 289.0f)) * 289.0f; }
NOISE_INLINE float permute(float x) { return mod289(((x * 34.0f) + 1.0f) * x); }
NOISE_INLINE float fade(float t) { return (t * t * t) * (t * (t * 6.0f - 15.0f) + 10.0f); }
NOISE_INLINE float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// One corner's gradient dotted with the offset, normalised with the Taylor inverse square root.
NOISE_INLINE float corner(float hash, float fx, float fy) {
  float q = hash * (1.0f / 41.0f);
  float gx = 2.0f * (q - floorFast(q)) - 1.0f;
  float gy = std::fabs(gx) - 0.5f;
  gx = gx - floorFast(gx + 0.5f);
  float norm = 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy);
  return norm * (gx * fx + gy * fy);
}

// The y half of a lattice cell, shared by every sample of a row.
struct RowY {
  float fy0, fy1, iy0, iy1, v;
};
NOISE_INLINE RowY rowY(float py) {
  float y0 = floorFast(py);
  RowY r;
  r.fy0 = py - y0;
  r.fy1 = r.fy0 - 1.0f;
  r.iy0 = y0 - 289.0f * floorFast(y0 * (1.0f / 289.0f));
  r.iy1 = (y0 + 1.0f) - 289.0f * floorFast((y0 + 1.0f) * (1.0f / 289.0f));
  r.v = fade(r.fy0);
  return r;
}

NOISE_INLINE float classic(float px, const RowY& r) {
  float x0 = floorFast(px);
  float fx0 = px - x0;
  float fx1 = fx0 - 1.0f;
  float ix0 = x0 - 289.0f * floorFast(x0 * (1.0f / 289.0f));
  float ix1 = (x0 + 1.0f) - 289.0f * floorFast((x0 + 1.0f) * (1.0f / 289.0f));
  float px0 = permute(ix0), px1 = permute(ix1);
  float n00 = corner(permute(px0 + r.iy0), fx0, r.fy0);
  float n10 = corner(permute(px1 + r.iy0), fx1, r.fy0);
  float n01 = corner(permute(px0 + r.iy1), fx0, r.fy1);
  float n11 = corner(permute(px1 + r.iy1), fx1, r.fy1);
  float u = fade(fx0);
  return 2.3f * mixf(mixf(n00, n10, u), mixf(n01, n11, u), r.v);
}

// Ken Perlin's reference permutation, doubled to skip the wrap.
constexpr uint8_t kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

inline int perm(int i) { return kPerm[i & 255]; }

inline float grad(int hash, float x, float y) {
  switch (hash & 7) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x;
    case 5:
      return -x;
    case 6:
      return y;
    default:
      return -y;
  }
}

}  // namespace

namespace {

// Every hash and gradient the formula can reach, worked out once with the formula itself: the
// lattice indices are whole numbers in [0, 289], the first permutation's output plus an index
// stays below 580, so tables give the very bits the arithmetic gives.
struct Tables {
  static constexpr int kIndices = 290, kSums = 580;
  static constexpr uint16_t kNoHash = 0xffff;  // a hash outside the gradient table
  float permuted[kSums];                       // permute(i)
  struct alignas(16) Gradient {
    float gx, gy, norm, unused;  // one vector load
  } gradient[kIndices];          // corner()'s gradient for hash i
  // The corner hash of lattice point (ix, iy), both in [0, 289]: one load for a single point
  // instead of two dependent permutation lookups.
  uint16_t hash[kIndices * kIndices];
  Tables() {
    for (int i = 0; i < kSums; ++i) permuted[i] = permute(float(i));
    for (int i = 0; i < kIndices; ++i) {
      float q = float(i) * (1.0f / 41.0f);
      float gx = 2.0f * (q - floorFast(q)) - 1.0f;
      float gy = std::fabs(gx) - 0.5f;
      gx = gx - floorFast(gx + 0.5f);
      gradient[i] = {gx, gy, 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy), 0};
    }
    for (int ix = 0; ix < kIndices; ++ix)
      for (int iy = 0; iy < kIndices; ++iy) {
        const int h = int(permuted[int(permuted[ix] + float(iy))]);
        hash[ix * kIndices + iy] = h < kIndices ? uint16_t(h) : kNoHash;
      }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

NOISE_INLINE float cornerFrom(const Tables::Gradient& g, float fx, float fy) {
  return g.norm * (g.gx * fx + g.gy * fy);
}

// The x half of a lattice cell: its corners' gradients, shared by every sample in the cell.
struct Cell {
  float x0;
  Tables::Gradient g00, g10, g01, g11;
};

NOISE_INLINE float latticeIndex(float x0) { return x0 - 289.0f * floorFast(x0 * (1.0f / 289.0f)); }
// An int, not a bool, so the four checks below combine without branches (and without clang's
// warning about '&' on booleans).
NOISE_INLINE int inTables(float index) { return int(index >= 0) & int(index < float(Tables::kIndices)); }

// False when an index falls outside the tables (not seen for any finite input; the arithmetic
// then answers instead).
NOISE_INLINE bool makeCell(const Tables& t, float x0, const RowY& r, Cell& c) {
  const float ix0 = latticeIndex(x0), ix1 = latticeIndex(x0 + 1.0f);
  if (!(inTables(ix0) & inTables(ix1) & inTables(r.iy0) & inTables(r.iy1))) return false;
  const uint16_t* column0 = &t.hash[int(ix0) * Tables::kIndices];
  const uint16_t* column1 = &t.hash[int(ix1) * Tables::kIndices];
  const int iy0 = int(r.iy0), iy1 = int(r.iy1);
  const int h00 = column0[iy0], h10 = column1[iy0], h01 = column0[iy1], h11 = column1[iy1];
  if ((h00 | h10 | h01 | h11) == Tables::kNoHash) return false;
  c = {x0, t.gradient[h00], t.gradient[h10], t.gradient[h01], t.gradient[h11]};
  return true;
}

NOISE_INLINE float inCell(const Cell& c, float px, const RowY& r) {
  const float fx0 = px - c.x0;
  const float fx1 = fx0 - 1.0f;
  const float n00 = cornerFrom(c.g00, fx0, r.fy0), n10 = cornerFrom(c.g10, fx1, r.fy0);
  const float n01 = cornerFrom(c.g01, fx0, r.fy1), n11 = cornerFrom(c.g11, fx1, r.fy1);
  const float u = fade(fx0);
  return 2.3f * mixf(mixf(n00, n10, u), mixf(n01, n11, u), r.v);
}

NOISE_INLINE float point(const Tables& t, float px, float py) {
  const RowY r = rowY(py);
  Cell c;
  return makeCell(t, floorFast(px), r, c) ? inCell(c, px, r) : classic(px, r);
}

// A row walks from cell to cell: the corner hashes and gradients once per cell (about a hundred
// samples at the usual scales), then a loop the compiler vectorises over the cell's samples.
NOISE_INLINE void row(const float* x, float y, float* out, std::size_t n) {
  const Tables& t = tables();
  const RowY r = rowY(y);
  std::size_t i = 0;
  while (i < n) {
    const float x0 = floorFast(x[i]);
    Cell c;
    if (!makeCell(t, x0, r, c)) {
      out[i] = classic(x[i], r);
      ++i;
      continue;
    }
    // The samples still in this cell: eight at a time while all are, then one by one.
    std::size_t end = i + 1;
    const float x1 = x0 + 1.0f;
    while (end + 8 <= n) {
      int inside = 1;
      for (int j = 0; j < 8; ++j) inside &= int(x[end + j] >= x0) & int(x[end + j] < x1);
      if (!inside) break;
      end += 8;
    }
    while (end < n && x[end] >= x0 && x[end] < x1) ++end;
    for (std::size_t k = i; k < end; ++k) out[k] = inCell(c, x[k], r);
    i = end;
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define CRANKSET_AVX2_CLONE __attribute__((target("avx2")))
const bool kHasAvx2 = __builtin_cpu_supports("avx2");

// inCell for eight samples, operation for operation (the row's y products are the same
// products, taken once), so every lane has the scalar form's bits.
struct CellAvx2 {
  __m256 x0, gx00, gx10, gx01, gx11, gyfy00, gyfy10, gyfy01, gyfy11, norm00, norm10, norm01, norm11;
  CRANKSET_AVX2_CLONE CellAvx2(const Cell& c, const RowY& r)
      : x0(_mm256_set1_ps(c.x0)),
        gx00(_mm256_set1_ps(c.g00.gx)),
        gx10(_mm256_set1_ps(c.g10.gx)),
        gx01(_mm256_set1_ps(c.g01.gx)),
        gx11(_mm256_set1_ps(c.g11.gx)),
        gyfy00(_mm256_set1_ps(c.g00.gy * r.fy0)),
        gyfy10(_mm256_set1_ps(c.g10.gy * r.fy0)),
        gyfy01(_mm256_set1_ps(c.g01.gy * r.fy1)),
        gyfy11(_mm256_set1_ps(c.g11.gy * r.fy1)),
        norm00(_mm256_set1_ps(c.g00.norm)),
        norm10(_mm256_set1_ps(c.g10.norm)),
        norm01(_mm256_set1_ps(c.g01.norm)),
        norm11(_mm256_set1_ps(c.g11.norm)) {}
};

CRANKSET_AVX2_CLONE inline __m256 inCellAvx2(const CellAvx2& c, __m256 px, __m256 oneMinusV, __m256 v) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 fx0 = _mm256_sub_ps(px, c.x0);
  const __m256 fx1 = _mm256_sub_ps(fx0, one);
  const __m256 n00 = _mm256_mul_ps(c.norm00, _mm256_add_ps(_mm256_mul_ps(c.gx00, fx0), c.gyfy00));
  const __m256 n10 = _mm256_mul_ps(c.norm10, _mm256_add_ps(_mm256_mul_ps(c.gx10, fx1), c.gyfy10));
  const __m256 n01 = _mm256_mul_ps(c.norm01, _mm256_add_ps(_mm256_mul_ps(c.gx01, fx0), c.gyfy01));
  const __m256 n11 = _mm256_mul_ps(c.norm11, _mm256_add_ps(_mm256_mul_ps(c.gx11, fx1), c.gyfy11));
  // fade(fx0) = (t * t * t) * (t * (t * 6 - 15) + 10)
  const __m256 t3 = _mm256_mul_ps(_mm256_mul_ps(fx0, fx0), fx0);
  const __m256 poly =
      _mm256_add_ps(_mm256_mul_ps(fx0, _mm256_sub_ps(_mm256_mul_ps(fx0, _mm256_set1_ps(6.0f)), _mm256_set1_ps(15.0f))),
                    _mm256_set1_ps(10.0f));
  const __m256 u = _mm256_mul_ps(t3, poly);
  const __m256 oneMinusU = _mm256_sub_ps(one, u);
  const __m256 m0 = _mm256_add_ps(_mm256_mul_ps(n00, oneMinusU), _mm256_mul_ps(n10, u));
  const __m256 m1 = _mm256_add_ps(_mm256_mul_ps(n01, oneMinusU), _mm256_mul_ps(n11, u));
  const __m256 m = _mm256_add_ps(_mm256_mul_ps(m0, oneMinusV), _mm256_mul_ps(m1, v));
  return _mm256_mul_ps(_mm256_set1_ps(2.3f), m);
}

// Eight samples at a time: a block inside the current cell (all but about one in twelve at the
// usual scales) is one pass; a block that crosses cells takes one pass per cell it touches,
// each lane keeping the pass of its own cell.
CRANKSET_AVX2_CLONE void rowAvx2(const float* x, float y, float* out, std::size_t n) {
  const Tables& t = tables();
  const RowY r = rowY(y);
  const __m256 v = _mm256_set1_ps(r.v), oneMinusV = _mm256_set1_ps(1.0f - r.v);
  Cell c{};
  c.x0 = std::numeric_limits<float>::quiet_NaN();  // no cell yet: no lane matches
  CellAvx2 cv(c, r);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 px = _mm256_loadu_ps(x + i);
    const __m256 cell = _mm256_floor_ps(px);
    int done = _mm256_movemask_ps(_mm256_cmp_ps(cell, cv.x0, _CMP_EQ_OQ));
    if (done == 0xff) {
      _mm256_storeu_ps(out + i, inCellAvx2(cv, px, oneMinusV, v));
      continue;
    }
    __m256 result = done ? inCellAvx2(cv, px, oneMinusV, v) : _mm256_setzero_ps();
    alignas(32) float lanes[8];
    while (done != 0xff) {
      const int lane = __builtin_ctz(unsigned(~done) & 0xffu);
      const float x0 = floorFast(x[i + size_t(lane)]);
      if (!makeCell(t, x0, r, c)) {
        _mm256_store_ps(lanes, result);
        lanes[lane] = classic(x[i + size_t(lane)], r);
        result = _mm256_load_ps(lanes);
        done |= 1 << lane;
        continue;
      }
      cv = CellAvx2(c, r);
      const __m256 match = _mm256_cmp_ps(cell, cv.x0, _CMP_EQ_OQ);
      result = _mm256_blendv_ps(result, inCellAvx2(cv, px, oneMinusV, v), match);
      done |= _mm256_movemask_ps(match);
    }
    _mm256_storeu_ps(out + i, result);
  }
  if (i < n) row(x + i, y, out + i, n - i);
}
#else
// Elsewhere (the browser's WebAssembly) the clones are the plain loops and never chosen.
#define CRANKSET_AVX2_CLONE
constexpr bool kHasAvx2 = false;
#endif
void classicPoints(const float* x, const float* y, float* out, std::size_t n) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < n; ++i) out[i] = point(t, x[i], y[i]);
}
// The clones have rounding instructions for floor (without them it is a library call).
CRANKSET_AVX2_CLONE void classicPointsAvx2(const float* x, const float* y, float* out, std::size_t n) {
  const Tables& t = tables();
  for (std::size_t i = 0; i < n; ++i) out[i] = point(t, x[i], y[i]);
}
// A point outside the thread's cached cell: that cell's corner gradients from the tables into
// the cache, then the same formula as the inline path.
NOISE_INLINE float newCell(float px, float py) {
  const Tables& t = tables();
  const RowY r = rowY(py);
  const float x0 = floorFast(px), y0 = floorFast(py);
  Cell c;
  if (!makeCell(t, x0, r, c)) return classic(px, r);
  noise_detail::PointCell& p = noise_detail::lastPointCell;
  p.x0 = x0;
  p.y0 = y0;
  p.gx = noise_detail::Float4{c.g00.gx, c.g01.gx, c.g10.gx, c.g11.gx};
  p.gy = noise_detail::Float4{c.g00.gy, c.g01.gy, c.g10.gy, c.g11.gy};
  p.norm = noise_detail::Float4{c.g00.norm, c.g01.norm, c.g10.norm, c.g11.norm};
  return noise_detail::classicNoiseInCell(p, px - x0, py - y0);
}
float newCellPlain(float x, float y) { return newCell(x, y); }
CRANKSET_AVX2_CLONE float newCellAvx2(float x, float y) { return newCell(x, y); }
void classicRow(const float* x, float y, float* out, std::size_t n) { row(x, y, out, n); }
CRANKSET_AVX2_CLONE void classicRowAvx2(const float* x, float y, float* out, std::size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  rowAvx2(x, y, out, n);
#else
  row(x, y, out, n);
#endif
}
}  // namespace

// Multiplications by reciprocals instead of divisions: the same lattice and gradients as the
// shader formula within float rounding, at a fraction of the cost. Every path gives the same
// bits (no fused multiply-adds: the results may be game state).
void classicNoise(const float* x, const float* y, float* out, std::size_t n) {
  if (kHasAvx2)
    classicPointsAvx2(x, y, out, n);
  else
    classicPoints(x, y, out, n);
}

void classicNoiseRow(const float* x, float y, float* out, std::size_t n) {
  if (kHasAvx2)
    classicRowAvx2(x, y, out, n);
  else
    classicRow(x, y, out, n);
}

namespace noise_detail {
constinit thread_local PointCell lastPointCell;

float classicNoiseNewCell(float x, float y) { return kHasAvx2 ? newCellAvx2(x, y) : newCellPlain(x, y); }
}  // namespace noise_detail

float perlinNoise(float x, float y) {
  float fx = std::floor(x), fy = std::floor(y);
  int xi = static_cast<int>(fx) & 255, yi = static_cast<int>(fy) & 255;
  x -= fx;
  y -= fy;
  float u = fade(x), v = fade(y);
  int a = perm(xi) + yi, b = perm(xi + 1) + yi;
  float n = mixf(mixf(grad(perm(a), x, y), grad(perm(b), x - 1, y), u),
                 mixf(grad(perm(a + 1), x, y - 1), grad(perm(b + 1), x - 1, y - 1), u), v);
  // The gradients reach about +-1; map to about 0 .. 1.
  return 0.5f + 0.5f * n;
}

}  // namespace engine
