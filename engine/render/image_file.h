#pragma once
// PNG and JPEG files to and from textures.
//
// Files store rows top-down; textures store them bottom-up, so rows are flipped here and
// nowhere else. Decoding never returns a partial texture: a file that is not an image, is cut
// short or claims an absurd size gives an error instead.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/render/texture.h"

namespace engine {

/// Largest image a file may decode to: 16384 pixels per side and 256 MB of RGBA pixels.
inline constexpr int kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImageBytes = 256ull * 1024 * 1024;

/// PNG bytes of the texture (RGBA8 as RGBA, RGB8 as RGB). Empty on failure (logged).
std::vector<uint8_t> encodePng(const Texture& texture);
/// JPEG bytes, quality 1..100 (clamped). JPEG has no alpha: it is dropped. Empty on failure.
std::vector<uint8_t> encodeJpeg(const Texture& texture, int quality = 75);
/// Decodes PNG or JPEG (recognised by content, not name) into a new texture of the file's size:
/// RGBA8 for PNG with alpha, RGB8 otherwise; never nullptr on success.
Result<std::shared_ptr<Texture>> decodeImage(std::span<const uint8_t> bytes);

}  // namespace engine
