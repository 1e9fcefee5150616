#include "engine/render/ui_draw.h"

namespace engine::render {

void UiDrawList::addQuad(const std::array<Vec2, 4>& corners, const std::array<Vec2, 4>& uvs, Color32 color,
                         const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture, PixelRect clip) {
  const uint32_t base = uint32_t(vertices.size());
  for (int i = 0; i < 4; ++i) vertices.push_back({corners[size_t(i)], uvs[size_t(i)], color});
  const bool joins = !commands.empty() && commands.back().texture == texture &&
                     commands.back().alphaOnlyTexture == alphaOnlyTexture && commands.back().clip == clip &&
                     commands.back().firstIndex + commands.back().indexCount == indices.size();
  if (!joins) commands.push_back({texture, uint32_t(indices.size()), 0, alphaOnlyTexture, clip});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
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
