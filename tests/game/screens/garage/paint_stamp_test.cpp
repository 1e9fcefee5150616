#include "game/screens/garage/paint_stamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::Color;
using engine::Color32;

TEST(StampRect, CentredOnTheHitAndCutAtTheEdges) {
  struct Case {
    float u, v;
    paint::StampRect r;
  };
  const Case cases[] = {
      {0.5f, 0.5f, {224, 224, 64, 64}}, {0.99f, 0.5f, {474, 224, 38, 64}}, {0.0f, 0.0f, {0, 0, 64, 64}},
      {1.0f, 1.0f, {480, 480, 32, 32}}, {2.0f, -1.0f, {512, 0, 0, 64}},
  };
  for (const Case& c : cases) EXPECT_EQ(paint::stampRect(c.u, c.v, 512, 64), c.r) << c.u << "," << c.v;
}

struct BlendCase {
  Color brush;
  Color32 old;
  Color32 expected;
};

TEST(BlendStamp, SprayOverBlankAndOverOpaque) {
  const BlendCase cases[] = {
      {{1, 0, 0, 1}, {255, 255, 255, 0}, {255, 0, 0, 255}},     // opaque brush: the colour
      {{1, 0, 0, 0.5f}, {255, 255, 255, 0}, {128, 0, 0, 128}},  // half over blank: half the value
      {{1, 0, 0, 0.5f}, {0, 0, 255, 255}, {128, 0, 128, 255}},  // half over opaque: 0.5 B + 0.5 C
      {{1, 0, 0, 0}, {10, 20, 30, 255}, {10, 20, 30, 255}},     // transparent brush: unchanged
  };
  for (const BlendCase& c : cases) {
    std::vector<Color32> tex(4 * 4, c.old);
    std::vector<Color> brush(2 * 2, c.brush);
    paint::blendStamp(tex, 4, {1, 1, 2, 2}, brush, 2);
    EXPECT_EQ(tex[1 * 4 + 1], c.expected);
    EXPECT_EQ(tex[2 * 4 + 2], c.expected);
    EXPECT_EQ(tex[0], c.old);  // outside the block
    EXPECT_EQ(tex[3 * 4 + 3], c.old);
  }
}

TEST(BlendStamp, ACutBlockKeepsTheBrushShapeAndStaysInBothBuffers) {
  // A brush with one opaque texel per row at column 0: after a cut at the right edge the marks
  // must stay in column x of the block, not slide along.
  const int size = 8, brushSize = 4;
  std::vector<Color32> tex(static_cast<size_t>(size * size), Color32{255, 255, 255, 0});
  std::vector<Color> brush(static_cast<size_t>(brushSize * brushSize), Color{0, 0, 0, 0});
  for (int row = 0; row < brushSize; ++row) brush[static_cast<size_t>(row * brushSize)] = {0, 1, 0, 1};
  auto r = paint::stampRect(0.99f, 0.5f, size, brushSize);  // x 5, cut to 3 wide
  ASSERT_EQ(r.x, 5);
  ASSERT_EQ(r.w, 3);
  paint::blendStamp(tex, size, r, brush, brushSize);
  for (int row = r.y; row < r.y + r.h; ++row) {
    EXPECT_EQ(tex[static_cast<size_t>(row * size + 5)].a, 255) << row;
    EXPECT_EQ(tex[static_cast<size_t>(row * size + 6)].a, 0) << row;
  }
  // A rectangle that pokes out of the texture is cut, never written past the end.
  paint::blendStamp(tex, size, {6, 6, 64, 64}, brush, brushSize);
  EXPECT_EQ(tex[static_cast<size_t>(7 * size + 6)].a, 255);
}

TEST(SoftDiscBrush, OpaqueCentreTransparentCorners) {
  auto b = paint::softDiscBrush(64);
  ASSERT_EQ(b.size(), 64u * 64u);
  EXPECT_GT(b[32 * 64 + 32].a, 240);
  EXPECT_EQ(b[0].a, 0);
  EXPECT_EQ(b[63 * 64 + 63].a, 0);
}

}  // namespace
