/*
 * Turns image components into coloured, optionally textured quads for a QuadSink. Both populate
 * methods read the rectangle of their own object, combine component colour, tint and the passed
 * alpha, and leave early when the result is fully transparent. Corners pass through toScreen,
 * while rectQuad drops empty rectangles so that callers need not test for them. Image can also cut
 * itself to a fill amount and split a bordered sprite into nine slices.
 */
#include <algorithm>
#include <cmath>

#include "engine/serialize/serialize.h"
#include "engine/ui/textures.h"
#include "engine/ui/ui.h"

namespace engine::ui {

CRANKSET_REGISTER_ENUM(Image::Type, Simple, Sliced);
CRANKSET_STORED_COMPONENT(Image);
CRANKSET_STORED_COMPONENT(RawImage);

RectTransform* Graphic::rectTransform() const { return gameObject()->component<RectTransform>(); }

void Graphic::onWake() { gameObject()->ensure<RectTransform>(); }

Color Graphic::finalColor(Color base, float alpha) const {
  Color c = base * tint_;
  c.a *= alpha;
  return c;
}

namespace {

// The quad of rectangle r on the screen; false (q untouched) when r is empty.
bool rectQuad(UiQuad& q, const LocalToScreen& toScreen, Rect r, Rect uv, Color color,
              const std::shared_ptr<Texture>* texture) {
  if (r.width <= 0 || r.height <= 0) return false;
  // Corners run bottom-left, top-left, top-right, bottom-right, and the uvs must keep the same
  // order or the picture would be twisted.
  q.corners = {toScreen({r.x, r.y}), toScreen({r.x, r.yMax()}), toScreen({r.xMax(), r.yMax()}),
               toScreen({r.xMax(), r.y})};
  q.uvs = {Vec2(uv.x, uv.y), Vec2(uv.x, uv.yMax()), Vec2(uv.xMax(), uv.yMax()), Vec2(uv.xMax(), uv.y)};
  q.color = color;
  // The quad borrows the texture handle by pointer and holds no share in it, so the handle must
  // stay in place while the quad is in use.
  q.texture = texture;
  return true;
}

void addRect(QuadSink& sink, const LocalToScreen& toScreen, Rect r, Rect uv, Color color,
             const std::shared_ptr<Texture>* texture) {
  UiQuad q;
  if (rectQuad(q, toScreen, r, uv, color, texture)) sink.add(q);
}

}  // namespace

void Image::setRounded(float radius, Color c) {
  sprite = roundedRectSprite(radius);
  type = Type::Sliced;
  color = c;
}

void Image::populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  // A fill that is NaN or infinite counts as full. Only the width shrinks and the left edge stays:
  // 200 units at 0.25 leave the leftmost 50.
  float fill = std::isfinite(fillAmount) ? std::clamp(fillAmount, 0.0f, 1.0f) : 1.0f;
  r.width *= fill;
  Color c = finalColor(color, alpha);
  if (c.a <= 0) return;
  if (!sprite.texture) {
    addRect(sink, toScreen, r, {0, 0, 1, 1}, c, nullptr);
    return;
  }
  Vec2 texSize = textureSize(*sprite.texture);
  if (texSize.x <= 0 || texSize.y <= 0) return;
  Rect s = sprite.rect.width > 0 && sprite.rect.height > 0 ? sprite.rect : Rect{0, 0, texSize.x, texSize.y};
  auto u = [&](float px) { return px / texSize.x; };
  auto v = [&](float py) { return py / texSize.y; };
  Vec4 b = glm::max(sprite.border, Vec4(0));
  if (type == Type::Simple || b == Vec4(0)) {
    // The texture region is cut by the same share as the rectangle, so a partly filled picture is
    // cropped, not squeezed.
    if (fill < 1) s.width *= fill;
    addRect(sink, toScreen, r, {u(s.x), v(s.y), u(s.width), v(s.height)}, c, &sprite.texture);
    return;
  }
  // Nine slices: the margins keep their size in canvas units and shrink together only when the
  // rectangle is smaller than the two of them.
  float ppu = sprite.pixelsPerUnit > 0 ? sprite.pixelsPerUnit : 1;
  Vec4 m = b / ppu;  // left, bottom, right, top in canvas units
  // With side margins of 10 and 10 in a width of 15, k is 0.75 and each becomes 7.5. The middle
  // column is then empty and rectQuad skips it.
  if (m.x + m.z > r.width && m.x + m.z > 0) {
    float k = r.width / (m.x + m.z);
    m.x *= k;
    m.z *= k;
  }
  if (m.y + m.w > r.height && m.y + m.w > 0) {
    float k = r.height / (m.y + m.w);
    m.y *= k;
    m.w *= k;
  }
  float xs[4] = {r.x, r.x + m.x, r.xMax() - m.z, r.xMax()};
  float ys[4] = {r.y, r.y + m.y, r.yMax() - m.w, r.yMax()};
  // These use the unshrunk border b, so a rectangle too small for its margins shows whole corners
  // squashed, not cut off.
  float us[4] = {u(s.x), u(s.x + b.x), u(s.xMax() - b.z), u(s.xMax())};
  float vs[4] = {v(s.y), v(s.y + b.y), v(s.yMax() - b.w), v(s.yMax())};
  UiQuad slices[9];
  size_t n = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (rectQuad(slices[n], toScreen, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]},
                   {us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, c, &sprite.texture))
        ++n;
  sink.addRun({slices, n});
}

void RawImage::populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Color c = finalColor(color, alpha);
  if (c.a <= 0) return;
  addRect(sink, toScreen, rt->rect(), uvRect, c, texture ? &texture : nullptr);
}

}  // namespace engine::ui
