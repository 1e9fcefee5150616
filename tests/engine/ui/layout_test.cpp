#include <cmath>
#include <functional>

#include "engine/render/renderer.h"
#include "engine/render/ui_draw.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

void expectNear(Vec2 actual, Vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

}  // namespace

struct LayoutTest : UiFixture {};

TEST_F(LayoutTest, RectsAnchorAndScaleWithTheScreen) {
  // A 200 x 100 button anchored to the bottom right corner with a 40-unit margin, and a bar
  // stretched across the top with 20-unit insets.
  GameObject* button = createUiObject("Button", canvasObject->transform());
  rectOf(button)->place(Vec2(1, 0), Vec2(-40, 40), Vec2(200, 100));
  GameObject* bar = createUiObject("Bar", canvasObject->transform());
  RectTransform* barRect = rectOf(bar);
  barRect->setAnchors(Vec2(0, 1), Vec2(1, 1));
  barRect->setPivot(Vec2(0.5f, 1));
  barRect->setSizeDelta(Vec2(-40, 80));
  barRect->setAnchoredPosition(Vec2(0, -20));

  struct Case {
    int width, height;
    float match;
    float scale;
    Vec2 buttonBottomLeft, barTopLeft;
  };
  const Case cases[] = {
      {1080, 1920, 0, 1, {840, 40}, {20, 1900}},
      {720, 1280, 0, 2.0f / 3, {(1080 - 240) * 2.0f / 3, 40 * 2.0f / 3}, {20 * 2.0f / 3, 1280 - 20 * 2.0f / 3}},
      // A taller phone matched on width keeps the width in units and gains height.
      {1080, 2400, 0, 1, {840, 40}, {20, 2380}},
      // Matched on height, a wide screen scales by its height: 960 / 1920.
      {1920, 960, 1, 0.5f, {1920 - 120, 20}, {10, 950}},
  };
  for (const Case& c : cases) {
    Screen::setSize(c.width, c.height);
    scaler->matchWidthOrHeight = c.match;
    std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f) << what;
    expectNear(rectOf(button)->worldCorners()[0], c.buttonBottomLeft, what + " button");
    expectNear(barRect->worldCorners()[1], c.barTopLeft, what + " bar");
    // The anchored position stays in canvas units whatever the screen.
    expectNear(rectOf(button)->anchoredPosition(), Vec2(-40, 40), what + " anchored");
  }
}

TEST_F(LayoutTest, ScalerBlendsWidthAndHeightLogarithmically) {
  // Half the reference width and the full height: width gives 0.5, height 1, and a 0.5 blend
  // the geometric mean of the two.
  EXPECT_FLOAT_EQ(scaler->scaleFactorFor({540, 1920}), 0.5f);
  scaler->matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(scaler->scaleFactorFor({540, 1920}), 1.0f);
  scaler->matchWidthOrHeight = 0.5f;
  EXPECT_NEAR(scaler->scaleFactorFor({540, 1920}), 1.0f / std::sqrt(2.0f), 1e-5f);
}

TEST_F(LayoutTest, ExpandFitsTheWholeReferenceOnEveryScreenShape) {
  scaler->mode = CanvasScaler::Mode::Expand;
  struct Case {
    Vec2 screen;
    float scale;
  };
  for (Case c : {Case{{300, 1200}, 300.0f / 1080}, Case{{540, 1170}, 0.5f}, Case{{1066, 600}, 600.0f / 1920},
                 Case{{720, 1280}, 720.0f / 1080}}) {
    const float s = scaler->scaleFactorFor(c.screen);
    EXPECT_NEAR(s, c.scale, 1e-5f) << c.screen.x << "x" << c.screen.y;
    EXPECT_LE(1080 * s, c.screen.x + 0.01f);
    EXPECT_LE(1920 * s, c.screen.y + 0.01f);
  }
}

TEST_F(LayoutTest, MovingTheTransformMovesTheAnchoredPosition) {
  // A page slid out by tweening its local position (to the canvas width) keeps that offset as
  // its anchored position, and setting the anchored position brings it back.
  GameObject* page = createUiObject("Page", canvasObject->transform());
  RectTransform* r = rectOf(page);
  r->stretch();
  rt.frame(1.0 / 60);
  page->transform()->setLocalPosition(Vec3(1080, 0, 0));
  expectNear(r->anchoredPosition(), Vec2(1080, 0), "after the move");
  expectNear(r->worldCorners()[0], Vec2(1080, 0), "corner");
  r->setAnchoredPosition(Vec2(0, 0));
  expectNear(Vec2(page->transform()->localPosition()), Vec2(0, 0), "back");
  expectNear(r->worldCorners()[0], Vec2(0, 0), "corner back");
}

TEST_F(LayoutTest, RotationAndScaleOfTheTransformApplyToCornersAndHits) {
  GameObject* o = createUiObject("Card", canvasObject->transform());
  RectTransform* r = rectOf(o);
  r->place(Vec2(0.5f), Vec2(0), Vec2(200, 100));
  o->transform()->setLocalEulerAngles(Vec3(0, 0, 90));
  o->transform()->setLocalScale(Vec3(2, 2, 1));
  Vec2 centre(540, 960);
  auto corners = r->worldCorners();
  // 90 degrees about z turns the 400 x 200 (scaled) card upright: 200 wide, 400 tall.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (Vec2 c : corners) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  EXPECT_NEAR(maxX - minX, 200, 0.01f);
  EXPECT_NEAR(maxY - minY, 400, 0.01f);
  EXPECT_TRUE(r->containsScreenPoint(centre + Vec2(0, 190)));
  EXPECT_FALSE(r->containsScreenPoint(centre + Vec2(190, 0)));
  o->transform()->setLocalScale(Vec3(0, 0, 1));
  EXPECT_FALSE(r->containsScreenPoint(centre));  // degenerate: no point maps onto it
}

namespace {
struct Recording final : QuadSink {
  std::vector<UiQuad> quads;
  void add(const UiQuad& q) override { quads.push_back(q); }
};
}  // namespace

TEST_F(LayoutTest, DrawOrderFollowsSortOrderAndHierarchyAndGroupsFade) {
  Image* back = box("Back", Vec2(0), Vec2(100, 100));
  Image* front = box("Front", Vec2(0), Vec2(50, 50), back->transform());
  back->color = Color(1, 0, 0, 1);
  front->color = Color(0, 1, 0, 1);
  auto* group = back->gameObject()->add<CanvasGroup>();
  group->alpha = 0.5f;
  auto* inner = front->gameObject()->add<CanvasGroup>();
  inner->alpha = 0.5f;

  GameObject* topObject = GameObject::create("Overlay");
  topObject->add<RectTransform>();
  topObject->add<Canvas>()->setSortOrder(5);
  Image* overlay = box("Overlay image", Vec2(0), Vec2(10, 10), topObject->transform());
  overlay->color = Color(0, 0, 1, 1);
  canvas->setSortOrder(1);

  Recording sink;
  eventSystem().collectQuads(sink);
  ASSERT_EQ(sink.quads.size(), 3u);
  EXPECT_EQ(sink.quads[0].color, Color(1, 0, 0, 0.5f));
  EXPECT_EQ(sink.quads[1].color, Color(0, 1, 0, 0.25f));  // alphas multiply down the tree
  EXPECT_EQ(sink.quads[2].color, Color(0, 0, 1, 1));

  // An inactive subtree draws nothing.
  back->gameObject()->setActive(false);
  Recording after;
  eventSystem().collectQuads(after);
  EXPECT_EQ(after.quads.size(), 1u);
}

TEST_F(LayoutTest, ALabelsQuadsFollowEveryChangeOfWhatTheyAreMadeOf) {
  GameObject* o = GameObject::create("Label", canvas->transform());
  rectOf(o)->place(Vec2(0.5f), Vec2(0), Vec2(400, 100));
  auto* label = o->add<Label>();
  label->setText("Go");
  label->outlineWidth = 2;
  label->shadowColor = Color(0, 0, 0, 0.5f);
  auto frame = [&] {
    Recording sink;
    eventSystem().collectQuads(sink);
    return sink.quads;
  };
  const auto first = frame();
  ASSERT_FALSE(first.empty());
  const size_t glyphs = label->layout().glyphs.size();
  EXPECT_EQ(first.size(), glyphs * 10) << "shadow, eight outline copies and the text";
  auto same = [](const std::vector<UiQuad>& a, const std::vector<UiQuad>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].corners != b[i].corners || a[i].color != b[i].color || a[i].texture != b[i].texture) return false;
    return true;
  };
  EXPECT_TRUE(same(frame(), first)) << "an unchanged label draws as before";

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"moved",
       [&] {
         o->transform()->setLocalPosition({30, 0, 0});
       }},
      {"faded", [&] { label->color = Color(1, 1, 1, 0.5f); }},
      {"outline colour", [&] { label->outlineColor = Color(1, 0, 0, 1); }},
      {"shadow offset", [&] { label->shadowOffset = Vec2(5, -5); }},
      {"text", [&] { label->setText("Go!"); }},
  };
  auto before = first;
  for (const Change& c : changes) {
    c.apply();
    const auto after = frame();
    EXPECT_FALSE(same(after, before)) << c.what;
    before = after;
  }
  // Back where it started: the very quads of the first frame.
  o->transform()->setLocalPosition({0, 0, 0});
  label->color = Color::white();
  label->outlineColor = Color(0, 0, 0, 0.8f);
  label->shadowOffset = Vec2(3, -4);
  label->setText("Go");
  EXPECT_TRUE(same(frame(), first));
}

TEST_F(LayoutTest, SlicedImageKeepsCornersAndShrinksThemInSmallRects) {
  Image* panel = box("Panel", Vec2(0), Vec2(400, 200));
  panel->setRounded(30, Color::white());
  Recording sink;
  eventSystem().collectQuads(sink);
  ASSERT_EQ(sink.quads.size(), 9u);
  // The bottom-left slice is a 30 x 30 corner.
  EXPECT_NEAR(sink.quads[0].corners[2].x - sink.quads[0].corners[0].x, 30, 0.01f);
  rectOf(panel->gameObject())->setSizeDelta(Vec2(40, 200));
  Recording small;
  eventSystem().collectQuads(small);
  // 40 units wide: the two 30-unit corners shrink to 20 each and the middle column vanishes.
  EXPECT_NEAR(small.quads[0].corners[2].x - small.quads[0].corners[0].x, 20, 0.01f);
}

TEST_F(LayoutTest, TheFrameHandsPanelsAndGlyphsToTheRenderer) {
  Image* panel = box("Panel", Vec2(0), Vec2(400, 200));
  panel->setRounded(30, Color::fromHex(0x2B3A55));
  GameObject* text = createUiObject("Text", panel->transform());
  rectOf(text)->stretch();
  auto* label = text->add<Label>();
  label->setText("Go");

  render::UiDrawList list;
  buildDrawList(list);
  ASSERT_GE(list.commands.size(), 1u);
  EXPECT_EQ(list.commands.front().texture, panel->sprite.texture);
  EXPECT_FALSE(list.commands.front().alphaOnlyTexture);
  if (fontsAvailable()) {
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_TRUE(list.commands.back().alphaOnlyTexture);
    EXPECT_EQ(list.commands.back().indexCount, 12u);  // two glyph quads
  }
  // Every corner of the texture is transparent and its centre opaque: rounded, not a box.
  ASSERT_TRUE(panel->sprite.texture);
  const Texture& t = *panel->sprite.texture;
  EXPECT_EQ(t.getPixel(0, 0).a, 0);
  EXPECT_EQ(t.getPixel(t.width() - 1, t.height() - 1).a, 0);
  EXPECT_EQ(t.getPixel(t.width() / 2, t.height() / 2).a, 1);
  EXPECT_EQ(t.getPixel(t.width() / 2, 0).a, 1);          // the straight edges reach the border
  render::Renderer& renderer = render::Renderer::get();  // the null backend headless
  rt.frame(1.0 / 60);
  EXPECT_GE(renderer.lastFrame().uiCommands, 1);
}
