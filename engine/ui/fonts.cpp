/*
 * Finds the regular and bold DejaVu faces, renders glyphs through FreeType on first use and packs
 * their coverage into atlas pages. All state sits in one Fonts object, created by the first call.
 * A glyph is looked up by code point and pixel size; on a miss it is rendered, given a slot,
 * copied into its page and the page marked dirty for a later upload. When the page limit is
 * reached, pages and cached glyphs are dropped together and the generation rises, so code that
 * stores atlas positions has to compare atlasGeneration and fetch its glyphs again.
 */
#if CRANKSET_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include FT_FREETYPE_H

#include "engine/core/log.h"
#include "engine/ui/text.h"

namespace engine::ui::text {

namespace {

constexpr int kPageSize = 512;
constexpr int kPadding = 2;    // empty pixels around each glyph so filtering never bleeds
constexpr int kMaxPages = 48;  // about 12 MB of coverage; beyond it the atlases start over
constexpr int kMaxPixelSize = 400;

// Finds a DejaVu face through fontconfig, accepting the answer only when it really is that
// family: fontconfig always answers with its closest match, which may be another font. The
// browser build has no fontconfig; its page preloads the two faces at Debian's path.
std::string findFont(bool bold) {
  std::string found;
#if CRANKSET_HAS_FONTCONFIG
  if (FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* family = nullptr;
      FcChar8* file = nullptr;
      int weight = 0;
      if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
          FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          std::string(reinterpret_cast<char*>(family)) == "DejaVu Sans") {
        // The family can match while the weight does not, for example when only the regular file
        // is installed. Such an answer is refused, so the regular face is not taken for the bold
        // one.
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        if ((weight >= FC_WEIGHT_BOLD) == bold) found = reinterpret_cast<char*>(file);
      }
      // The family and file strings belong to the match, so the path has to be copied into found
      // before this.
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
#endif
  if (found.empty()) {
    std::string fallback =
        std::string("/usr/share/fonts/truetype/dejavu/") + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
    // The error_code overload reports trouble as false instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(fallback, ec)) found = fallback;
  }
  return found;
}

struct Key {
  char32_t codepoint;
  int pixelSize;
  friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    // Sizes from pixelSizeFor are at most 400 and fit in the low 16 bits, so code point and size
    // do not overlap: 'A' (65) at 20 pixels gives 65 * 65536 + 20 = 4259860.
    return std::hash<uint64_t>()((uint64_t(k.codepoint) << 16) ^ uint64_t(k.pixelSize));
  }
};

// A row of glyphs on a page: y is where it starts, and x is the next free column.
struct Shelf {
  int y = 0, height = 0, x = 0;
};
struct PageSpace {
  std::vector<Shelf> shelves;
  int top = 0;
};

struct Face {
  FT_Face face = nullptr;
  int currentSize = 0;
  std::unordered_map<Key, Glyph, KeyHash> glyphs;
  std::map<int, LineMetrics> metrics;
  std::vector<int> pages;  // atlas pages this face packs into (per pixel size is not needed:
                           // one face's sizes share pages, which keeps small sizes cheap)
};

struct Fonts {
  FT_Library library = nullptr;
  Face faces[2];  // regular, bold
  bool available = false;
  std::vector<AlphaPage> pages;
  // Runs parallel to pages: spaces[i] tracks the free room of pages[i], so the two must grow and
  // be cleared together.
  std::vector<PageSpace> spaces;
  uint64_t generation = 1;

  Fonts() {
    if (FT_Init_FreeType(&library) != 0) {
      log::error("UI text: FreeType could not start; labels are laid out without glyphs");
      library = nullptr;
      return;
    }
    for (int b = 0; b < 2; ++b) {
      std::string path = findFont(b == 1);
      if (path.empty() || FT_New_Face(library, path.c_str(), 0, &faces[b].face) != 0) {
        // Set to null explicitly, because the rest of the class takes any non-null face as usable
        // and the destructor frees it.
        faces[b].face = nullptr;
        log::warning("UI text: DejaVu Sans{} not found", b ? " Bold" : "");
      }
    }
    if (!faces[1].face && faces[0].face) log::warning("UI text: bold text uses the regular face");
    available = faces[0].face != nullptr;
    if (!available) log::error("UI text: no DejaVu font; labels show no glyphs");
  }
  ~Fonts() {
    for (auto& f : faces)
      if (f.face) FT_Done_Face(f.face);
    if (library) FT_Done_FreeType(library);
  }

  // Without a bold face, bold requests share the regular face and its glyph cache. The result can
  // still have a null face, which callers must check.
  Face& faceFor(bool bold) { return bold && faces[1].face ? faces[1] : faces[0]; }

  // One FreeType face serves all pixel sizes, so this must succeed before a glyph or metric is
  // read. Remembering the current size avoids setting it again for a run of equal sizes.
  bool setSize(Face& f, int px) {
    if (f.currentSize == px) return true;
    if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(px)) != 0) return false;
    f.currentSize = px;
    return true;
  }

  // Ends every reference that glyph has returned. Line metrics are kept, since they do not refer
  // to pages.
  void reset() {
    pages.clear();
    spaces.clear();
    for (auto& f : faces) {
      f.glyphs.clear();
      f.pages.clear();
    }
    ++generation;
  }

  // Shelf packing: glyphs of similar height share a row.
  bool placeIn(int pageIndex, int w, int h, int& x, int& y) {
    AlphaPage& p = pages[pageIndex];
    PageSpace& s = spaces[pageIndex];
    // A glyph may join a shelf only if it fills at least three quarters of its height, which
    // limits the waste: a shelf 20 high takes heights 15 to 20.
    for (Shelf& shelf : s.shelves)
      if (h <= shelf.height && h * 4 >= shelf.height * 3 && shelf.x + w <= p.width) {
        x = shelf.x;
        y = shelf.y;
        shelf.x += w;
        return true;
      }
    // No shelf suits, so a new one is opened above the others if the page has room. On false, x
    // and y are left untouched.
    if (s.top + h > p.height || w > p.width) return false;
    s.shelves.push_back({s.top, h, w});
    x = 0;
    y = s.top;
    s.top += h;
    return true;
  }

  int newPage(int minSide) {
    // Doubles until the glyph fits: a side of 600 needs a page of 1024.
    int side = kPageSize;
    while (side < minSide) side *= 2;
    AlphaPage p;
    p.width = p.height = side;
    p.coverage.assign(size_t(side) * side, 0);
    pages.push_back(std::move(p));
    spaces.emplace_back();
    return int(pages.size()) - 1;
  }

  void allocate(Face& f, int w, int h, int& pageOut, int& x, int& y) {
    for (int index : f.pages)
      if (placeIn(index, w, h, x, y)) {
        pageOut = index;
        return;
      }
    if (int(pages.size()) >= kMaxPages) {
      reset();
      log::warning("UI text: glyph atlases full; starting them over");
    }
    int index = newPage(std::max(w, h));
    f.pages.push_back(index);
    // Cannot fail: the page is empty and its side is at least the larger of w and h.
    placeIn(index, w, h, x, y);
    pageOut = index;
  }

  // The reference survives later insertions, because unordered_map does not move its elements, but
  // not a reset, which any later miss may cause.
  const Glyph& glyph(char32_t cp, bool bold, int px) {
    Face& f = faceFor(bold);
    Key key{cp, px};
    if (auto it = f.glyphs.find(key); it != f.glyphs.end()) return it->second;
    Glyph g;
    if (!f.face || !setSize(f, px)) {
      g.advance = px * 0.55f;  // no font: keep a plausible box so layout still works
      return f.glyphs.emplace(key, g).first->second;
    }
    FT_UInt index = FT_Get_Char_Index(f.face, FT_ULong(cp));
    // Missing characters fall to glyph 0, which DejaVu draws as a box.
    if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0 &&
        FT_Load_Glyph(f.face, 0, FT_LOAD_RENDER) != 0)
      return f.glyphs.emplace(key, g).first->second;
    FT_GlyphSlot slot = f.face->glyph;
    // FreeType counts advances in 64ths of a pixel: 640 means 10 pixels.
    g.advance = float(slot->advance.x) / 64.0f;
    g.bearingX = float(slot->bitmap_left);
    g.bearingY = float(slot->bitmap_top);
    const FT_Bitmap& bm = slot->bitmap;
    // A space has an advance but no bitmap, so it takes no atlas room.
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      g.width = int(bm.width);
      g.height = int(bm.rows);
      int x = 0, y = 0;
      // Re-read after a possible reset of the atlases.
      allocate(f, g.width + kPadding, g.height + kPadding, g.page, x, y);
      // The padding is split evenly: a 10-pixel glyph in a slot at x = 20 takes columns 20 to 31
      // and is drawn in 21 to 30.
      g.atlasX = x + 1;
      g.atlasY = y + 1;
      AlphaPage& p = pages[g.page];
      for (int r = 0; r < g.height; ++r) {
        const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
        // FreeType's rows run from the top down and the page's from the bottom up. With atlasY 10
        // and height 3, source rows 0, 1, 2 go to page rows 12, 11, 10.
        uint8_t* dst = &p.coverage[size_t(g.atlasY + g.height - 1 - r) * p.width + g.atlasX];
        std::copy(src, src + g.width, dst);
      }
      p.dirty = true;
    }
    return f.glyphs.emplace(key, g).first->second;
  }

  LineMetrics metrics(bool bold, int px) {
    Face& f = faceFor(bold);
    if (auto it = f.metrics.find(px); it != f.metrics.end()) return it->second;
    LineMetrics m{px * 0.93f, px * 0.24f, px * 1.17f};
    if (f.face && setSize(f, px)) {
      const FT_Size_Metrics& s = f.face->size->metrics;
      m.ascender = float(s.ascender) / 64.0f;
      // FreeType gives the descender as negative below the baseline; here it is stored as a
      // positive depth, like the estimate above.
      m.descender = -float(s.descender) / 64.0f;
      m.height = float(s.height) / 64.0f;
    }
    f.metrics[px] = m;
    return m;
  }
};

Fonts& fonts() {
  static Fonts instance;
  return instance;
}

}  // namespace

// Size 14 at 1.5 pixels per unit gives 21. An unusable scale counts as 1, and a non-finite product
// gives 1 pixel.
int pixelSizeFor(float size, float pixelsPerUnit) {
  float px = size * (std::isfinite(pixelsPerUnit) && pixelsPerUnit > 0 ? pixelsPerUnit : 1);
  if (!std::isfinite(px)) px = 1;
  return std::clamp(int(std::lround(px)), 1, kMaxPixelSize);
}

const Glyph& glyph(char32_t codepoint, bool bold, int pixelSize) { return fonts().glyph(codepoint, bold, pixelSize); }
LineMetrics lineMetrics(bool bold, int pixelSize) { return fonts().metrics(bold, pixelSize); }
// The index must come from a glyph of the current generation; at throws for one outside the list.
AlphaPage& page(int index) { return fonts().pages.at(size_t(index)); }
int pageCount() { return int(fonts().pages.size()); }
uint64_t atlasGeneration() { return fonts().generation; }

}  // namespace engine::ui::text

namespace engine::ui {
bool fontsAvailable() { return text::fonts().available; }
}  // namespace engine::ui
