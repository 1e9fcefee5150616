#pragma once
// Fonts and glyph atlases behind the labels (main thread only).
#include <cstdint>

#include "engine/ui/textures.h"
#include "engine/ui/ui.h"

namespace engine::ui::text {

/// A glyph at one pixel size; metrics in pixels, bitmap rectangle in its atlas page.
struct Glyph {
  float advance = 0;
  float bearingX = 0, bearingY = 0;  // bitmap's left and top relative to the pen on the baseline
  int width = 0, height = 0;
  int page = -1;
  int atlasX = 0, atlasY = 0;  // bottom-left pixel in the page
};

/// Line metrics at one pixel size, in pixels.
struct LineMetrics {
  float ascender = 0, descender = 0, height = 0;
};

/// Rounded pixel size used for rasterising `size` canvas units at `pixelsPerUnit`.
int pixelSizeFor(float size, float pixelsPerUnit);
const Glyph& glyph(char32_t codepoint, bool bold, int pixelSize);
LineMetrics lineMetrics(bool bold, int pixelSize);

AlphaPage& page(int index);
int pageCount();
/// Grows whenever the atlases are dropped (too many pages); layouts made before are stale.
uint64_t atlasGeneration();

}  // namespace engine::ui::text
