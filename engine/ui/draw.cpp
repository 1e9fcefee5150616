/*
 * Turns the active canvases into textured quads for the renderer and makes the textures some of
 * them sample. onRender fills the renderer's list through buildDrawList, where collectQuads walks
 * the widgets and pushes quads into a sink that appends them to the list. Glyph pages keep their
 * coverage in memory and reach a texture only when one is asked for, while rounded rectangles of
 * every radius share one generated texture.
 */
#include <algorithm>
#include <cmath>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/ui_draw.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace engine::ui {

Vec2 textureSize(const Texture& texture) { return Vec2(float(texture.width()), float(texture.height())); }

// Uploads lazily: a clean page returns its texture untouched. A page that changed size gets a new
// Texture object, otherwise the existing one is refilled. The returned reference points into the
// page, so it lives no longer than the page does.
const std::shared_ptr<Texture>& uploadedTexture(AlphaPage& page) {
  if (!page.texture || page.dirty) {
    if (!page.texture || page.texture->width() != page.width || page.texture->height() != page.height)
      page.texture = std::make_shared<Texture>(page.width, page.height);
    static std::vector<Color32> pixels;  // kept: a page is uploaded again whenever it gains glyphs
    pixels.resize(page.coverage.size());
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {255, 255, 255, page.coverage[i]};
    page.texture->setPixels32(pixels);
    page.texture->apply();
    page.dirty = false;
  }
  return page.texture;
}

namespace {

constexpr int kRoundedRadius = 48;  // texture pixels: large enough to stay smooth when magnified

std::shared_ptr<Texture> makeRoundedTexture() {
  // Two corners of 48 pixels and a middle of 2, so 98 in all.
  const int side = kRoundedRadius * 2 + 2;
  std::vector<Color32> pixels(size_t(side) * side);
  // Coverage from the distance to the rounded edge, one pixel of smoothing for clean edges.
  float inner = float(kRoundedRadius);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // Clamping to the middle square [48, 50] finds the nearest point from which the radius is
      // measured, so straight sides and corners need no separate cases. Leftmost pixel of a middle
      // row: 47.5 - 48 = -0.5, alpha 1. Corner pixel: about 67.2 - 48 = 19.2, alpha 0.
      float cx = std::clamp(px, inner, float(side) - inner);
      float cy = std::clamp(py, inner, float(side) - inner);
      float d = std::hypot(px - cx, py - cy) - inner;  // < 0 inside
      float a = std::clamp(0.5f - d, 0.0f, 1.0f);
      pixels[size_t(y) * side + x] = {255, 255, 255, uint8_t(std::lround(a * 255))};
    }
  auto t = std::make_shared<Texture>(side, side);
  t->setPixels32(pixels);
  t->apply();
  return t;
}

}  // namespace

Sprite roundedRectSprite(float radius) {
  static std::shared_ptr<Texture> texture = makeRoundedTexture();
  Sprite s;
  s.texture = texture;
  s.rect = {0, 0, float(texture->width()), float(texture->height())};
  float r = std::isfinite(radius) && radius > 0 ? radius : 1;
  s.border = Vec4(float(kRoundedRadius + 1));
  // The radius sets only this scale, never the texture: for radius 10 it is 4.9, and the 49-pixel
  // border divided by 4.9 is 10 again.
  s.pixelsPerUnit = float(kRoundedRadius + 1) / r;
  return s;
}

namespace {

class DrawListSink final : public QuadSink {
 public:
  explicit DrawListSink(render::UiDrawList& list) : list_(list) {}
  void add(const UiQuad& q) override {
    static const std::shared_ptr<Texture> none;
    list_.addQuad(q.corners, q.uvs, color32(q.color), q.texture ? *q.texture : none, q.alphaOnly);
  }
  // A label's glyphs: runs of one texture appended at once.
  void addRun(std::span<const UiQuad> quads) override {
    static const std::shared_ptr<Texture> none;
    for (size_t begin = 0; begin < quads.size();) {
      const UiQuad& first = quads[begin];
      size_t end = begin + 1;
      while (end < quads.size() && quads[end].texture == first.texture && quads[end].alphaOnly == first.alphaOnly)
        ++end;
      // The returned vertices are four per quad, in quad order, and the loop below must fill all
      // of them.
      render::UiVertex* v = list_.appendQuads(end - begin, first.texture ? *first.texture : none, first.alphaOnly);
      for (size_t i = begin; i < end; ++i, v += 4) {
        const UiQuad& q = quads[i];
        const Color32 c = color32(q.color);
        for (size_t k = 0; k < 4; ++k) v[k] = {q.corners[k], q.uvs[k], c};
      }
      begin = end;
    }
  }

 private:
  // Runs of quads share a colour (a label's glyphs): convert it once.
  Color32 color32(const Color& c) {
    if (c != lastColor_) {
      lastColor_ = c;
      lastColor32_ = toColor32(c);
    }
    return lastColor32_;
  }
  render::UiDrawList& list_;
  // Outside the 0..1 range, so the first ordinary colour misses the cache and is converted.
  Color lastColor_{-1, -1, -1, -1};
  Color32 lastColor32_{};
};

}  // namespace

void EventSystem::buildDrawList(render::UiDrawList& list) {
  DrawListSink sink(list);
  collectQuads(sink);
}

void EventSystem::onRender() {
  if (render::framesWanted()) buildDrawList(render::uiDrawList());
}

}  // namespace engine::ui
