// Building the UI geometry of a full screen, and laying out a rich-text label.
#include <benchmark/benchmark.h>

#include "engine/render/ui_draw.h"
#include "engine/ui/ui.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Discards the quads and keeps only their number.
struct Counting final : QuadSink {
  size_t quads = 0;
  void add(const UiQuad&) override { ++quads; }
};

// A room-like screen: a top bar, three upgrade panels with buttons, a gauge panel with three
// sliders, and 20 labels with size and colour tags.
void buildScreen(GameObject* canvasObject) {
  // The labels are counted as they are made, so the last loop can top the screen up to exactly 20
  // whatever the panels contributed.
  Transform* root = canvasObject->transform();
  // Makes a rounded panel under `parent` and returns it, so that labels, sliders or a button can
  // be attached to it.
  auto panel = [&](const char* name, Vec2 anchor, Vec2 pos, Vec2 size, Transform* parent) {
    GameObject* o = createUiObject(name, parent);
    rectOf(o)->place(anchor, pos, size);
    o->add<Image>()->setRounded(24, Color::fromHex(0x2B3A55, 0.9f));
    return o;
  };
  GameObject* top = panel("Top", Vec2(0.5f, 1), Vec2(0, -20), Vec2(1040, 140), root);
  GameObject* gauge = panel("Gauge", Vec2(0, 0.5f), Vec2(20, 0), Vec2(360, 420), root);
  for (int i = 0; i < 3; ++i) {
    GameObject* s = createUiObject("Slider", gauge->transform());
    // The sliders sit 120 units apart, at y = -60, -180 and -300.
    rectOf(s)->place(Vec2(0.5f, 1), Vec2(0, -60 - 120.0f * i), Vec2(300, 40));
    s->add<Image>()->setRounded(20, Color(0, 0, 0, 0.4f));
    GameObject* fill = createUiObject("Fill", s->transform());
    rectOf(fill)->stretch();
    fill->add<Image>()->setRounded(20, Color::fromHex(0x4CD964));
    auto* slider = s->add<Slider>();
    slider->fillRect = rectOf(fill);
    slider->setRange(0, 6);
    // The values are 2, 3 and 4 in a range of 0 to 6, so the three sliders stand at a third, a
    // half and two thirds.
    slider->setValue(2.0f + float(i));
  }
  int labels = 0;
  // Captures `labels` by reference; creating a label any other way would leave the count short and
  // add one too many at the end.
  auto label = [&](Transform* parent, Vec2 pos, std::string text) {
    GameObject* o = createUiObject("Label", parent);
    rectOf(o)->place(Vec2(0.5f), pos, Vec2(300, 80));
    auto* l = o->add<Label>();
    l->fontSize = 48;
    l->bold = true;
    l->outlineWidth = 2;
    l->setText(std::move(text));
    ++labels;
  };
  label(top->transform(), Vec2(-300, 0), "<size=-6>Lv</size> 12");
  label(top->transform(), Vec2(300, 0), "123456");
  for (int i = 0; i < 3; ++i) {
    // The panels are centred at x = -340, 0 and 340; at 320 wide they leave gaps of 20.
    GameObject* p = panel("Upgrade", Vec2(0.5f, 0), Vec2(-340 + 340.0f * i, 60), Vec2(320, 300), root);
    label(p->transform(), Vec2(0, 90), "Stamina");
    label(p->transform(), Vec2(0, 20), "Lv " + std::to_string(60 + i));
    GameObject* b = panel("Buy", Vec2(0.5f), Vec2(0, -80), Vec2(260, 100), p->transform());
    b->add<Button>();
    // The prices come out as 150, 200 and 250.
    label(b->transform(), Vec2(0), std::to_string(150 + 50 * i) + "<size=-12> $");
  }
  // Two labels on the top bar and three in each upgrade panel make 11, so this adds nine, numbered
  // 11 to 19. Both arguments read `labels` before the call increments it, so position and text
  // agree.
  while (labels < 20)
    label(root, Vec2(-300 + 60.0f * labels, 300), "<#ffae00>" + std::to_string(labels) + "</color><size=-16>th");
}

void BM_DrawListFullScreen(benchmark::State& state) {
  log::setStderrEnabled(false);
  Runtime rt;
  // The screen size is set before the canvas and its contents exist, so the whole hierarchy is
  // built for 1080 x 1920.
  Screen::setSize(1080, 1920);
  GameObject* canvasObject = GameObject::create("Canvas");
  canvasObject->add<RectTransform>();
  canvasObject->add<CanvasScaler>();
  canvasObject->add<Canvas>();
  buildScreen(canvasObject);
  // This untimed pass also supplies the "quads" counter, which therefore describes one screen and
  // not a total over the iterations.
  Counting warm;
  eventSystem().collectQuads(warm);  // glyphs rasterised once, as after the first frame
  // One list serves all iterations. Clearing it at the start of each, not at the end, leaves the
  // last build in place for the "commands" counter.
  render::UiDrawList list;
  for (auto _ : state) {
    list.clear();
    buildDrawList(list);
    // Marks the vertices as used, so the compiler cannot treat the build as dead work.
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["commands"] = double(list.commands.size());
  state.counters["quads"] = double(warm.quads);
}
BENCHMARK(BM_DrawListFullScreen)->Unit(benchmark::kMicrosecond);

// Calls the layout directly, with no Runtime, canvas or Label, so component costs stay out of the
// figure.
void BM_LayoutRichTextLabel(benchmark::State& state) {
  log::setStderrEnabled(false);
  TextSettings settings;
  settings.fontSize = 80;
  settings.wrap = true;
  // Two explicit line breaks, one of them between size tags, combine with wrapping, so tag parsing
  // and line breaking are both exercised.
  const std::string text =
      "<#ffae00>1</color><size=-16>st<size=-60>\nstamina</color></size> "
      "<size=-30>Great!</size>\n1st <b>bold</b> <color=#00FF00>green</color> 150<size=-12> $";
  layoutText(text, settings, {-300, -150, 600, 300});  // warm the glyph cache
  for (auto _ : state) {
    // The layout is a new object each time, so creating and destroying its storage is part of the
    // measured cost.
    TextLayout l = layoutText(text, settings, {-300, -150, 600, 300});
    benchmark::DoNotOptimize(l.glyphs.data());
  }
}
BENCHMARK(BM_LayoutRichTextLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
