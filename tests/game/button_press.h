#pragma once
// A portrait canvas with one button in the middle, and a pointer that presses the screen
// through input, for the tests that a touch beginning on a control never pedals.
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace gametest {

struct ButtonOnScreen {
  static constexpr engine::Vec2 kOnButton{540, 960}, kFloor{540, 300};  // screen pixels
  engine::ui::Button* button = nullptr;

  ButtonOnScreen() {
    engine::Screen::setSize(1080, 1920);
    engine::GameObject* canvas = engine::GameObject::create("Canvas");
    canvas->add<engine::ui::RectTransform>();
    canvas->add<engine::ui::CanvasScaler>();
    canvas->add<engine::ui::Canvas>();
    engine::GameObject* o = engine::ui::createUiObject("Button", canvas->transform());
    engine::ui::rectOf(o)->place(engine::Vec2(0.5f), engine::Vec2(0), engine::Vec2(300, 150));
    o->add<engine::ui::Image>();
    button = o->add<engine::ui::Button>();
  }
  ~ButtonOnScreen() { engine::Screen::setSize(720, 1280); }

  static void queue(engine::input::Event::Kind kind, engine::Vec2 at) { engine::input::queue({kind, 0, at, 0}); }
};

}  // namespace gametest
