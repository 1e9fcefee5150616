#include "game/screens/garage/paint_stamp.h"

#include <algorithm>
#include <cmath>

namespace paint {

StampRect stampRect(float u, float v, int textureSize, int brushSize) {
  StampRect r;
  int half = brushSize / 2;
  r.x = std::clamp(static_cast<int>(u * static_cast<float>(textureSize) - static_cast<float>(half)), 0, textureSize);
  r.y = std::clamp(static_cast<int>(v * static_cast<float>(textureSize) - static_cast<float>(half)), 0, textureSize);
  r.w = std::min(brushSize, textureSize - r.x);
  r.h = std::min(brushSize, textureSize - r.y);
  return r;
}

namespace {

inline uint8_t toByte(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The blend over `h` rows of `w` texels starting at `base`, rows `stride` texels apart.
bool blendRows(engine::Color32* base, size_t stride, int w, int h, const engine::Color* brush, int brushSize) {
  bool inRange = true;
  constexpr float k = 1.0f / 255.0f;
  for (int row = 0; row < h; ++row) {
    const engine::Color* b = brush + static_cast<size_t>(row) * static_cast<size_t>(brushSize);
    engine::Color32* t = base + static_cast<size_t>(row) * stride;
    for (int col = 0; col < w; ++col) {
      const engine::Color& B = b[col];
      engine::Color32& T = t[col];
      float c = T.a * k;
      float keep = c * (1 - B.a) * k;
      float nr = B.r * B.a + T.r * keep;
      float ng = B.g * B.a + T.g * keep;
      float nb = B.b * B.a + T.b * keep;
      float na = 1 - (1 - B.a) * (1 - c);
      if (!(nr >= 0 && nr <= 1 && ng >= 0 && ng <= 1 && nb >= 0 && nb <= 1 && na >= 0 && na <= 1)) inRange = false;
      T = {toByte(nr), toByte(ng), toByte(nb), toByte(na)};
    }
  }
  return inRange;
}

}  // namespace

bool blendStamp(std::span<engine::Color32> texture, int textureSize, StampRect rect,
                std::span<const engine::Color> brush, int brushSize) {
  if (textureSize <= 0 || brushSize <= 0) return true;
  if (texture.size() < static_cast<size_t>(textureSize) * static_cast<size_t>(textureSize)) return true;
  if (brush.size() < static_cast<size_t>(brushSize) * static_cast<size_t>(brushSize)) return true;
  // Never trust the rectangle: a block that pokes out is cut to both buffers.
  if (rect.x < 0 || rect.y < 0) return true;
  int w = std::min({rect.w, textureSize - rect.x, brushSize});
  int h = std::min({rect.h, textureSize - rect.y, brushSize});
  if (w <= 0 || h <= 0) return true;
  engine::Color32* base =
      texture.data() + static_cast<size_t>(rect.y) * static_cast<size_t>(textureSize) + static_cast<size_t>(rect.x);
  return blendRows(base, static_cast<size_t>(textureSize), w, h, brush.data(), brushSize);
}

bool blendBlock(std::span<engine::Color32> block, int w, int h, std::span<const engine::Color> brush, int brushSize) {
  if (w <= 0 || h <= 0 || brushSize <= 0) return true;
  if (block.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return true;
  if (brush.size() < static_cast<size_t>(brushSize) * static_cast<size_t>(brushSize)) return true;
  // Rows of the block stay w apart; only the first brushSize columns and rows meet the brush.
  return blendRows(block.data(), static_cast<size_t>(w), std::min(w, brushSize), std::min(h, brushSize), brush.data(),
                   brushSize);
}

std::vector<engine::Color32> softDiscBrush(int size) {
  std::vector<engine::Color32> out(static_cast<size_t>(size) * static_cast<size_t>(size));
  float c = (static_cast<float>(size) - 1) / 2, radius = static_cast<float>(size) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // In double, where the squares are exact: the same bits wherever the C library's hypot rounds.
      const double dx = static_cast<float>(x) - c, dy = static_cast<float>(y) - c;
      float d = static_cast<float>(std::sqrt(dx * dx + dy * dy)) / radius;
      float a = std::clamp(1.0f - d, 0.0f, 1.0f);
      a = a * a * (3 - 2 * a);  // smoothstep: a soft rim without a visible edge
      out[static_cast<size_t>(y * size + x)] = {255, 255, 255, static_cast<uint8_t>(std::lround(a * 255))};
    }
  return out;
}

}  // namespace paint
