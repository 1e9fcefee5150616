/*
 * Finds the block of texels a square brush covers around a UV point, blends brush colours into
 * that block, and makes a soft round brush. The rectangle from stampRect is in texels and is what
 * blendStamp takes, together with the same texture and brush sizes.
 */
#include "game/scenes/paint_stamp.h"

#include <algorithm>
#include <cmath>

namespace paint {

StampRect stampRect(float u, float v, int textureSize, int brushSize) {
  StampRect r;
  int half = brushSize / 2;
  // Centres the brush on the point, then clamps the corner. With a 512 texture and a 64 brush, u =
  // 0.5 gives x = 224 and u = 1 gives x = 480 with the width cut to 32. At u = 0 the corner moves
  // from -32 to 0 and the width stays 64, so at the low edges the stamp shifts inward instead of
  // being cut.
  r.x = std::clamp(static_cast<int>(u * static_cast<float>(textureSize) - static_cast<float>(half)), 0, textureSize);
  r.y = std::clamp(static_cast<int>(v * static_cast<float>(textureSize) - static_cast<float>(half)), 0, textureSize);
  r.w = std::min(brushSize, textureSize - r.x);
  r.h = std::min(brushSize, textureSize - r.y);
  return r;
}

bool blendStamp(std::span<engine::Color32> texture, int textureSize, StampRect rect,
                std::span<const engine::Color> brush, int brushSize) {
  if (textureSize <= 0 || brushSize <= 0) return true;
  // The products are taken in size_t so that large sizes do not overflow int. A buffer that is too
  // small leaves the texture untouched and still returns true.
  if (texture.size() < static_cast<size_t>(textureSize) * static_cast<size_t>(textureSize)) return true;
  if (brush.size() < static_cast<size_t>(brushSize) * static_cast<size_t>(brushSize)) return true;
  // Never trust the rectangle: a caller's block that pokes out is cut to both buffers.
  int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  // The second bound keeps tx inside the texture row, the third keeps tx - rect.x inside the brush
  // row.
  int x1 = std::min({rect.x + rect.w, textureSize, rect.x + brushSize});
  int y1 = std::min({rect.y + rect.h, textureSize, rect.y + brushSize});
  bool inRange = true;
  constexpr float k = 1.0f / 255.0f;
  for (int ty = y0; ty < y1; ++ty) {
    const engine::Color* brushRow = brush.data() + static_cast<size_t>(ty - rect.y) * static_cast<size_t>(brushSize);
    engine::Color32* row = texture.data() + static_cast<size_t>(ty) * static_cast<size_t>(textureSize);
    for (int tx = x0; tx < x1; ++tx) {
      const engine::Color& B = brushRow[tx - rect.x];
      engine::Color32& t = row[tx];
      float b = B.a;
      float c = t.a * k;
      float keep = c * (1 - b);
      float nr = B.r * b + t.r * k * keep;
      float ng = B.g * b + t.g * k * keep;
      float nb = B.b * b + t.b * k * keep;
      float na = 1 - (1 - b) * (1 - c);
      // Only noted for the return value: toByte clamps, so the texel is written either way.
      if (nr < 0 || nr > 1 || ng < 0 || ng > 1 || nb < 0 || nb > 1 || na < 0 || na > 1) inRange = false;
      auto toByte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
      t = {toByte(nr), toByte(ng), toByte(nb), toByte(na)};
    }
  }
  return inRange;
}

std::vector<engine::Color32> softDiscBrush(int size) {
  std::vector<engine::Color32> out(static_cast<size_t>(size) * static_cast<size_t>(size));
  // For an even size the centre falls between the middle texels: size 4 gives c = 1.5 and radius
  // 2, so a corner texel lies at 1.06 radii and gets alpha 0.
  float c = (static_cast<float>(size) - 1) / 2, radius = static_cast<float>(size) / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c) / radius;
      float a = std::clamp(1.0f - d, 0.0f, 1.0f);
      a = a * a * (3 - 2 * a);  // smoothstep: a soft rim without a visible edge
      out[static_cast<size_t>(y * size + x)] = {255, 255, 255, static_cast<uint8_t>(std::lround(a * 255))};
    }
  return out;
}

}  // namespace paint
