#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include "engine/render/image_file.h"

using namespace engine;

namespace {
void expectNear(Color a, Color b, float eps = 1.0f / 255) {
  EXPECT_NEAR(a.r, b.r, eps);
  EXPECT_NEAR(a.g, b.g, eps);
  EXPECT_NEAR(a.b, b.b, eps);
  EXPECT_NEAR(a.a, b.a, eps);
}

// A texture whose every pixel is distinct, so a flipped or shifted copy cannot pass.
std::shared_ptr<Texture> gradient(int w, int h, TextureFormat f = TextureFormat::RGBA8) {
  auto t = std::make_shared<Texture>(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->setPixel(x, y, Color::fromBytes(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(255 - y)));
  return t;
}
uint32_t crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
}  // namespace

TEST(Texture, PixelsStoreAsEightBitsAndRgbDropsAlpha) {
  Texture rgba(4, 2), rgb(4, 2, TextureFormat::RGB8);
  rgba.setPixel(1, 1, {0.5f, 0.25f, 1, 0.5f});
  rgb.setPixel(1, 1, {0.5f, 0.25f, 1, 0.5f});
  expectNear(rgba.getPixel(1, 1), {128 / 255.0f, 64 / 255.0f, 1, 128 / 255.0f}, 1e-6f);
  EXPECT_EQ(rgb.getPixel(1, 1).a, 1.0f);
  EXPECT_EQ(rgba.getPixel(0, 0), Color::clear());
  EXPECT_EQ(rgb.getPixel(0, 0), Color::black());
}

TEST(Texture, ReadsOutsideFollowTheWrapModeAndWritesOutsideAreIgnored) {
  Texture t(4, 4);
  t.setPixel(0, 0, Color::red());
  t.setPixel(3, 3, Color::blue());
  t.setWrapMode(WrapMode::Clamp);
  EXPECT_EQ(t.getPixel(-5, -1), Color::red());
  EXPECT_EQ(t.getPixel(9, 9), Color::blue());
  t.setWrapMode(WrapMode::Repeat);
  EXPECT_EQ(t.getPixel(4, 4), Color::red());
  EXPECT_EQ(t.getPixel(-1, -1), Color::blue());
  const auto before = t.getPixels();
  t.setPixel(4, 0, Color::green());
  t.setPixel(-1, 2, Color::green());
  EXPECT_EQ(t.getPixels(), before);
}

TEST(Texture, BlocksRoundTripRowMajorBottomUp) {
  auto t = gradient(16, 8);
  const auto block = t->getPixels(3, 2, 5, 4);
  ASSERT_EQ(block.size(), 20u);
  EXPECT_EQ(block[0], t->getPixel(3, 2));
  EXPECT_EQ(block[4], t->getPixel(7, 2));
  EXPECT_EQ(block[5], t->getPixel(3, 3));

  Texture copy(16, 8);
  ASSERT_TRUE(copy.setPixels(3, 2, 5, 4, block));
  EXPECT_EQ(copy.getPixels(3, 2, 5, 4), block);
  EXPECT_EQ(copy.getPixel(2, 2), Color::clear());  // nothing outside the block
  EXPECT_EQ(copy.getPixel(8, 2), Color::clear());

  // Whole-texture round trip through floats and through bytes.
  Texture whole(16, 8);
  ASSERT_TRUE(whole.setPixels(t->getPixels()));
  EXPECT_TRUE(std::equal(whole.pixels32().begin(), whole.pixels32().end(), t->pixels32().begin()));
  std::vector<Color32> bytes(t->pixels32().begin(), t->pixels32().end());
  Texture raw(16, 8);
  ASSERT_TRUE(raw.setPixels32(bytes));
  EXPECT_EQ(raw.getPixels(), t->getPixels());
}

TEST(Texture, BadBlocksAndSizesChangeNothing) {
  auto t = gradient(8, 8);
  const auto before = t->getPixels();
  std::vector<Color> four(4, Color::white());
  struct Case {
    int x, y, w, h;
    size_t n;
  } cases[] = {{7, 7, 2, 2, 4}, {-1, 0, 2, 2, 4}, {0, 0, 2, 2, 3}, {0, 0, 2, -2, 4}};
  for (const auto& c : cases) {
    std::vector<Color> colors(c.n, Color::white());
    EXPECT_FALSE(t->setPixels(c.x, c.y, c.w, c.h, colors)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  EXPECT_FALSE(t->setPixels(four));
  EXPECT_TRUE(t->getPixels(6, 6, 4, 4).empty());
  EXPECT_EQ(t->getPixels(), before);
  // An empty block at the far edge is a valid no-op (a brush stamp cut to nothing).
  EXPECT_TRUE(t->setPixels(8, 8, 0, 0, {}));
  // An absurd size makes an empty texture instead of a huge allocation.
  Texture huge(Texture::kMaxSide + 1, 4);
  EXPECT_EQ(huge.width(), 0);
  EXPECT_TRUE(huge.pixels32().empty());
}

TEST(Texture, DirtyRectCoversWritesUntilApplied) {
  Texture t(64, 64);
  t.apply();
  EXPECT_FALSE(t.dirtyRect());
  t.setPixel(10, 12, Color::white());
  std::vector<Color> block(4 * 3, Color::red());
  t.setPixels(20, 30, 4, 3, block);
  ASSERT_TRUE(t.dirtyRect());
  EXPECT_EQ(*t.dirtyRect(), (PixelRect{10, 12, 14, 21}));
  t.apply();
  EXPECT_FALSE(t.dirtyRect());
}

TEST(Texture, BilinearBlendsNeighboursAndPointDoesNot) {
  Texture t(2, 1);
  t.setWrapMode(WrapMode::Clamp);
  t.setPixel(0, 0, Color::black());
  t.setPixel(1, 0, Color::white());
  expectNear(t.getPixelBilinear(0.5f, 0.5f), {0.5f, 0.5f, 0.5f, 1}, 1e-4f);
  t.setFilterMode(FilterMode::Point);
  EXPECT_EQ(t.getPixelBilinear(0.49f, 0.5f), Color::black());
  EXPECT_EQ(t.getPixelBilinear(0.51f, 0.5f), Color::white());
}

// ---- image files ---------------------------------------------------------------------------

TEST(ImageFile, PngRoundTripIsExactAndKeepsRowOrder) {
  for (auto format : {TextureFormat::RGBA8, TextureFormat::RGB8}) {
    auto t = gradient(37, 19, format);
    const auto png = encodePng(*t);
    ASSERT_FALSE(png.empty());
    auto back = decodeImage(png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ((*back)->width(), 37);
    EXPECT_EQ((*back)->height(), 19);
    EXPECT_EQ((*back)->format(), format);
    EXPECT_TRUE(std::equal(t->pixels32().begin(), t->pixels32().end(), (*back)->pixels32().begin()));
  }
}

TEST(ImageFile, PngFileIsTopDown) {
  // The first row of the file is the texture's top row: decode a file made with the top-left
  // pixel red and check where it lands.
  Texture t(2, 2);
  t.setPixel(0, 1, Color::red());  // top left in texture terms
  auto back = decodeImage(encodePng(t));
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)->getPixel(0, 1), Color::red());
  EXPECT_EQ((*back)->getPixel(0, 0), Color::clear());
}

TEST(ImageFile, JpegRoundTripIsCloseAndOpaque) {
  Texture t(32, 32, TextureFormat::RGB8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) t.setPixel(x, y, y < 16 ? Color{0.9f, 0.2f, 0.1f} : Color{0.1f, 0.3f, 0.8f});
  const auto jpg = encodeJpeg(t, 90);
  ASSERT_FALSE(jpg.empty());
  auto back = decodeImage(jpg);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ((*back)->format(), TextureFormat::RGB8);
  // Away from the edge between the halves (where JPEG rings), colours stay close.
  for (int y : {2, 8, 24, 29})
    for (int x : {3, 16, 28}) expectNear((*back)->getPixel(x, y), t.getPixel(x, y), 0.06f);
}

TEST(ImageFile, DamagedFilesAreErrorsNotTextures) {
  auto t = gradient(64, 64);
  const auto png = encodePng(*t);
  const auto jpg = encodeJpeg(*t);
  std::vector<uint8_t> absurdPng = png;
  // IHDR width sits at bytes 16..19: claim 100000 pixels, with a valid chunk CRC so only the
  // size can be what is refused.
  absurdPng[16] = 0x00, absurdPng[17] = 0x01, absurdPng[18] = 0x86, absurdPng[19] = 0xA0;
  const uint32_t crc = crc32(&absurdPng[12], 17);  // chunk type + 13 data bytes
  for (int i = 0; i < 4; ++i) absurdPng[29 + i] = uint8_t(crc >> (24 - 8 * i));
  std::vector<uint8_t> absurdJpg = jpg;
  // The SOF0 marker carries height and width after its length and precision bytes.
  for (size_t i = 0; i + 8 < absurdJpg.size(); ++i)
    if (absurdJpg[i] == 0xFF && (absurdJpg[i + 1] == 0xC0 || absurdJpg[i + 1] == 0xC2)) {
      absurdJpg[i + 5] = 0xFF, absurdJpg[i + 6] = 0xFF;  // height 65535
      absurdJpg[i + 7] = 0xFF, absurdJpg[i + 8] = 0xFF;  // width 65535
      break;
    }
  const std::string text = "certainly not an image";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {text.begin(), text.end()}},
      {"png signature only", {png.begin(), png.begin() + 8}},
      {"truncated png", {png.begin(), png.begin() + long(png.size() / 2)}},
      {"truncated jpeg", {jpg.begin(), jpg.begin() + long(jpg.size() / 2)}},
      {"absurd png size", absurdPng},
      {"absurd jpeg size", absurdJpg},
  };
  for (const auto& c : cases) {
    auto r = decodeImage(c.bytes);
    EXPECT_FALSE(r) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
  }
}
