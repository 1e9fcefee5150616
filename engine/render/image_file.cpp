/*
 * Turns PNG and JPEG bytes into textures and back, using libspng and TurboJPEG. decodeImage looks
 * at the leading bytes and hands over to decodePng or decodeJpeg, which read the header, check the
 * claimed size and only then allocate pixels. The encoders run the other way and answer an empty
 * vector on failure, where the decoders answer an Error with a reason. Pixels are handled as four
 * bytes each in memory, even for RGB8 textures. Small owner types release the library handles on
 * every return path.
 */
#include "engine/render/image_file.h"

#include <fmt/format.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

namespace engine {

namespace {

// Judges the size a header claims before memory is spent on it. The reason is written to why only
// on refusal.
bool sizeAcceptable(uint64_t w, uint64_t h, std::string* why) {
  if (w == 0 || h == 0) {
    *why = fmt::format("the image claims a size of {}x{}", w, h);
    return false;
  }
  // The side tests run first, so the product is at most 16384 * 16384 * 4 = 2^30 and cannot
  // overflow. 16384 x 4096 comes to exactly 256 MB and passes; one more row is refused.
  if (w > uint64_t(kMaxImageSide) || h > uint64_t(kMaxImageSide) || w * h * 4 > kMaxImageBytes) {
    *why = fmt::format("the image claims {}x{} pixels, more than the {} per side / {} MB allowed", w, h, kMaxImageSide,
                       kMaxImageBytes >> 20);
    return false;
  }
  return true;
}

// Files run top-down and textures bottom-up: copy rows in reverse.
void copyFlipped(const uint8_t* src, uint8_t* dst, int rowBytes, int rows) {
  // With three rows, target row 0 takes source row 2. The size_t casts keep the offsets from being
  // worked out in int, and the two buffers must not overlap because of memcpy.
  for (int r = 0; r < rows; ++r)
    std::memcpy(dst + size_t(r) * rowBytes, src + size_t(rows - 1 - r) * rowBytes, rowBytes);
}

// Builds the tightly packed top-down rows the PNG encoder reads: texture row 0, the bottom one, is
// written last. With three channels the alpha byte is skipped, so a 2 x 2 image takes 12 bytes
// rather than 16.
std::vector<uint8_t> packedRows(const Texture& t, int channels) {
  const int w = t.width(), h = t.height();
  std::vector<uint8_t> out(size_t(w) * h * channels);
  auto px = t.pixels32();
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = out.data() + size_t(h - 1 - y) * w * channels;
    const Color32* src = px.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      dst[x * channels + 0] = src[x].r;
      dst[x * channels + 1] = src[x].g;
      dst[x * channels + 2] = src[x].b;
      if (channels == 4) dst[x * channels + 3] = src[x].a;
    }
  }
  return out;
}

// Owns the context for one encode or decode. It is meant as a local that is never copied, since a
// copy would free the same context twice. Creation can fail, so users test ctx first.
struct SpngCtx {
  spng_ctx* ctx;
  explicit SpngCtx(int flags) : ctx(spng_ctx_new(flags)) {}
  ~SpngCtx() { spng_ctx_free(ctx); }
};

// Same ownership as SpngCtx, for TurboJPEG. The handle is null when the library could not start,
// hence the test before tjDestroy.
struct TjHandle {
  tjhandle h;
  explicit TjHandle(tjhandle handle) : h(handle) {}
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

using ImageResult = Result<std::shared_ptr<Texture>>;

Error fail(std::string why) { return Error{std::move(why)}; }

// Every colour type is expanded to RGBA8, so one copy path serves palette, grey and true colour
// files. The texture's format then records whether the file had any alpha to offer.
ImageResult decodePng(std::span<const uint8_t> bytes) {
  SpngCtx c(0);
  if (!c.ctx) return fail("out of memory");
  spng_set_image_limits(c.ctx, kMaxImageSide, kMaxImageSide);
  // Limits a single chunk, and the memory kept for chunks, to 64 MB; the image limits above cover
  // only width and height.
  spng_set_chunk_limits(c.ctx, 64u << 20, 64u << 20);
  if (int e = spng_set_png_buffer(c.ctx, bytes.data(), bytes.size()))
    return fail(fmt::format("PNG: {}", spng_strerror(e)));
  spng_ihdr ihdr{};
  if (int e = spng_get_ihdr(c.ctx, &ihdr)) return fail(fmt::format("PNG header: {}", spng_strerror(e)));
  std::string why;
  if (!sizeAcceptable(ihdr.width, ihdr.height, &why)) return fail("PNG: " + why);
  spng_trns trns{};
  // A non-zero result means no usable tRNS chunk, which is normal and not an error. A palette
  // image counts as having alpha only through this chunk.
  const bool hasTrns = spng_get_trns(c.ctx, &trns) == 0;
  const bool alpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  size_t size = 0;
  if (int e = spng_decoded_image_size(c.ctx, SPNG_FMT_RGBA8, &size))
    return fail(fmt::format("PNG: {}", spng_strerror(e)));
  std::vector<uint8_t> rows(size);
  // SPNG_DECODE_TRNS writes the tRNS transparency into the alpha bytes; without it those pixels
  // would come out opaque.
  if (int e = spng_decode_image(c.ctx, rows.data(), rows.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return fail(fmt::format("PNG data: {}", spng_strerror(e)));
  auto tex =
      std::make_shared<Texture>(int(ihdr.width), int(ihdr.height), alpha ? TextureFormat::RGBA8 : TextureFormat::RGB8);
  auto px = tex->editPixels32();
  // The row length is width * 4 for RGB8 too, because editPixels32 gives 32-bit pixels in either
  // format.
  copyFlipped(rows.data(), reinterpret_cast<uint8_t*>(px.data()), int(ihdr.width) * 4, int(ihdr.height));
  return tex;
}

// Decodes straight into the texture's pixels. TJFLAG_BOTTOMUP does the row flip, so copyFlipped is
// not needed, and on an error the half-filled texture is dropped with its pointer.
ImageResult decodeJpeg(std::span<const uint8_t> bytes) {
  TjHandle tj(tjInitDecompress());
  if (!tj.h) return fail("JPEG: cannot start the decoder");
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, bytes.data(), (unsigned long)bytes.size(), &w, &h, &subsamp, &colorspace) != 0)
    return fail(fmt::format("JPEG header: {}", tjGetErrorStr2(tj.h)));
  std::string why;
  // The signed tests come first: a negative int turned into uint64_t would become a huge number.
  if (w <= 0 || h <= 0 || !sizeAcceptable(uint64_t(w), uint64_t(h), &why)) return fail("JPEG: " + why);
  auto tex = std::make_shared<Texture>(w, h, TextureFormat::RGB8);
  auto px = tex->editPixels32();
  // A cut-short file only raises a warning in libjpeg; stopping on it keeps grey filler rows
  // from passing as an image.
  if (tjDecompress2(tj.h, bytes.data(), (unsigned long)bytes.size(), reinterpret_cast<unsigned char*>(px.data()), w,
                    w * 4, h, TJPF_RGBA, TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING) != 0)
    return fail(fmt::format("JPEG data: {}", tjGetErrorStr2(tj.h)));
  return tex;
}

}  // namespace

std::vector<uint8_t> encodePng(const Texture& texture) {
  if (texture.width() == 0 || texture.height() == 0) {
    log::error("encodePng: the texture is empty");
    return {};
  }
  const int channels = texture.hasAlpha() ? 4 : 3;
  std::vector<uint8_t> rows = packedRows(texture, channels);
  SpngCtx c(SPNG_CTX_ENCODER);
  if (!c.ctx) return {};
  // Makes libspng grow its own memory buffer, which spng_get_png_buffer hands over at the end. It
  // has to be set before encoding starts.
  spng_set_option(c.ctx, SPNG_ENCODE_TO_BUFFER, 1);
  // One fixed filter halves the time of the adaptive filter search, and a fast deflate level
  // halves it again; paintings are mostly flat colour, so the files stay small either way.
  spng_set_option(c.ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB);
  spng_set_option(c.ctx, SPNG_IMG_COMPRESSION_LEVEL, 2);
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(texture.width());
  ihdr.height = uint32_t(texture.height());
  // With SPNG_FMT_PNG the rows are taken to be in the header's own layout already, so depth and
  // colour type must agree with the channel count given to packedRows.
  ihdr.bit_depth = 8;
  ihdr.color_type = channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(c.ctx, &ihdr);
  if (int e = spng_encode_image(c.ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    log::error("encodePng: {}", spng_strerror(e));
    return {};
  }
  size_t len = 0;
  int err = 0;
  // Ownership of the buffer passes to this function, so freeing the context will not release it;
  // it came from malloc and needs std::free.
  void* buf = spng_get_png_buffer(c.ctx, &len, &err);
  if (!buf) {
    log::error("encodePng: {}", spng_strerror(err));
    return {};
  }
  std::vector<uint8_t> out(static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + len);
  std::free(buf);
  return out;
}

std::vector<uint8_t> encodeJpeg(const Texture& texture, int quality) {
  if (texture.width() == 0 || texture.height() == 0) {
    log::error("encodeJpeg: the texture is empty");
    return {};
  }
  TjHandle tj(tjInitCompress());
  if (!tj.h) return {};
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  auto px = texture.pixels32();
  // A null buf lets TurboJPEG allocate the output, which must go back through tjFree, also after a
  // failure that left a buffer behind. Rows are read bottom-up, so no flipped copy is made. 4:2:0
  // keeps colour at half resolution both ways. A quality of 0 becomes 1, and 150 becomes 100.
  if (tjCompress2(tj.h, reinterpret_cast<const unsigned char*>(px.data()), texture.width(), texture.width() * 4,
                  texture.height(), TJPF_RGBA, &buf, &len, TJSAMP_420, std::clamp(quality, 1, 100),
                  TJFLAG_BOTTOMUP) != 0) {
    log::error("encodeJpeg: {}", tjGetErrorStr2(tj.h));
    if (buf) tjFree(buf);
    return {};
  }
  std::vector<uint8_t> out(buf, buf + len);
  tjFree(buf);
  return out;
}

Result<std::shared_ptr<Texture>> decodeImage(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested before any byte is read, so short and empty input falls through to the
  // messages below.
  if (bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, kPngSignature)) return decodePng(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJpeg(bytes);
  if (bytes.empty()) return fail("the file is empty");
  return fail("not a PNG or JPEG file");
}

}  // namespace engine
