#pragma once
// Spray stamping: where a brush stamp lands in the paint texture and how it blends.
#include <span>

#include "engine/core/core.h"

namespace paint {

/// A block of texels, x/y from the texture's bottom-left texel, w/h in texels (may be 0).
struct StampRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend constexpr bool operator==(const StampRect&, const StampRect&) = default;
};

/// The block a `brushSize` stamp covers when centred on texture coordinates (u, v) of a
/// `textureSize` square texture: the corner is clamped into [0, textureSize] and the block cut at
/// the right and top edges.
StampRect stampRect(float u, float v, int textureSize, int brushSize);

/// Blends the brush over the block `rect` of a `textureSize` square texture (rows bottom-up).
/// `brush` holds brushSize x brushSize colours, rows bottom-up; texel (col, row) of the block
/// meets brush texel (col, row). Per texel with brush colour B, alpha b, old colour C, alpha c:
/// rgb = B b + C c (1 - b), alpha = 1 - (1 - b)(1 - c) (premultiplied look, as painted).
/// Returns false when some blended value fell outside 0..1 (it is stored clamped).
bool blendStamp(std::span<engine::Color32> texture, int textureSize, StampRect rect,
                std::span<const engine::Color> brush, int brushSize);

/// The same blend on a block already read out: `block` holds w x h texels (rows bottom-up) that
/// meet brush texels (col, row); w and h are cut to the brush.
bool blendBlock(std::span<engine::Color32> block, int w, int h, std::span<const engine::Color> brush, int brushSize);

/// A soft round brush: white, alpha 1 in the middle falling smoothly to 0 at the rim.
std::vector<engine::Color32> softDiscBrush(int size);

}  // namespace paint
