#pragma once
// The UI's link to the render module's textures: sizes, the glyph atlases' textures and the
// procedural sprite texture. Kept apart so layout and hit tests compile without it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/fwd.h"

namespace engine::ui {

/// Width and height in pixels.
Vec2 textureSize(const Texture& texture);

/// A coverage image (one byte per pixel, row 0 at the bottom) uploaded as a white texture whose
/// alpha is the coverage.
struct AlphaPage {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;
  bool dirty = true;
  std::shared_ptr<Texture> texture;
};
/// The page's texture, made or updated from its pixels when they changed.
const std::shared_ptr<Texture>& uploadedTexture(AlphaPage& page);

}  // namespace engine::ui
