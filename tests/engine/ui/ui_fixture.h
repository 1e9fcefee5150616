#pragma once
// A portrait canvas at the reference resolution and helpers to press the screen through input.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;
using namespace engine::ui;

struct UiFixture : ::testing::Test {
  Runtime rt;
  GameObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
  CanvasScaler* scaler = nullptr;

  void SetUp() override {
    Screen::setSize(1080, 1920);
    canvasObject = GameObject::create("Canvas");
    canvasObject->add<RectTransform>();
    scaler = canvasObject->add<CanvasScaler>();
    canvas = canvasObject->add<Canvas>();
  }
  void TearDown() override { Screen::setSize(720, 1280); }

  /// A plain image of `size` centred at `position` (canvas units from the parent's centre).
  Image* box(const char* name, Vec2 position, Vec2 size, Transform* parent = nullptr) {
    GameObject* o = createUiObject(name, parent ? parent : canvasObject->transform());
    rectOf(o)->place(Vec2(0.5f), position, size);
    return o->add<Image>();
  }
  template <class T>
  T* boxWith(const char* name, Vec2 position, Vec2 size, Transform* parent = nullptr) {
    Image* image = box(name, position, size, parent);
    return image->gameObject()->add<T>();
  }

  void down(Vec2 p) {
    input::queue({input::Event::Kind::PointerDown, 0, p, 0});
    rt.frame(1.0 / 60);
  }
  void move(Vec2 p) {
    input::queue({input::Event::Kind::PointerMove, 0, p, 0});
    rt.frame(1.0 / 60);
  }
  void up(Vec2 p) {
    input::queue({input::Event::Kind::PointerUp, 0, p, 0});
    rt.frame(1.0 / 60);
  }
  void tap(Vec2 p) {
    down(p);
    up(p);
  }
};

}  // namespace uitest
