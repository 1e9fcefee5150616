/*
 * Packs UI quads into shared vertex and index lists, and merges consecutive quads with equal state
 * into one command while keeping call order.
 */
#include "engine/render/ui_draw.h"

namespace engine::render {

void UiDrawList::addQuad(const std::array<Vec2, 4>& corners, const std::array<Vec2, 4>& uvs, Color32 color,
                         const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture, PixelRect clip) {
  const uint32_t base = uint32_t(vertices.size());
  const size_t firstIndex = indices.size();
  // Grown in place (the lists keep their room between frames), written without per-item checks.
  vertices.resize(base + 4);
  UiVertex* v = &vertices[base];
  for (size_t i = 0; i < 4; ++i) v[i] = {corners[i], uvs[i], color};
  indices.resize(firstIndex + 6);
  uint32_t* ix = &indices[firstIndex];
  // Two triangles share the bl-tr diagonal: with base 4 the indices are 4, 5, 6 and 4, 6, 7.
  ix[0] = base, ix[1] = base + 1, ix[2] = base + 2, ix[3] = base, ix[4] = base + 2, ix[5] = base + 3;
  // Only the last command is tested, since joining an earlier one would change what is painted on
  // top.
  const bool joins = !commands.empty() && commands.back().texture == texture &&
                     commands.back().alphaOnlyTexture == alphaOnlyTexture && commands.back().clip == clip &&
                     commands.back().firstIndex + commands.back().indexCount == firstIndex;
  // Starts with a count of 0 because the next line adds the six indices in both cases.
  if (!joins) commands.push_back({texture, uint32_t(firstIndex), 0, alphaOnlyTexture, clip});
  commands.back().indexCount += 6;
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
