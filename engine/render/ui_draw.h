#pragma once
// The screen-space draw list the UI fills each frame. The renderer draws it over every camera,
// in command order, then clears it.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace engine::render {

struct UiVertex {
  Vec2 position;  // pixels, origin bottom left
  Vec2 uv;        // texture coordinates, (0, 0) = bottom left of the texture
  Color32 color;  // multiplies the texture
};

struct UiDrawCommand {
  std::shared_ptr<Texture> texture;         // nullptr = plain white
  uint32_t firstIndex = 0, indexCount = 0;  // a range of UiDrawList::indices (triangles)
  bool alphaOnlyTexture = false;            // glyph atlases: coverage in the alpha channel, colour from vertices
  /// Scissor in pixels (origin bottom left); empty = no clipping.
  PixelRect clip{};
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UiDrawCommand> commands;

  /// Appends a quad (corners bl, tl, tr, br) as two triangles; joins the last command when the
  /// texture and clip match, else starts a new one.
  void addQuad(const std::array<Vec2, 4>& corners, const std::array<Vec2, 4>& uvs, Color32 color,
               const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture = false, PixelRect clip = {});
  /// Appends `count` quads of one texture and clip (their triangles, joined to the last command
  /// like addQuad's) and returns their 4 x count vertices (bl, tl, tr, br each) for the caller
  /// to fill; valid until the list next grows.
  UiVertex* appendQuads(size_t count, const std::shared_ptr<Texture>& texture, bool alphaOnlyTexture = false,
                        PixelRect clip = {});
  void clear();
  bool empty() const { return commands.empty(); }
};

/// The frame's UI list (one per process; the renderer clears it after drawing).
UiDrawList& uiDrawList();

}  // namespace engine::render
