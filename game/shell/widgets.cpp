/*
 * Reads and writes widgets through their objects, whether or not these carry real UI components.
 * Text and slider calls look for the Label or Slider first and otherwise use a WidgetState on the
 * same object, so a value set on a bare placeholder can be read back. The animated calls need both
 * a widget and an owner, and give their tweens to that owner.
 */
#include "game/shell/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace widgets {
namespace {

// Values of a widget object that has no label or slider of its own (a bare placeholder).
class WidgetState final : public engine::Component {
 public:
  std::string text;
  float min = 0, max = 1, value = 0;
};

// Adds the store on first use, so only the setters call it; the getters look for an existing one
// and fall back to empty text or 0. `widget` must not be null.
WidgetState* state(engine::GameObject* widget) { return widget->ensure<WidgetState>(); }

}  // namespace

void setLabelText(engine::GameObject* widget, const std::string& text) {
  if (!widget) return;
  if (auto* label = widget->component<engine::ui::Label>())
    label->assignText(text);
  else
    state(widget)->text = text;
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
  // std::clamp needs its low bound not above its high one, so a reversed range collapses onto
  // `min`: with 5 and 2 the value becomes 5.
  s->value = std::clamp(s->value, min, std::max(min, max));
}

void setSliderValue(engine::GameObject* widget, float value) {
  // NaN is turned away here because clamping would let it through: every comparison with it is
  // false. The widget keeps its last value.
  if (!widget || std::isnan(value)) return;
  if (auto* slider = widget->component<engine::ui::Slider>()) {
    // Set without notifying, so a value written by code does not look like the player moving the
    // slider.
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
  engine::ui::RectTransform* rect = engine::ui::rectOf(widget);
  // The tween's functions hold this Ref by value, not the raw pointer, so a step that runs after
  // the rectangle is gone does nothing.
  engine::Ref<engine::ui::RectTransform> ref = rect;
  engine::tween::value([ref] { return ref ? ref->anchoredPosition() : engine::Vec2(0); },
                       [ref](engine::Vec2 p) {
                         if (ref) ref->setAnchoredPosition(p);
                       },
                       target, duration)
      .withEase(engine::tween::Ease::OutBack)
      .boundTo(rect)
      .afterDelay(delay)
      .ownedBy(owner);
}

void fadeLabel(engine::Component* owner, engine::GameObject* widget, engine::Color from, engine::Color to,
               float seconds, float delay, bool linear) {
  if (!owner || !widget) return;
  auto* label = widget->component<engine::ui::Label>();
  if (!label) return;
  // An earlier tween on this label has to end first, or it would go on writing its own colours
  // over the new fade. The label then shows `from` during the delay as well.
  engine::tween::killTarget(label);
  label->color = from;
  engine::Ref<engine::ui::Label> ref = label;
  engine::tween::value([ref] { return ref ? ref->color : engine::Color(); },
                       [ref](engine::Color c) {
                         if (ref) ref->color = c;
                       },
                       to, seconds)
      .withEase(linear ? engine::tween::Ease::Linear : engine::tween::Ease::OutQuad)
      .afterDelay(delay)
      .boundTo(label)
      .ownedBy(owner);
}

void popIn(engine::Component* owner, engine::GameObject* widget, float delay) {
  if (!owner || !widget) return;
  engine::Transform* t = widget->transform();
  // The scale at the time of the call becomes the target, so it must be read before the zero is
  // written, and the widget should be at its full size when this is called.
  const engine::Vec3 own = t->localScale();
  t->setLocalScale(engine::Vec3(0));
  engine::tween::localScale(t, own, 1.5f).withEase(engine::tween::Ease::OutElastic).afterDelay(delay).ownedBy(owner);
}

}  // namespace widgets
