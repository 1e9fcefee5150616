/*
 * Null-tolerant helpers that write and read a widget's text, place, size and slider value, and two
 * entrance animations. Text and slider calls look for the real UI component first and otherwise
 * use a WidgetState on the same object, so a value written to a bare placeholder can be read back.
 * The animations are tweens tied to the component that asked for them.
 */
#include "game/racing/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/tween/tween.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/ui.h"

namespace race_widgets {
namespace {

// Values of a widget object that has no label or slider of its own (a bare placeholder).
class WidgetState final : public engine::Component {
 public:
  std::string text;
  float min = 0, max = 1, value = 0;
};

// For the setters only: the getters look the component up themselves and return a default when it
// is missing, which lets them take a const object.
WidgetState* state(engine::GameObject* widget) { return widget->ensure<WidgetState>(); }

}  // namespace

void setLabelText(engine::GameObject* widget, const std::string& text) {
  if (!widget) return;
  if (auto* label = widget->component<engine::ui::Label>()) label->setText(text);
  else state(widget)->text = text;
}

std::string labelText(const engine::GameObject* widget) {
  if (!widget) return {};
  if (auto* label = widget->component<engine::ui::Label>()) return label->text();
  const WidgetState* s = widget->component<WidgetState>();
  return s ? s->text : std::string();
}

void setAnchored(engine::GameObject* widget, engine::Vec2 position) {
  if (widget) engine::ui::rectOf(widget)->setAnchoredPosition(position);
}

engine::Vec2 anchored(const engine::GameObject* widget) {
  if (!widget) return engine::Vec2(0);
  const auto* rect = widget->component<engine::ui::RectTransform>();
  return rect ? rect->anchoredPosition() : engine::Vec2(0);
}

void setSize(engine::GameObject* widget, engine::Vec2 extent) {
  if (widget) engine::ui::rectOf(widget)->setSizeDelta(extent);
}

engine::Vec2 size(const engine::GameObject* widget) {
  if (!widget) return engine::Vec2(0);
  const auto* rect = widget->component<engine::ui::RectTransform>();
  return rect ? rect->sizeDelta() : engine::Vec2(0);
}

void setSliderRange(engine::GameObject* widget, float min, float max) {
  if (!widget) return;
  if (auto* slider = widget->component<engine::ui::Slider>()) {
    slider->setRange(min, max);
    return;
  }
  WidgetState* s = state(widget);
  s->min = min;
  s->max = max;
  // The upper bound is raised to min for a reversed range, because std::clamp is undefined when
  // its bounds cross: min 5 with max 2 gives the value 5.
  s->value = std::clamp(s->value, min, std::max(min, max));
}

void setSliderValue(engine::GameObject* widget, float value) {
  // A NaN would pass through std::clamp unchanged and be stored, so it is dropped and the old
  // value stays.
  if (!widget || std::isnan(value)) return;
  if (auto* slider = widget->component<engine::ui::Slider>()) {
    slider->setValueWithoutNotify(value);
    return;
  }
  WidgetState* s = state(widget);
  s->value = std::clamp(value, s->min, std::max(s->min, s->max));
}

float sliderValue(const engine::GameObject* widget) {
  if (!widget) return 0;
  if (auto* slider = widget->component<engine::ui::Slider>()) return slider->value();
  const WidgetState* s = widget->component<WidgetState>();
  return s ? s->value : 0;
}

void slideTo(engine::Component* owner, engine::GameObject* widget, engine::Vec2 target, float duration, float delay) {
  if (!owner || !widget) return;
  engine::tween::anchoredPosition(engine::ui::rectOf(widget), target, duration)
      .withEase(engine::tween::Ease::OutBack)
      .afterDelay(delay)
      .ownedBy(owner);
}

void popIn(engine::Component* owner, engine::GameObject* widget, float delay) {
  if (!owner || !widget) return;
  engine::Transform* t = widget->transform();
  // The scale found here is the one the widget grows back to, so it is read before the scale is
  // zeroed, and the widget must stand at its full size when this is called. Zeroing at once also
  // keeps it hidden during the delay.
  const engine::Vec3 own = t->localScale();
  t->setLocalScale(engine::Vec3(0));
  engine::tween::localScale(t, own, 1.5f).withEase(engine::tween::Ease::OutElastic).afterDelay(delay).ownedBy(owner);
}

}  // namespace race_widgets
