#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "engine/math/math.h"

namespace {

using engine::Quat;
using engine::Vec3;

// quatFromEuler is the product of three angleAxis rotations, bit for bit (game state is built
// from it): signed zeros, whole turns, large angles and NaN included.
TEST(Rotation, QuatFromEulerIsTheProductOfItsAxisRotationsBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vec3 cases[] = {{0, 0, 0},        {-0.0f, 0, 0}, {0, -0.0f, 0},     {0, 0, -0.0f},    {35, 0, 0},
                        {0, 90, 0},       {0, 0, 45},    {-30, 200, 12.5f}, {360, -720, 180}, {1e-30f, 0, 0},
                        {1e6f, 3e7f, -9}, {90, 90, 90},  {nan, 0, 0},       {0, 0, nan},      {-0.0f, -0.0f, -0.0f}};
  for (const Vec3& d : cases) {
    const Quat want = engine::angleAxis(d.y, engine::vec3::up) * engine::angleAxis(d.x, engine::vec3::right) *
                      engine::angleAxis(d.z, engine::vec3::forward);
    const Quat got = engine::quatFromEuler(d);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
          << "(" << d.x << ", " << d.y << ", " << d.z << ") part " << i;
  }
}

}  // namespace
