/*
 * Lays out text and turns labels into glyph quads. A source string is split into styled runs,
 * measured into characters and lines, and then placed as glyphs in a box, with the size reduced
 * first if the settings ask for shrinking. Working buffers are kept per thread, so one layout must
 * finish before the next begins on that thread. Label caches twice: the layout is redone when
 * text, settings, box or atlas generation change, and the quads when the layout version or the
 * drawing state changes.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/chars.h"
#include "engine/serialize/serialize.h"

namespace engine::ui {

CRANKSET_REGISTER_ENUM(HorizontalAlign, Left, Center, Right);
CRANKSET_REGISTER_ENUM(VerticalAlign, Top, Middle, Bottom);
CRANKSET_REGISTER_ENUM(TextOverflow, Visible, Truncate, Shrink);
CRANKSET_STORED_COMPONENT(Label);

namespace {
// Decodes by lead byte, then takes six bits from each continuation byte: E2 82 AC becomes U+20AC.
// Bad input does not stop the decoding but yields U+FFFD. After E2 82 41 the two leading bytes
// give one replacement and 41 is read as a letter.
void decodeUtf8Into(std::string_view s, std::u32string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // Bytes from F5 up passed the test for three-byte leads above, but start no valid sequence.
    if (c >= 0xF5) length = 0;
    char32_t cp = length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    int taken = 1;
    bool ok = length > 0;
    for (; ok && taken < length; ++taken) {
      if (i + taken >= s.size()) {
        ok = false;
        break;
      }
      auto d = static_cast<unsigned char>(s[i + taken]);
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok) {
      // Well-formed bits can still be invalid: a value written longer than needed, a surrogate
      // half, or one past the Unicode range.
      bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
      if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    // One replacement per maximal bad prefix, so the next byte starts fresh.
    out.push_back(ok ? cp : U'\uFFFD');
    i += ok ? size_t(length) : size_t(std::max(1, taken));
  }
}

// Buffers of one layout, kept per thread so that laying text out again allocates nothing once
// they have grown to the text's size. Runs past `runCount` are spare (their strings keep their
// capacity).
struct Scratch {
  std::vector<TextRun> runs;
  size_t runCount = 0;
  std::vector<float> sizes;
  std::vector<Color> colours;
  std::string pending;
  std::u32string decoded;
  std::vector<text::LineMetrics> runMetrics;
  std::vector<float> runK;
  std::vector<int> runPx;
};

// Everything returned here is overwritten by the next layout on the same thread, so spans into it
// must not be kept.
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}
}  // namespace

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(s.size());
  decodeUtf8Into(s, out);
  return out;
}

namespace {

// The whole string must be a finite number, so "12px" fails. The plus sign is removed first
// because the standard from_chars form does not accept one.
bool parseNumber(std::string_view s, float& out) {
  if (s.empty()) return false;
  bool plus = s.front() == '+';
  if (plus) s.remove_prefix(1);
  auto [ptr, ec] = fromChars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(out);
}

bool parseColour(std::string_view v, Color& out) {
  if (v.empty()) return false;
  if (v.front() == '#') {
    // Lengths with the hash: three digits, six digits, or eight with alpha. Other lengths are
    // refused before parsing.
    if (v.size() != 7 && v.size() != 9 && v.size() != 4) return false;
    return Color::parseHtml(v, out);
  }
  struct Named {
    std::string_view name;
    Color color;
  };
  static const Named named[] = {{"white", Color::white()},
                                {"black", Color::black()},
                                {"red", Color::red()},
                                {"green", Color::green()},
                                {"blue", Color::blue()},
                                {"yellow", Color::yellow()},
                                {"orange", Color::fromHex(0xFFA500)},
                                {"grey", Color::gray()},
                                {"gray", Color::gray()}};
  for (const auto& n : named)
    if (v == n.name) {
      out = n.color;
      return true;
    }
  return false;
}

}  // namespace

namespace {
// Parses into sc.runs[0, sc.runCount), reusing the runs (and their strings) already there.
void parseRichTextInto(std::string_view text, float baseSize, Color baseColor, bool baseBold, Scratch& sc) {
  std::vector<float>& sizes = sc.sizes;
  std::vector<Color>& colours = sc.colours;
  std::vector<TextRun>& runs = sc.runs;
  std::string& pending = sc.pending;
  size_t& used = sc.runCount;
  sizes.clear();
  colours.clear();
  pending.clear();
  used = 0;
  int boldDepth = 0;

  // Must run before a style change, since it gives the pending text the style in force now. Text
  // whose style equals the previous run's joins that run, so "a<b></b>b" ends as one run "ab".
  auto flush = [&] {
    if (pending.empty()) return;
    const float size = sizes.empty() ? baseSize : sizes.back();
    const Color color = colours.empty() ? baseColor : colours.back();
    const bool bold = baseBold || boldDepth > 0;
    if (used > 0 && runs[used - 1].size == size && runs[used - 1].color == color && runs[used - 1].bold == bold) {
      runs[used - 1].text += pending;
    } else {
      // Spare runs from earlier layouts are filled again before new ones are made, so their
      // strings keep their memory.
      if (used == runs.size()) runs.emplace_back();
      TextRun& r = runs[used++];
      r.text.assign(pending);
      r.size = size;
      r.color = color;
      r.bold = bold;
    }
    pending.clear();
  };

  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      pending.push_back(text[i++]);
      continue;
    }
    size_t close = text.find('>', i + 1);
    size_t nextOpen = text.find('<', i + 1);
    // A '<' with no '>' after it, or with another '<' before that, is an ordinary character. In "1
    // < 2 <b>x" the first one is kept and the tag still works.
    if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close)) {
      pending.push_back(text[i++]);
      continue;
    }
    std::string_view tag = text.substr(i + 1, close - i - 1);
    bool known = true;
    Color c;
    float n = 0;
    if (tag == "b") {
      flush();
      ++boldDepth;
    } else if (tag == "/b") {
      flush();
      if (boldDepth > 0) --boldDepth;
    } else if (tag == "/size") {
      flush();
      if (!sizes.empty()) sizes.pop_back();
    } else if (tag == "/color") {
      flush();
      if (!colours.empty()) colours.pop_back();
    } else if (tag.starts_with("size=") && parseNumber(tag.substr(5), n)) {
      flush();
      // Signed sizes are relative to the base size, not the enclosing tag: with base 20, "+4"
      // gives 24 and "-4" gives 16, as n carries its own sign. Index 5 exists because parseNumber
      // refuses an empty string.
      bool relative = tag[5] == '-' || tag[5] == '+';
      float size = relative ? baseSize + n : n;
      sizes.push_back(std::max(size, kMinimumFontSize));
    } else if ((tag.starts_with("color=") && parseColour(tag.substr(6), c)) ||
               (tag.starts_with("#") && parseColour(tag, c))) {
      flush();
      // A colour tag keeps the base transparency, so coloured words fade with the rest.
      c.a *= baseColor.a;
      colours.push_back(c);
    } else {
      known = false;
    }
    if (known) {
      i = close + 1;
    } else {
      pending.append(text.substr(i, close - i + 1));
      i = close + 1;
    }
  }
  flush();
}
}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, float baseSize, Color baseColor, bool baseBold) {
  // Uses buffers of its own, so the result can be moved out without emptying the thread's scratch.
  Scratch sc;
  parseRichTextInto(text, baseSize, baseColor, baseBold, sc);
  sc.runs.resize(sc.runCount);
  return std::move(sc.runs);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct Char {
  char32_t cp;
  int run;
  float advance;  // canvas units
  text::Glyph glyph;
  float k;  // canvas units per pixel of this glyph's size
};

// The range holds the line's characters including a closing newline and the space it was wrapped
// at, so the ranges together cover the whole text.
struct Line {
  size_t begin, end;  // [begin, end) into chars
  float width = 0;
  float ascender = 0, descender = 0, height = 0;
};

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u3000'; }

// The result of one measure call. layoutTextInto reuses a single one per thread, so its contents
// last until the next measurement.
struct Pass {
  std::vector<Char> chars;
  std::vector<Line> lines;
  float width = 0, height = 0;
};

// Works in three steps: scale each run's metrics to canvas units, turn text into characters with
// advances, then break those into lines. Width is that of the widest line. The scale multiplies
// font sizes, while wrapWidth stays in canvas units.
void measure(std::span<const TextRun> runs, const TextSettings& st, float scale, float wrapWidth, Scratch& sc,
             Pass& pass) {
  pass.chars.clear();
  pass.lines.clear();
  pass.width = pass.height = 0;
  std::vector<text::LineMetrics>& runMetrics = sc.runMetrics;
  std::vector<float>& runK = sc.runK;
  std::vector<int>& runPx = sc.runPx;
  runMetrics.clear();
  runK.clear();
  runPx.clear();
  for (const TextRun& r : runs) {
    // The minimum is given in pixels and divided into canvas units: 12 pixels at 0.5 pixels per
    // unit keep text at 24 units or more, however small the scale.
    float size = std::max({r.size * scale, st.minPixelSize / st.pixelsPerUnit, 0.01f});
    int px = text::pixelSizeFor(size, st.pixelsPerUnit);
    // Glyphs are rasterised at a whole pixel size, and k brings them back to the exact wanted
    // size. A size of 20 drawn at 30 pixels has k of about 0.667.
    float k = size / float(px);
    text::LineMetrics m = text::lineMetrics(r.bold, px);
    runMetrics.push_back({m.ascender * k, m.descender * k, m.height * k});
    runK.push_back(k);
    runPx.push_back(px);
  }
  for (int ri = 0; ri < int(runs.size()); ++ri) {
    decodeUtf8Into(runs[size_t(ri)].text, sc.decoded);
    for (char32_t cp : sc.decoded) {
      // Dropping the carriage return makes "\r\n" a single line break.
      if (cp == U'\r') continue;
      Char ch{cp, ri, 0, {}, runK[size_t(ri)]};
      if (cp == U'\n') {
        pass.chars.push_back(ch);
        continue;
      }
      // A tab is swapped for a space before the control test, which would otherwise remove it. It
      // then advances by four spaces, and page -1 keeps it from being drawn.
      char32_t shown = cp == U'\t' ? U' ' : cp;
      if (shown < 0x20 || (shown >= 0x7F && shown < 0xA0)) continue;  // controls take no room
      ch.glyph = text::glyph(shown, runs[size_t(ri)].bold, runPx[size_t(ri)]);
      ch.advance = ch.glyph.advance * ch.k * (cp == U'\t' ? 4.0f : 1.0f);
      if (cp == U'\t') ch.glyph.page = -1;
      pass.chars.push_back(ch);
    }
  }

  // Break into lines.
  auto finish = [&](size_t begin, size_t end, int runForEmpty) {
    Line line{begin, end};
    // Spaces at the end of a wrapped line do not count towards its width, so centred and
    // right-aligned lines are placed by their visible words. They still count for the line's
    // height.
    size_t visibleEnd = end;
    while (visibleEnd > begin && isSpace(pass.chars[visibleEnd - 1].cp)) --visibleEnd;
    for (size_t i = begin; i < end; ++i) {
      const Char& c = pass.chars[i];
      if (c.cp == U'\n') continue;
      if (i < visibleEnd) line.width += c.advance;
      const auto& m = runMetrics[size_t(c.run)];
      line.ascender = std::max(line.ascender, m.ascender);
      line.descender = std::max(line.descender, m.descender);
      line.height = std::max(line.height, m.height);
    }
    // A line with no visible character borrows the metrics of the run at its break, so a blank
    // line keeps its height.
    if (line.height == 0 && !runMetrics.empty()) {
      const auto& m = runMetrics[size_t(std::clamp(runForEmpty, 0, int(runMetrics.size()) - 1))];
      line.ascender = m.ascender;
      line.descender = m.descender;
      line.height = m.height;
    }
    pass.lines.push_back(line);
  };

  size_t begin = 0;
  float x = 0;
  size_t lastSpace = SIZE_MAX;
  for (size_t i = 0; i < pass.chars.size(); ++i) {
    const Char& c = pass.chars[i];
    if (c.cp == U'\n') {
      finish(begin, i + 1, c.run);
      begin = i + 1;
      x = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    // Spaces never start a new line themselves. The test i > begin leaves at least one character
    // on each wrapped line, so a box narrower than a glyph cannot produce endless empty lines.
    if (st.wrap && !isSpace(c.cp) && x + c.advance > wrapWidth && i > begin) {
      // Breaks after the last space, or inside the word when the line has none. With advances of
      // 10 and a width of 50, "ab cdef" overflows at 'e': the first line is "ab ", then x is
      // recounted as 20 for "cd" before 'e' is added.
      size_t breakAt = lastSpace != SIZE_MAX ? lastSpace + 1 : i;
      finish(begin, breakAt, c.run);
      begin = breakAt;
      x = 0;
      for (size_t j = begin; j < i; ++j) x += pass.chars[j].advance;
      lastSpace = SIZE_MAX;
    }
    if (isSpace(c.cp)) lastSpace = i;
    x += c.advance;
  }
  // Empty text still gets one line, and text ending in a newline gets an empty last one. The
  // tests' order matters: once lines exist there are characters, so back() is valid.
  if (begin < pass.chars.size() || pass.lines.empty() || pass.chars.back().cp == U'\n')
    finish(begin, pass.chars.size(), pass.chars.empty() ? 0 : pass.chars.back().run);

  for (size_t li = 0; li < pass.lines.size(); ++li) {
    pass.width = std::max(pass.width, pass.lines[li].width);
    // Line spacing applies between lines, not below the last: two lines of 20 at spacing 1.5 make
    // 30 + 20 = 50.
    pass.height += pass.lines[li].height * (li + 1 < pass.lines.size() ? st.lineSpacing : 1.0f);
  }
  if (runs.empty()) pass.height = 0;
}

}  // namespace

namespace {
void layoutTextInto(std::string_view source, const TextSettings& st, Rect box, TextLayout& out) {
  Scratch& sc = scratch();
  thread_local Pass pass;
  // Fetching glyphs can restart the atlases, which makes glyphs fetched earlier in this layout
  // stale. One retry is allowed, so text that restarts them again cannot loop forever.
  for (int attempt = 0;; ++attempt) {
    uint64_t generation = text::atlasGeneration();
    if (st.richText) {
      parseRichTextInto(source, st.fontSize, st.color, st.bold, sc);
    } else {
      sc.runCount = 0;
      if (!source.empty()) {
        if (sc.runs.empty()) sc.runs.emplace_back();
        TextRun& r = sc.runs[0];
        r.text.assign(source);
        r.size = std::max(st.fontSize, kMinimumFontSize);
        r.color = st.color;
        r.bold = st.bold;
        sc.runCount = 1;
      }
    }
    const std::span<const TextRun> runs(sc.runs.data(), sc.runCount);
    float wrapWidth = std::max(box.width, 0.0f);
    float scale = 1;
    measure(runs, st, scale, wrapWidth, sc, pass);
    if (st.overflow == TextOverflow::Shrink) {
      auto fits = [&](const Pass& p) {
        // With wrapping on, only the height is tested, because lines are already broken to the box
        // width.
        return p.height <= box.height + 1e-3f && (st.wrap || p.width <= box.width + 1e-3f);
      };
      // The step limit matters because the smallest pixel size in measure can stop the text from
      // getting smaller.
      for (int step = 0; step < 12 && !fits(pass) && pass.height > 0; ++step) {
        float ratio = box.height > 0 ? box.height / pass.height : 0.0f;
        if (!st.wrap && pass.width > 0) ratio = std::min(ratio, box.width / pass.width);
        // A text 100 high in a box of 50 goes to half size. The upper bound takes off at least 3
        // percent a step, so a near fit still makes progress, and the lower bound keeps the scale
        // above zero.
        scale *= std::clamp(ratio, 0.05f, 0.97f);
        measure(runs, st, scale, wrapWidth, sc, pass);
      }
    }

    out.glyphs.clear();
    out.lineCount = 0;
    out.scale = scale;
    out.size = {pass.width, pass.height};
    // Y points up, so layout starts at the block's top edge and line heights are subtracted.
    // Middle alignment lets text that is too tall stick out equally above and below.
    float top = st.vertical == VerticalAlign::Top      ? box.yMax()
                : st.vertical == VerticalAlign::Bottom ? box.y + pass.height
                                                       : box.center().y + pass.height * 0.5f;
    float lineTop = top;
    for (size_t li = 0; li < pass.lines.size(); ++li) {
      const Line& line = pass.lines[li];
      // Truncation drops whole lines, starting with the first whose bottom falls below the box.
      // lineCount tells how many were kept, while out.size still covers the full text.
      if (st.overflow == TextOverflow::Truncate && lineTop - line.height < box.y - 1e-3f) break;
      ++out.lineCount;
      float baseline = lineTop - line.ascender;
      float x = st.horizontal == HorizontalAlign::Left    ? box.x
                : st.horizontal == HorizontalAlign::Right ? box.xMax() - line.width
                                                          : box.center().x - line.width * 0.5f;
      for (size_t i = line.begin; i < line.end; ++i) {
        const Char& c = pass.chars[i];
        if (c.cp == U'\n') continue;
        // Blank characters place no glyph but still move x on.
        if (c.glyph.page >= 0 && c.glyph.width > 0) {
          const AlphaPage& pg = text::page(c.glyph.page);
          PlacedGlyph g;
          g.codepoint = c.cp;
          // bearingY is measured from the baseline up to the glyph's top. With bearingY 12 and
          // height 15 the quad's bottom is 3 pixels below the baseline, times k.
          g.quad = {x + c.glyph.bearingX * c.k, baseline + (c.glyph.bearingY - float(c.glyph.height)) * c.k,
                    float(c.glyph.width) * c.k, float(c.glyph.height) * c.k};
          g.uv = {float(c.glyph.atlasX) / float(pg.width), float(c.glyph.atlasY) / float(pg.height),
                  float(c.glyph.width) / float(pg.width), float(c.glyph.height) / float(pg.height)};
          g.page = c.glyph.page;
          g.color = runs[size_t(c.run)].color;
          out.glyphs.push_back(g);
        }
        x += c.advance;
      }
      lineTop -= line.height * st.lineSpacing;
    }
    // The atlases started over while this text was measured: its pages are gone, lay it out again.
    if (generation == text::atlasGeneration() || attempt > 0) return;
  }
}
}  // namespace

TextLayout layoutText(std::string_view source, const TextSettings& st, Rect box) {
  TextLayout out;
  layoutTextInto(source, st, box, out);
  return out;
}

// ---------------------------------------------------------------------------------------------

void Label::setText(std::string text) { text_ = std::move(text); }
void Label::assignText(std::string_view text) { text_.assign(text); }

TextSettings Label::settings() const {
  TextSettings s;
  s.fontSize = fontSize;
  s.color = Color::white();  // the label colour is applied when drawing, so fades skip layout
  s.bold = bold;
  s.richText = richText;
  s.wrap = wrap;
  s.horizontal = horizontal;
  s.vertical = vertical;
  s.lineSpacing = lineSpacing;
  s.overflow = overflow;
  Canvas* c = gameObject()->componentInParent<Canvas>(true);
  s.pixelsPerUnit = c ? c->scaleFactor() : 1;
  if (c)
    if (auto* scaler = c->component<CanvasScaler>()) s.minPixelSize = std::max(scaler->minTextPixelSize, 0.0f);
  return s;
}

// Const, but refreshes the cached layout when an input has changed. The version number rises with
// each new layout, which tells populate that its stored quads are out of date. The returned
// reference shows whatever the cache holds, so later layout or prepare calls can change it.
const TextLayout& Label::layout() const {
  TextSettings s = settings();
  RectTransform* rt = gameObject()->component<RectTransform>();
  Rect box = rt ? rt->rect() : Rect{};
  bool same = layoutValid_ && layoutAtlasGeneration_ == text::atlasGeneration() && layoutText_ == text_ &&
              layoutSettings_ == s && layoutBox_.x == box.x && layoutBox_.y == box.y && layoutBox_.width == box.width &&
              layoutBox_.height == box.height;
  if (!same) {
    layoutTextInto(text_, s, box, layout_);
    ++layoutVersion_;
    layoutText_ = text_;
    layoutSettings_ = s;
    layoutBox_ = box;
    // Read after the layout, not before, because laying out may itself have restarted the atlases.
    layoutAtlasGeneration_ = text::atlasGeneration();
    layoutValid_ = true;
  }
  return layout_;
}

// Lays out texts the label is going to show, so their glyphs are requested and the buffers grown
// ahead of time. Settings and box are taken as they are now, so set those first.
void Label::prepare(std::initializer_list<std::string_view> texts) {
  const TextSettings s = settings();
  RectTransform* rt = gameObject()->component<RectTransform>();
  const Rect box = rt ? rt->rect() : Rect{};
  size_t glyphs = 0, chars = text_.size();
  for (std::string_view t : texts) {
    layoutTextInto(t, s, box, layout_);
    // The largest count is enough, not the sum, since the label shows one text at a time.
    glyphs = std::max(glyphs, layout_.glyphs.size());
    chars = std::max(chars, t.size());
  }
  layoutValid_ = false;  // layout_ holds the last prepared text, not the label's
  layoutText_.reserve(chars);
  // Room for the most quads populate makes: a shadow and eight outline copies per glyph.
  quads_.reserve(glyphs * 10);
  quadPages_.reserve(glyphs * 10);
}

// Measures apart from the cache, so the label's own layout is untouched. An empty box will do
// because, with wrapping and shrinking off, the width does not depend on it.
float Label::preferredWidth() const {
  TextSettings s = settings();
  s.wrap = false;
  s.overflow = TextOverflow::Visible;
  return layoutText(text_, s, {}).size.x;
}

// Wraps at the rectangle's present width, so the width must be settled before the height is asked
// for.
float Label::preferredHeight() const {
  TextSettings s = settings();
  s.overflow = TextOverflow::Visible;
  RectTransform* rt = gameObject()->component<RectTransform>();
  return layoutText(text_, s, rt ? rt->rect() : Rect{}).size.y;
}

void Label::populate(QuadSink& sink, const LocalToScreen& toScreen, float alpha) {
  const TextLayout& l = layout();
  if (l.glyphs.empty()) return;
  Color base = finalColor(color, alpha);
  if (base.a <= 0) return;
  // A label that did not move, change or fade sends the quads of its last frame again: with an
  // outline and a shadow each glyph is ten quads, each four corners mapped to the screen.
  QuadKey key{layoutVersion_, toScreen.matrix, toScreen.visualScale, toScreen.visualOffset, base,
              outlineColor,   outlineWidth,    shadowColor,          shadowOffset};
  if (!(quadsValid_ && key == quadsKey_)) {
    quads_.clear();
    quadPages_.clear();
    const bool shadow = shadowColor.a > 0, outline = outlineWidth > 0 && outlineColor.a > 0;
    // Copies per glyph: 1 for the text, 1 for a shadow, 8 for an outline. Twenty glyphs with both
    // need room for 200 quads.
    const size_t copies = 1 + (shadow ? 1 : 0) + (outline ? 8 : 0);
    quads_.reserve(l.glyphs.size() * copies);  // grown once, not copy by copy
    quadPages_.reserve(l.glyphs.size() * copies);
    int lastPage = -1;
    const std::shared_ptr<Texture>* pageTexture = nullptr;
    auto emit = [&](Vec2 offset, const Color* solid) {
      for (const PlacedGlyph& g : l.glyphs) {
        // The texture is looked up only when the page changes. Starting from -1 forces a lookup
        // for the first glyph, as placed glyphs have pages from 0 up.
        if (g.page != lastPage) {
          lastPage = g.page;
          pageTexture = &uploadedTexture(text::page(g.page));
        }
        // Shadow and outline keep their own colour but fade with the text: a shadow alpha of 0.5
        // on white text faded to 0.5 gives 0.25.
        Color c = solid ? Color(solid->r, solid->g, solid->b, solid->a * base.a * g.color.a) : g.color * base;
        if (c.a <= 0) continue;
        Rect q = g.quad;
        q.x += offset.x;
        q.y += offset.y;
        UiQuad quad;
        quad.corners = {toScreen({q.x, q.y}), toScreen({q.x, q.yMax()}), toScreen({q.xMax(), q.yMax()}),
                        toScreen({q.xMax(), q.y})};
        quad.uvs = {Vec2(g.uv.x, g.uv.y), Vec2(g.uv.x, g.uv.yMax()), Vec2(g.uv.xMax(), g.uv.yMax()),
                    Vec2(g.uv.xMax(), g.uv.y)};
        quad.color = c;
        quad.texture = pageTexture;
        quad.alphaOnly = true;
        quads_.push_back(quad);
        // Grows together with quads_, so index i means the same quad in both. The reuse path
        // depends on this to find each quad's page.
        quadPages_.push_back(g.page);
      }
    };
    // Shadow first, outline next, the text last, so that the text lies over both.
    if (shadow) emit(shadowOffset, &shadowColor);
    if (outline) {
      // Eight offset copies read as a solid outline at the widths UI text uses.
      const float d = outlineWidth, e = outlineWidth * 0.7071f;
      const Vec2 offsets[] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {e, e}, {-e, e}, {e, -e}, {-e, -e}};
      for (Vec2 o : offsets) emit(o, &outlineColor);
    }
    emit(Vec2(0), nullptr);
    quadsKey_ = key;
    quadsValid_ = true;
  } else {
    // The pages' textures are looked up again: pages may have moved as the atlas grew, and
    // glyphs other labels added since may wait for their page's upload.
    int lastPage = -1;
    const std::shared_ptr<Texture>* pageTexture = nullptr;
    for (size_t i = 0; i < quads_.size(); ++i) {
      if (quadPages_[i] != lastPage) {
        lastPage = quadPages_[i];
        pageTexture = &uploadedTexture(text::page(lastPage));
      }
      quads_[i].texture = pageTexture;
    }
  }
  sink.addRun(quads_);
}

}  // namespace engine::ui
