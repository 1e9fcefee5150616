#pragma once
// CPU-side textures and render targets.
//
// A texture keeps its pixels in memory as 8-bit RGBA (Color32), whatever its format, so pixel
// access never touches the GPU. Pixel (0, 0) is the bottom-left corner and rows run bottom-up;
// uv (u, v) maps to pixel (u * width, v * height). Colours pass through float Color and are
// stored rounded to 8 bits per channel; an RGB8 texture stores alpha as 1.
//
// Writes mark a dirty rectangle; apply() hands the changed block to the active backend (the
// GL backend uploads only that block, the null backend just forgets it). Textures are shared
// through std::shared_ptr<Texture>; the GPU copy lives in the backend and is released when the
// texture is destroyed.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/math.h"

namespace engine {

enum class TextureFormat { RGB8, RGBA8 };
enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat };

/// An integer pixel rectangle: bottom-left corner and size.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

class Texture {
 public:
  /// Largest accepted side, in pixels. Larger requests make an empty 0 x 0 texture and log.
  static constexpr int kMaxSide = 16384;

  /// A width x height texture, all pixels opaque black (RGB8) or transparent black (RGBA8).
  Texture(int width, int height, TextureFormat format = TextureFormat::RGBA8);
  virtual ~Texture();
  Texture(const Texture& other);  // copies the pixels; the copy gets its own GPU copy
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool hasAlpha() const { return format_ == TextureFormat::RGBA8; }

  FilterMode filterMode() const { return filter_; }
  void setFilterMode(FilterMode mode);
  WrapMode wrapMode() const { return wrap_; }
  void setWrapMode(WrapMode mode);

  std::string name;

  // --- single pixels -------------------------------------------------------------------------
  /// The pixel at (x, y); outside the texture the coordinates are clamped or wrapped by the
  /// wrap mode. An empty texture reads clear.
  Color getPixel(int x, int y) const;
  /// Writes one pixel; coordinates outside the texture are ignored.
  void setPixel(int x, int y, Color color);
  /// Filtered read at uv (0..1 covers the texture once), by the filter and wrap modes.
  Color getPixelBilinear(float u, float v) const;

  // --- whole texture and blocks (row-major, bottom row first) --------------------------------
  std::vector<Color> getPixels() const;
  /// Replaces every pixel; false (and nothing changed) unless colors.size() == width * height.
  bool setPixels(std::span<const Color> colors);
  /// The block [x, x + w) x [y, y + h), row-major bottom-up; empty when it leaves the texture.
  std::vector<Color> getPixels(int x, int y, int w, int h) const;
  /// Writes a block; false (nothing changed) when it leaves the texture or the size is wrong.
  bool setPixels(int x, int y, int w, int h, std::span<const Color> colors);

  // --- raw bytes -----------------------------------------------------------------------------
  /// All pixels as bytes, row-major bottom-up (width * height entries).
  std::span<const Color32> pixels32() const { return pixels_; }
  /// Replaces every pixel; false unless the size matches.
  bool setPixels32(std::span<const Color32> colors);
  /// Writes a block of bytes; false when it leaves the texture or the size is wrong.
  bool setPixels32(int x, int y, int w, int h, std::span<const Color32> colors);
  /// Mutable bytes for bulk edits; marks the whole texture changed.
  std::span<Color32> editPixels32();

  /// Fills every pixel with one colour.
  void fill(Color color);

  /// Sends the pixels changed since the last apply() to the GPU (only the changed block).
  void apply();

  /// The block changed since the last upload, if any (backends use this).
  std::optional<PixelRect> dirtyRect() const;
  /// Marks everything as uploaded (backends call this after an upload).
  void clearDirty() { dirty_ = {}; }
  /// Marks the whole texture changed, e.g. after the GPU copy was lost.
  void markAllDirty() { dirty_ = {0, 0, width_, height_}; }

  /// Process-unique id (never reused), the key backends keep their GPU copy under.
  uint64_t id() const { return id_; }
  /// Bumped whenever sampling state (filter, wrap) changes.
  uint32_t samplerRevision() const { return samplerRevision_; }

  /// True for a RenderTexture.
  virtual bool isRenderTarget() const { return false; }

 protected:
  void markDirty(int x, int y, int w, int h);
  static Color32 store(Color c, bool keepAlpha);

  int width_ = 0, height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA8;
  FilterMode filter_ = FilterMode::Bilinear;
  WrapMode wrap_ = WrapMode::Repeat;
  std::vector<Color32> pixels_;
  PixelRect dirty_{};
  uint64_t id_ = 0;
  uint32_t samplerRevision_ = 0;
};

/// A texture a camera can render into: RGBA8 colour with a 16-bit depth buffer. It can be
/// sampled like any texture. Its CPU pixels are only filled by readPixels().
class RenderTexture final : public Texture {
 public:
  RenderTexture(int width, int height);
  bool isRenderTarget() const override { return true; }
  /// Copies what was rendered into the CPU pixels (a no-op on the null backend).
  void readPixels();
};

}  // namespace engine
