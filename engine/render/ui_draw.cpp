/*
 * Batches UI quads into shared vertex and index lists, cut into commands that each cover one run
 * of indices. addQuad goes through appendQuads, and only the last command ever grows, so quads
 * keep the order they were added in.
 */
#include "engine/render/ui_draw.h"

namespace engine::render {

void UiDrawList::addQuad(const std::array<Vec2, 4>& corners, const std::array<Vec2, 4>& uvs, Color32 color,
                         const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture, PixelRect clip) {
  UiVertex* v = appendQuads(1, texture, alphaOnlyTexture, clip);
  for (size_t i = 0; i < 4; ++i) v[i] = {corners[i], uvs[i], color};
}

UiVertex* UiDrawList::appendQuads(size_t count, const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture,
                                  PixelRect clip) {
  const uint32_t base = uint32_t(vertices.size());
  const size_t firstIndex = indices.size();
  // Grown in place (the lists keep their room between frames), written without per-item checks.
  vertices.resize(base + 4 * count);
  indices.resize(firstIndex + 6 * count);
  uint32_t* ix = &indices[firstIndex];
  // With base 4 the quad becomes triangles 4, 5, 6 and 4, 6, 7, sharing the bottom-left to
  // top-right diagonal.
  for (uint32_t q = base; q < base + 4 * count; q += 4, ix += 6)
    ix[0] = q, ix[1] = q + 1, ix[2] = q + 2, ix[3] = q, ix[4] = q + 2, ix[5] = q + 3;
  // The last command must also end exactly where the new indices start, because it can describe
  // only one contiguous range.
  const bool joins = !commands.empty() && commands.back().texture == texture &&
                     commands.back().alphaOnlyTexture == alphaOnlyTexture && commands.back().clip == clip &&
                     commands.back().firstIndex + commands.back().indexCount == firstIndex;
  // Starts at zero indices so the line below adds the count in both cases.
  if (!joins) commands.push_back({texture, uint32_t(firstIndex), 0, alphaOnlyTexture, clip});
  commands.back().indexCount += uint32_t(6 * count);
  return vertices.data() + base;
}

void UiDrawList::clear() {
  vertices.clear();
  indices.clear();
  commands.clear();
}

UiDrawList& uiDrawList() {
  static UiDrawList list;
  return list;
}

}  // namespace engine::render
