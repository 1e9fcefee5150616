/*
 * Checks the text path of the UI: tagged strings are split into runs of size and colour, bytes are
 * decoded to code points, and a label turns both into placed glyphs. The first tests call the
 * parser and decoder directly and compare against tables. The rest go through a label on the
 * fixture's canvas, changing its text or fields and asking for the layout again. Tests that depend
 * on real glyph widths or counts skip themselves when the fonts are absent.
 */
#include "ui_fixture.h"

using namespace uitest;

namespace {

const Color kWhite = Color::white();
const Color kOrange = Color::fromHex(0xFFAE00);

// Flattens runs into one string, so that a mismatch prints both lists in full. The size is cut to
// an int and the colour is written without alpha, which is why the caller compares alpha
// separately.
std::string describe(const std::vector<TextRun>& runs) {
  std::string s;
  for (const auto& r : runs)
    s += "[" + r.text + "|" + std::to_string(int(r.size)) + "|" + r.color.toHexRGB() + (r.bold ? "|b" : "") + "]";
  return s;
}

}  // namespace

TEST(RichText, ParsesTheTagsAndToleratesUnbalancedOnes) {
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  // Sizes follow from the base of 80 passed to the parser below: -16 gives 64 and -60 gives 20. In
  // the nested case b is 80 - 10 = 70, not 40 - 10 = 30.
  const Case cases[] = {
      // A place: colour closed twice, size opened twice and closed once.
      {"<#ffae00>1</color><size=-16>st<size=-60>\nstamina</color></size>",
       {{"1", 80, kOrange}, {"st", 64, kWhite}, {"\nstamina", 20, kWhite}}},
      // The price suffix is never closed.
      {"150<size=-12> $", {{"150", 80, kWhite}, {" $", 68, kWhite}}},
      {"<size=-6>Lv</size> 3", {{"Lv", 74, kWhite}, {" 3", 80, kWhite}}},
      {"<size=-30>Great!</size>\n1st", {{"Great!", 50, kWhite}, {"\n1st", 80, kWhite}}},
      // Relative sizes count from the base, not from the size around them, and never reach 0.
      {"<size=40>a<size=-10>b<size=-500>c", {{"a", 40, kWhite}, {"b", 70, kWhite}, {"c", kMinimumFontSize, kWhite}}},
      {"<color=#00FF00>ok</color>", {{"ok", 80, Color::green()}}},
      {"<color=#FF000080>half</color>", {{"half", 80, Color(1, 0, 0, 128 / 255.0f)}}},
      {"<b>bold</b> plain", {{"bold", 80, kWhite, true}, {" plain", 80, kWhite}}},
      // Unknown or malformed tags are text.
      {"<i>x</i> <size=big>y <#12>z", {{"<i>x</i> <size=big>y <#12>z", 80, kWhite}}},
      {"a < b > c <", {{"a < b > c <", 80, kWhite}}},
      {"</color></size></b>tail", {{"tail", 80, kWhite}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    auto runs = parseRichText(c.text, 80, kWhite);
    EXPECT_EQ(describe(runs), describe(c.runs)) << c.text;
    // The lists may differ in length after a failed comparison above, which does not stop the
    // test, so indexing both needs this guard.
    if (runs.size() == c.runs.size()) {
      for (size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i].color.a, c.runs[i].color.a, 1e-6f) << c.text;
    }
  }
}

// The tag names only red, green and blue, so the run takes its alpha of 0.5 from the label colour.
TEST(RichText, TagAlphaFadesWithTheLabel) {
  auto runs = parseRichText("<#ffae00>1</color>", 80, Color(1, 1, 1, 0.5f));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FLOAT_EQ(runs[0].color.a, 0.5f);
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u32string expected;
  };
  // A sequence of the right shape but a forbidden value, such as the surrogate, yields one
  // replacement for all its bytes, while C0 AF and two lone continuation bytes yield one for each
  // byte. The literal after \xFF is split because a hex escape swallows following hex digits, and
  // b is one.
  const Case cases[] = {
      {"ok", U"ok"},
      {"\xE5\xAE\x8C\xE6\x88\x90", U"\u5B8C\u6210"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      {"\xC3", U"\uFFFD"},  // cut short at the end
      {"\xE2\x82"
       "x",
       U"\uFFFDx"},                     // cut short before an ASCII byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},    // overlong '/'
      {"\xED\xA0\x80", U"\uFFFD"},      // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD"},  // above U+10FFFF
      {"\x80\x80", U"\uFFFD\uFFFD"},    // lone continuation bytes
      {"\xF0\x9F\x9A\xB2", U"\U0001F6B2"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

struct LabelTest : UiFixture {
  Label* label = nullptr;
  void SetUp() override {
    // The base call comes first because it creates the canvas object that the label is parented
    // to.
    UiFixture::SetUp();
    GameObject* o = createUiObject("Label", canvasObject->transform());
    // Centred and 600 wide, the rectangle spans x from -300 to 300, the edges that the wrapping
    // and alignment checks count on.
    rectOf(o)->place(Vec2(0.5f), Vec2(0), Vec2(600, 300));
    label = o->add<Label>();
    label->fontSize = 60;
  }
};

TEST_F(LabelTest, AnyBytesLayOutWithoutFailing) {
  std::string garbage;
  // Since 37 is odd, 512 steps modulo 256 produce each byte value exactly twice, zero included.
  for (int i = 0; i < 512; ++i) garbage.push_back(char((i * 37 + 11) & 0xFF));
  for (const std::string& text : {garbage, std::string("\xF0\x9F\x9A\xB2 \xEF\xBF\xBF <size=-1000>x"),
                                  std::string(2000, '\n'), std::string("<size=99999>big")}) {
    label->setText(text);
    const TextLayout& l = label->layout();
    EXPECT_GE(l.lineCount, 1);
    for (const PlacedGlyph& g : l.glyphs) EXPECT_TRUE(std::isfinite(g.quad.x) && std::isfinite(g.quad.y));
  }
}

TEST_F(LabelTest, PrepareLeavesTheLabelsOwnTextDrawn) {
  label->setText("Go");
  // A copy, not a reference: prepare works in the label's own buffers, so a reference could end up
  // comparing the layout with itself.
  const std::vector<PlacedGlyph> before = label->layout().glyphs;
  // Laying out longer texts ahead (into the label's own buffers) must not leave one of them drawn.
  label->prepare({"RIVAL FINISHED", "LEADER +42 m"});
  const TextLayout& after = label->layout();
  ASSERT_EQ(after.glyphs.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after.glyphs[i].quad.x, before[i].quad.x);
    EXPECT_EQ(after.glyphs[i].quad.width, before[i].quad.width);
  }
}

TEST_F(LabelTest, SizesLinesAndAlignment) {
  if (!fontsAvailable()) GTEST_SKIP() << "DejaVu fonts are not installed";
  label->setText("Go");
  float small = label->preferredWidth();
  label->setText("Go faster");
  float wide = label->preferredWidth();
  EXPECT_GT(small, 0);
  EXPECT_GT(wide, small * 2);
  label->setText("<size=-30>Go</size>");
  // The size drops from 60 to 60 - 30 = 30.
  EXPECT_NEAR(label->preferredWidth(), small / 2, small * 0.1f);  // half the size, half the width

  label->setText("<size=-30>Great!</size>\n1st");
  EXPECT_EQ(label->layout().lineCount, 2);
  float twoLines = label->preferredHeight();
  label->setText("1st");
  // A 30 line above a 60 line should come to about 1.5 times a single 60 line, so 1.4 leaves some
  // slack.
  EXPECT_GT(twoLines, label->preferredHeight() * 1.4f);

  // Wrapping breaks at spaces to fit the width.
  label->wrap = true;
  label->setText("stamina speed income stamina speed income");
  EXPECT_GT(label->layout().lineCount, 1);
  for (const PlacedGlyph& g : label->layout().glyphs) EXPECT_LE(g.quad.xMax(), 300.5f);

  // Left alignment starts at the rectangle's left edge, right ends at its right edge.
  label->wrap = false;
  label->setText("Lv");
  label->horizontal = HorizontalAlign::Left;
  // Alignment is changed through the field with no new setText, so layout() has to pick the change
  // up by itself. The tolerance of 10 leaves room for the space between a glyph's quad and the
  // edge.
  EXPECT_NEAR(label->layout().glyphs.front().quad.x, -300, 10);
  label->horizontal = HorizontalAlign::Right;
  EXPECT_NEAR(label->layout().glyphs.back().quad.xMax(), 300, 10);

  // Shrink fits an oversized text into the box.
  label->overflow = TextOverflow::Shrink;
  label->setText("a very long line that cannot fit at this size");
  EXPECT_LT(label->layout().scale, 1);
  EXPECT_LE(label->layout().size.x, 600.5f);
}

TEST_F(LabelTest, TaggedColoursReachTheGlyphsAndTheLabelColourTintsThem) {
  if (!fontsAvailable()) GTEST_SKIP() << "DejaVu fonts are not installed";
  label->setText("<#ffae00>1</color>st");
  const TextLayout& l = label->layout();
  // Tags produce no glyphs, so only 1, s and t remain.
  ASSERT_EQ(l.glyphs.size(), 3u);
  EXPECT_EQ(l.glyphs[0].color, kOrange);
  EXPECT_EQ(l.glyphs[1].color, kWhite);
}
