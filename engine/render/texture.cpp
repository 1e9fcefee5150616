/*
 * Holds each image as one row-major Color32 array and converts to and from float Color at the edge
 * of every read and write. Writers check their coordinates or sizes first, then change pixels,
 * then grow a single dirty rectangle that covers all edits so far. That rectangle is the link to
 * the GPU: apply() hands the texture to the active backend, which reads it to know what to send.
 * The id taken at construction names the backend's copy until the destructor releases it.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/backend.h"

namespace engine {

namespace {
// Counting starts at 1, so the header's default of 0 never names a constructed texture. Being
// atomic, it gives distinct ids to textures made on different threads.
std::atomic<uint64_t> g_nextTextureId{1};

// Needs size > 0: the remainder would divide by zero and the clamp range would be inverted.
// getPixel returns early for an empty texture for this reason.
int wrapCoord(int v, int size, WrapMode mode) {
  if (mode == WrapMode::Repeat) {
    // The remainder takes the sign of v, so -1 % 4 is -1 and adding 4 gives 3, the last pixel.
    int m = v % size;
    return m < 0 ? m + size : m;
  }
  return std::clamp(v, 0, size - 1);
}

// Pixel conversions run per pixel in paint strokes, so they avoid the library's per-channel
// lround: a table gives exactly Color::fromBytes, and +0.5 truncation rounds like lround on
// the clamped (non-negative) range.
struct ByteTable {
  float v[256];
  ByteTable() {
    for (int i = 0; i < 256; ++i) v[i] = float(i) / 255.0f;
  }
};
const ByteTable kBytes;

inline Color fromBytes(Color32 c) { return {kBytes.v[c.r], kBytes.v[c.g], kBytes.v[c.b], kBytes.v[c.a]}; }

inline uint8_t quantize(float v) {
  v = v > 0 ? (v < 1 ? v : 1) : 0;  // NaN falls to 0
  // A value of 0.5 becomes 127.5 + 0.5 = 128, and 1 becomes 255.5, which is cut to 255 and still
  // fits the byte.
  return uint8_t(v * 255.0f + 0.5f);
}

// The sums are made in 64 bits, so a huge x plus w cannot wrap round to a negative number and pass
// the test.
bool blockInside(int x, int y, int w, int h, int width, int height) {
  return x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t(x) + w <= width && int64_t(y) + h <= height;
}
}  // namespace

Texture::Texture(int width, int height, TextureFormat format) : format_(format), id_(g_nextTextureId++) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
    log::error("Texture: size {}x{} is outside 0..{} per side; made an empty texture", width, height, kMaxSide);
    // Zeroed before the members are set, so pixels_.size() stays equal to width_ * height_, which
    // the size checks and index sums rely on.
    width = height = 0;
  }
  width_ = width;
  height_ = height;
  const Color32 blank = format == TextureFormat::RGB8 ? Color32{0, 0, 0, 255} : Color32{0, 0, 0, 0};
  pixels_.assign(size_t(width_) * size_t(height_), blank);
  markAllDirty();
}

// The copy takes a new id, so destroying either texture leaves the other's backend entry alone.
// Its sampler revision restarts at 0, and everything is dirty because nothing has been uploaded
// under the new id.
Texture::Texture(const Texture& other)
    : name(other.name),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      filter_(other.filter_),
      wrap_(other.wrap_),
      pixels_(other.pixels_),
      id_(g_nextTextureId++) {
  markAllDirty();
}

// Runs for each texture, including one that was never uploaded, so a backend has to accept an id
// it does not know.
Texture::~Texture() { render::detail::backend().releaseTexture(id_); }

void Texture::setFilterMode(FilterMode mode) {
  // Counts real changes only; setting the same mode again leaves the revision as it was.
  if (filter_ != mode) ++samplerRevision_;
  filter_ = mode;
}

void Texture::setWrapMode(WrapMode mode) {
  if (wrap_ != mode) ++samplerRevision_;
  wrap_ = mode;
}

// Keeps the rule that an RGB8 texture holds alpha 255. Code that copies raw bytes bypasses this
// and has to force alpha itself.
Color32 Texture::store(Color c, bool keepAlpha) {
  return {quantize(c.r), quantize(c.g), quantize(c.b), keepAlpha ? quantize(c.a) : uint8_t(255)};
}

// Keeps one bounding box, not a list: single pixels at (0, 0) and (9, 9) give a 10x10 block.
// Callers pass rectangles already inside the texture, since apply() indexes pixels by this box
// without checks.
void Texture::markDirty(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (dirty_.empty()) {
    dirty_ = {x, y, w, h};
    return;
  }
  const int x0 = std::min(dirty_.x, x), y0 = std::min(dirty_.y, y);
  const int x1 = std::max(dirty_.x + dirty_.width, x + w), y1 = std::max(dirty_.y + dirty_.height, y + h);
  dirty_ = {x0, y0, x1 - x0, y1 - y0};
}

std::optional<PixelRect> Texture::dirtyRect() const {
  if (dirty_.empty()) return std::nullopt;
  return dirty_;
}

Color Texture::getPixel(int x, int y) const {
  if (pixels_.empty()) return Color::clear();
  x = wrapCoord(x, width_, wrap_);
  y = wrapCoord(y, height_, wrap_);
  return fromBytes(pixels_[size_t(y) * width_ + x]);
}

void Texture::setPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[size_t(y) * width_ + x] = store(color, hasAlpha());
  markDirty(x, y, 1, 1);
}

Color Texture::getPixelBilinear(float u, float v) const {
  if (pixels_.empty()) return Color::clear();
  // Pixel centres lie at half coordinates, hence the shift. With width 4, u = 0.5 gives fx = 1.5,
  // so x0 = 1 and tx = 0.5, an even mix of pixels 1 and 2.
  const float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
  // Point sampling skips the half-pixel shift, because pixel n covers n up to n + 1: with width 4,
  // u = 0.5 picks pixel 2.
  if (filter_ == FilterMode::Point) return getPixel(int(std::floor(u * width_)), int(std::floor(v * height_)));
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const float tx = fx - x0, ty = fy - y0;
  // Neighbours past the edge go through getPixel's wrapping. With width 4 and u = 0, x0 is -1, so
  // Repeat mixes pixels 3 and 0 while Clamp reads pixel 0 twice.
  const Color a = lerp(getPixel(x0, y0), getPixel(x0 + 1, y0), tx);
  const Color b = lerp(getPixel(x0, y0 + 1), getPixel(x0 + 1, y0 + 1), tx);
  return lerp(a, b, ty);
}

std::vector<Color> Texture::getPixels() const {
  std::vector<Color> out(pixels_.size());
  std::transform(pixels_.begin(), pixels_.end(), out.begin(), [](Color32 c) { return fromBytes(c); });
  return out;
}

bool Texture::setPixels(std::span<const Color> colors) {
  if (colors.size() != pixels_.size()) {
    log::error("Texture::setPixels: {} colours for a {}x{} texture", colors.size(), width_, height_);
    return false;
  }
  const bool alpha = hasAlpha();
  for (size_t i = 0; i < colors.size(); ++i) pixels_[i] = store(colors[i], alpha);
  markAllDirty();
  return true;
}

std::vector<Color> Texture::getPixels(int x, int y, int w, int h) const {
  if (!blockInside(x, y, w, h, width_, height_)) {
    log::error("Texture::getPixels: block {},{} {}x{} leaves the {}x{} texture", x, y, w, h, width_, height_);
    return {};
  }
  std::vector<Color> out;
  out.reserve(size_t(w) * h);
  for (int row = 0; row < h; ++row) {
    const Color32* src = &pixels_[size_t(y + row) * width_ + x];
    for (int col = 0; col < w; ++col) out.push_back(fromBytes(src[col]));
  }
  return out;
}

bool Texture::setPixels(int x, int y, int w, int h, std::span<const Color> colors) {
  // blockInside comes first, so w and h are known to be non-negative before they are cast to
  // size_t and multiplied.
  if (!blockInside(x, y, w, h, width_, height_) || colors.size() != size_t(w) * size_t(h)) {
    log::error("Texture::setPixels: block {},{} {}x{} with {} colours does not fit the {}x{} texture", x, y, w, h,
               colors.size(), width_, height_);
    return false;
  }
  const bool alpha = hasAlpha();
  for (int row = 0; row < h; ++row) {
    Color32* dst = &pixels_[size_t(y + row) * width_ + x];
    for (int col = 0; col < w; ++col) dst[col] = store(colors[size_t(row) * w + col], alpha);
  }
  markDirty(x, y, w, h);
  return true;
}

bool Texture::setPixels32(std::span<const Color32> colors) {
  if (colors.size() != pixels_.size()) {
    log::error("Texture::setPixels32: {} pixels for a {}x{} texture", colors.size(), width_, height_);
    return false;
  }
  std::copy(colors.begin(), colors.end(), pixels_.begin());
  if (!hasAlpha())
    for (auto& p : pixels_) p.a = 255;
  markAllDirty();
  return true;
}

bool Texture::setPixels32(int x, int y, int w, int h, std::span<const Color32> colors) {
  if (!blockInside(x, y, w, h, width_, height_) || colors.size() != size_t(w) * size_t(h)) {
    log::error("Texture::setPixels32: block {},{} {}x{} with {} pixels does not fit the {}x{} texture", x, y, w, h,
               colors.size(), width_, height_);
    return false;
  }
  const bool alpha = hasAlpha();
  for (int row = 0; row < h; ++row) {
    Color32* dst = &pixels_[size_t(y + row) * width_ + x];
    std::copy_n(colors.data() + size_t(row) * w, w, dst);
    if (!alpha)
      for (int col = 0; col < w; ++col) dst[col].a = 255;
  }
  markDirty(x, y, w, h);
  return true;
}

// The mark is made at this call, not when bytes are written. Edits through a span kept past an
// apply() go unmarked, so ask for the span again for each round of edits.
std::span<Color32> Texture::editPixels32() {
  markAllDirty();
  return pixels_;
}

void Texture::fill(Color color) {
  std::fill(pixels_.begin(), pixels_.end(), store(color, hasAlpha()));
  markAllDirty();
}

void Texture::apply() {
  if (!hasAlpha() && !dirty_.empty()) {
    // Edits through editPixels32 may have touched alpha; they always mark the block they own.
    for (int row = dirty_.y; row < dirty_.y + dirty_.height; ++row)
      for (int col = dirty_.x; col < dirty_.x + dirty_.width; ++col) pixels_[size_t(row) * width_ + col].a = 255;
  }
  // Called even when nothing is dirty, so the backend must cope with an empty dirtyRect().
  render::detail::backend().uploadTexture(*this);
}

RenderTexture::RenderTexture(int width, int height) : Texture(width, height, TextureFormat::RGBA8) {
  // The base default is Repeat, which would blend opposite borders of a rendered image when it is
  // sampled bilinearly.
  wrap_ = WrapMode::Clamp;
}

void RenderTexture::readPixels() { render::detail::backend().readRenderTexture(*this); }

}  // namespace engine
