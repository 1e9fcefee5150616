#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <glm/gtc/noise.hpp>
#include <vector>

#include "engine/math/math.h"

using namespace engine;

namespace {

TEST(Noise, ClassicNoiseIsTheClassicFormulaAboutMinusOneToOne) {
  float lo = 1, hi = -1;
  std::vector<float> xs, ys, batch(4096);
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) {
      // x runs fastest, so the first 64 points share ys[0]. The row check at the end relies on
      // this.
      xs.push_back(-20.0f + i * 0.37f);
      ys.push_back(-11.0f + j * 0.53f);
    }
  classicNoise(xs.data(), ys.data(), batch.data(), xs.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    float v = classicNoise(Vec2(xs[k], ys[k]));
    EXPECT_NEAR(v, glm::perlin(glm::vec2(xs[k], ys[k])), 1e-5f);
    EXPECT_EQ(v, batch[k]) << "the batch form must give the scalar form's bits";
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, -0.5f);
  EXPECT_GT(hi, 0.5f);
  // Gradient noise is zero at whole-number coordinates; perlinNoise() gives its midpoint 0.5
  // there.
  EXPECT_EQ(classicNoise(Vec2(3, 7)), 0.0f);
  std::vector<float> row(64);
  classicNoiseRow(xs.data(), ys[0], row.data(), row.size());
  for (size_t k = 0; k < row.size(); ++k) EXPECT_EQ(row[k], batch[k]) << "a row gives the points' bits";
}

// The per-sample formula as it was before rows worked cell by cell (every corner hashed for
// every sample), kept here as the reference the faster paths must reproduce.
namespace reference {
float mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
float permute(float x) { return mod289(((x * 34.0f) + 1.0f) * x); }
float fade(float t) { return (t * t * t) * (t * (t * 6.0f - 15.0f) + 10.0f); }
float mixf(float a, float b, float t) { return a * (1.0f - t) + b * t; }
float corner(float hash, float fx, float fy) {
  float q = hash * (1.0f / 41.0f);
  float gx = 2.0f * (q - std::floor(q)) - 1.0f;
  float gy = std::fabs(gx) - 0.5f;
  gx = gx - std::floor(gx + 0.5f);
  float norm = 1.79284291400159f - 0.85373472095314f * (gx * gx + gy * gy);
  return norm * (gx * fx + gy * fy);
}
float classic(float px, float py) {
  float y0 = std::floor(py), fy0 = py - y0, fy1 = fy0 - 1.0f;
  float iy0 = y0 - 289.0f * std::floor(y0 * (1.0f / 289.0f));
  float iy1 = (y0 + 1.0f) - 289.0f * std::floor((y0 + 1.0f) * (1.0f / 289.0f));
  float x0 = std::floor(px), fx0 = px - x0, fx1 = fx0 - 1.0f;
  float ix0 = x0 - 289.0f * std::floor(x0 * (1.0f / 289.0f));
  float ix1 = (x0 + 1.0f) - 289.0f * std::floor((x0 + 1.0f) * (1.0f / 289.0f));
  float px0 = permute(ix0), px1 = permute(ix1);
  float n00 = corner(permute(px0 + iy0), fx0, fy0), n10 = corner(permute(px1 + iy0), fx1, fy0);
  float n01 = corner(permute(px0 + iy1), fx0, fy1), n11 = corner(permute(px1 + iy1), fx1, fy1);
  float u = fade(fx0);
  return 2.3f * mixf(mixf(n00, n10, u), mixf(n01, n11, u), fade(fy0));
}
}  // namespace reference

TEST(Noise, RowsAndPointsGiveThePerSampleFormulasValues) {
  // Grid rows at the usual scale (many samples per cell), rows that jump a cell per sample or
  // run backwards, and points far out and below zero, where the lattice wraps.
  struct Case {
    float x0, dx, y;
  };
  const Case cases[] = {{0, 0.01f, 0.37f},       {-13.5f, 0.0071f, -2.25f}, {1000.25f, 0.9f, 288.5f},
                        {5, -0.013f, 17.75f},    {-300, 3.7f, -289.0f},     {99990, 0.5f, -54321.5f},
                        {288.99f, 0.001f, 0.0f}, {-0.05f, 0.0001f, 1e7f}};
  for (const Case& c : cases) {
    std::vector<float> xs(1000), row(1000);
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = c.x0 + float(i) * c.dx;
    classicNoiseRow(xs.data(), c.y, row.data(), row.size());
    for (size_t i = 0; i < xs.size(); ++i) {
      const float want = reference::classic(xs[i], c.y);
      const float point = classicNoise(Vec2(xs[i], c.y));
      ASSERT_NEAR(point, want, 1e-6f) << "point at " << xs[i] << ", " << c.y;
      ASSERT_EQ(row[i], point) << "a row gives the point's bits at " << xs[i] << ", " << c.y;
    }
  }
}

// A point is computed inline when it lies in the thread's last cell: points on and just inside
// cell borders, signed zeros and cells visited again after another must still give the bits of
// the batch form (which keeps no cell).
TEST(Noise, PointsAcrossCellBordersGiveTheBatchBits) {
  const float below1 = std::nextafter(1.0f, 0.0f), aboveMinus1 = std::nextafter(-1.0f, 0.0f);
  const float xs[] = {0.5f,  1.0f,  below1,      0.0f,        -0.0f, aboveMinus1, -1.0f,
                      -0.0f, 0.25f, 16777216.0f, 16777218.0f, 0.75f, -1e-30f,     0.5f};
  const float ys[] = {0.5f, below1, -0.0f, 1.0f, aboveMinus1, 0.0f, 2.5f};
  std::vector<float> px, py;
  for (float y : ys)
    for (float x : xs) {
      px.push_back(x);
      py.push_back(y);
    }
  std::vector<float> batch(px.size());
  classicNoise(px.data(), py.data(), batch.data(), px.size());
  for (size_t k = 0; k < px.size(); ++k) {
    const float v = classicNoise(Vec2(px[k], py[k]));
    EXPECT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(batch[k])) << "at " << px[k] << ", " << py[k];
    EXPECT_NEAR(v, reference::classic(px[k], py[k]), 1e-6f) << "at " << px[k] << ", " << py[k];
  }
}

TEST(Noise, PerlinNoiseIsAboutZeroToOneAndDiffersFromTheClassic) {
  float lo = 1, hi = 0;
  int differ = 0;
  for (int i = 0; i < 2000; ++i) {
    float x = i * 0.173f, y = i * 0.091f - 40;
    float v = perlinNoise(x, y);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (std::abs(v - classicNoise({x, y})) > 0.05f) ++differ;
  }
  EXPECT_GE(lo, -0.05f);
  EXPECT_LE(hi, 1.05f);
  EXPECT_LT(lo, 0.3f);
  EXPECT_GT(hi, 0.7f);
  EXPECT_GT(differ, 1000);
  EXPECT_EQ(perlinNoise(2, 5), 0.5f);
}

}  // namespace
