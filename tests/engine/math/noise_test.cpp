/*
 * Checks two noise functions: classicNoise(), which has to match glm::perlin closely and reaches
 * both signs, and perlinNoise(), which stays around 0 to 1. The batch and row forms of the classic
 * noise must give exactly the bits of the scalar form.
 */
#include <gtest/gtest.h>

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
