#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../shell/shell_fixture.h"
#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/autoplay/autoplay.h"
#include "game/screens/boot/boot_scene.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/race/race_main_ctr.h"

namespace {

namespace ui = engine::ui;

struct Size {
  int width, height;
};
// From a 1:4 strip to landscape: a narrow phone, a tall phone, two landscape windows, a big phone.
constexpr Size kSizes[] = {{300, 1200}, {540, 1170}, {1066, 600}, {1280, 720}, {1170, 2532}};

std::string nameOf(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

std::string pathOf(const engine::GameObject* o) {
  std::string path = o->name();
  for (const engine::Transform* t = o->transform()->parent(); t; t = t->parent())
    path = t->gameObject()->name() + "/" + path;
  return path;
}

// Every label a player can see on the screen as it is now: its tallest drawn glyph at least 11
// screen pixels tall and every glyph inside the screen.
void checkLabels(const std::string& where) {
  const float w = float(engine::Screen::width()), h = float(engine::Screen::height());
  for (ui::Canvas* canvas : engine::findAllOf<ui::Canvas>()) canvas->refresh();
  int seen = 0;
  for (ui::Label* label : engine::findAllOf<ui::Label>()) {
    if (!label->enabled() || label->text().empty()) continue;
    if (label->color.a * ui::groupStateOf(label->gameObject()).alpha <= 0.01f) continue;
    const ui::TextLayout& layout = label->layout();
    const engine::Mat4& m = label->transform()->localToWorldMatrix();
    auto toScreen = [&](float x, float y) { return engine::Vec2(m * engine::Vec4(x, y, 0, 1)); };
    float tallest = 0;
    engine::Vec2 lo{1e9f}, hi{-1e9f};
    for (const ui::PlacedGlyph& g : layout.glyphs) {
      if (g.page < 0) continue;
      const engine::Vec2 a = toScreen(g.quad.x, g.quad.y), b = toScreen(g.quad.xMax(), g.quad.yMax());
      tallest = std::max(tallest, std::abs(b.y - a.y));
      lo = glm::min(lo, glm::min(a, b));
      hi = glm::max(hi, glm::max(a, b));
    }
    if (tallest == 0) continue;
    ++seen;
    const std::string what = where + ": " + pathOf(label->gameObject()) + " \"" + label->text() + "\"";
    EXPECT_GE(tallest, 11.0f) << what;
    EXPECT_TRUE(lo.x >= -1 && lo.y >= -1 && hi.x <= w + 1 && hi.y <= h + 1)
        << what << " spans (" << lo.x << ", " << lo.y << ") to (" << hi.x << ", " << hi.y << ")";
  }
  EXPECT_GT(seen, 0) << where << ": no label drawn";
}

// The selected bike of the garage, every vertex of its meshes, projects inside the screen.
void checkSelectedBike(const std::string& where) {
  auto* list = engine::findFirstOf<BikeListCtr>();
  ASSERT_TRUE(list) << where;
  ASSERT_TRUE(list->nowBike >= 0 && list->nowBike < int(list->bikeCList.size()) &&
              list->bikeCList[size_t(list->nowBike)])
      << where;
  engine::Camera* cam = engine::Camera::main();
  ASSERT_TRUE(cam) << where;
  const float w = float(engine::Screen::width()), h = float(engine::Screen::height());
  engine::Vec2 lo{1e9f}, hi{-1e9f};
  for (auto* filter :
       list->bikeCList[size_t(list->nowBike)]->gameObject()->componentsInChildren<engine::MeshFilter>()) {
    if (!filter->sharedMesh()) continue;
    const engine::Mat4& m = filter->transform()->localToWorldMatrix();
    for (engine::Vec3 v : filter->sharedMesh()->vertices()) {
      const engine::Vec3 p = cam->worldToScreenPoint(engine::Vec3(m * engine::Vec4(v, 1)));
      lo = glm::min(lo, engine::Vec2(p));
      hi = glm::max(hi, engine::Vec2(p));
    }
  }
  EXPECT_TRUE(lo.x >= 0 && lo.y >= 0 && hi.x <= w && hi.y <= h)
      << where << ": the bike spans (" << lo.x << ", " << lo.y << ") to (" << hi.x << ", " << hi.y << ")";
  // Framed, not lost in the distance: at least a quarter of the screen's width.
  EXPECT_GE(hi.x - lo.x, w / 4) << where;
}

class ScreenSizes : public ShellTest {
 protected:
  struct Moment {
    const char* name;
    std::function<bool()> now;
    std::function<void(const std::string& where)> check;
    bool done = false;
  };
  int scene = -1;
  double inScene = 0, painting = 0;  // seconds in the scene, in the painting mode

  // Plays the loop with the autoplay at the default size; when a moment comes the screen takes
  // each size in turn for its check (the canvases and cameras follow at once), then the default
  // again. Stops when every moment has been seen.
  void play(std::vector<Moment> moments) {
    const int defaultW = engine::Screen::width(), defaultH = engine::Screen::height();
    registerGameScenes();
    rt_->loadSceneImmediate(0);
    startAutoplay(false);
    auto pending = [&] { return std::ranges::any_of(moments, [](const Moment& m) { return !m.done; }); };
    for (int frames = 0; pending() && !rt_->quitRequested() && frames < 60 * 400; ++frames) {
      frame();
      const int now = rt_->loadedScenes().empty() ? -1 : rt_->loadedScenes().back();
      inScene = now == scene ? inScene + 1.0 / 60 : 0;
      scene = now;
      auto* list = scene == 3 ? engine::findFirstOf<BikeListCtr>() : nullptr;
      painting = list && list->ifPaint ? painting + 1.0 / 60 : 0;
      for (Moment& moment : moments) {
        if (moment.done || !moment.now()) continue;
        moment.done = true;
        for (Size size : kSizes) {
          engine::Screen::setSize(size.width, size.height);
          frame(0);
          moment.check(std::string(moment.name) + " at " + nameOf(size));
        }
        engine::Screen::setSize(defaultW, defaultH);
      }
    }
    for (const Moment& moment : moments) EXPECT_TRUE(moment.done) << moment.name << " never shown";
  }
  // Choosing a bike (the row settled), or painting one (the bike turned side-on).
  bool inGarage(bool paint) const { return scene == 3 && (paint ? painting > 0.7 : painting == 0 && inScene > 3); }
};

// The room, the race, the results and the garage at each size: every label readable and on
// screen.
TEST_F(ScreenSizes, EveryLabelIsReadableAndOnScreenAtEverySize) {
  double resultsSince = -1;
  play({
      {"room", [&] { return scene == 1 && inScene > 3; }, checkLabels},
      {"race", [&] { return scene == 2 && inScene > 10 && !RaceMainCtr::_self->resultsShown(); }, checkLabels},
      {"results",
       [&] {
         if (scene != 2 || !RaceMainCtr::_self || !RaceMainCtr::_self->resultsShown()) return false;
         if (resultsSince < 0) resultsSince = inScene;
         return inScene - resultsSince > 2;
       },
       checkLabels},
      {"garage", [&] { return inGarage(false); }, checkLabels},
      {"painting", [&] { return inGarage(true); }, checkLabels},
  });
}

// The garage frames the selected bike whole at each size, choosing it and painting it.
TEST_F(ScreenSizes, TheGarageFramesTheSelectedBikeWholeAtEverySize) {
  play({
      {"garage", [&] { return inGarage(false); }, checkSelectedBike},
      {"painting", [&] { return inGarage(true); }, checkSelectedBike},
  });
}

}  // namespace
