#include "game/racing/widgets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace race_widgets {
namespace {

// The widget values, kept on the widget's object.
class WidgetState final : public engine::Component {
 public:
  std::string text;
  engine::Vec2 position{0}, extent{100, 100};
  float min = 0, max = 1, value = 0;
};

WidgetState* state(engine::GameObject* widget) { return widget ? widget->ensure<WidgetState>() : nullptr; }
const WidgetState* peek(const engine::GameObject* widget) { return widget ? widget->component<WidgetState>() : nullptr; }

float backOut(float t) {
  constexpr float c1 = 1.70158f, c3 = c1 + 1;
  const float u = t - 1;
  return 1 + c3 * u * u * u + c1 * u * u;
}
float elasticOut(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  constexpr float c4 = 2 * 3.14159265f / 3;
  return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
}

// Widget animations; each stops silently when its owner or its widget is gone.
class Motions final : public engine::Service {
 public:
  struct Motion {
    engine::Ref<engine::Component> owner;
    engine::Ref<engine::GameObject> widget;
    bool scale = false;
    engine::Vec3 from{0}, to{0};
    double start = 0;
    float duration = 1;
    bool begun = false;
  };
  void add(Motion m) {
    // A new slide of the same widget replaces the old one.
    std::erase_if(motions_, [&](const Motion& o) { return o.widget == m.widget && o.scale == m.scale; });
    motions_.push_back(std::move(m));
  }
  void onAfterUpdate() override {
    const double now = engine::Time::time();
    for (Motion& m : motions_) {
      engine::GameObject* w = m.widget.get();
      if (!w || !m.owner || now < m.start) continue;
      if (!m.begun && !m.scale) {
        m.begun = true;
        const engine::Vec2 p = anchored(w);
        m.from = {p.x, p.y, 0};
      }
      const float t = std::clamp(float((now - m.start) / m.duration), 0.0f, 1.0f);
      if (m.scale) {
        w->transform()->setLocalScale(m.from + (m.to - m.from) * elasticOut(t));
      } else {
        const engine::Vec3 p = m.from + (m.to - m.from) * backOut(t);
        setAnchored(w, {p.x, p.y});
      }
      if (t >= 1) m.duration = -1;
    }
    std::erase_if(motions_, [](const Motion& m) { return m.duration < 0 || !m.widget || !m.owner; });
  }
  void onSceneUnloading() override { motions_.clear(); }

 private:
  std::vector<Motion> motions_;
};

}  // namespace

void setLabelText(engine::GameObject* widget, const std::string& text) {
  if (WidgetState* s = state(widget)) s->text = text;
}
std::string labelText(const engine::GameObject* widget) {
  const WidgetState* s = peek(widget);
  return s ? s->text : std::string();
}
void setAnchored(engine::GameObject* widget, engine::Vec2 position) {
  if (WidgetState* s = state(widget)) s->position = position;
}
engine::Vec2 anchored(const engine::GameObject* widget) {
  const WidgetState* s = peek(widget);
  return s ? s->position : engine::Vec2(0);
}
void setSize(engine::GameObject* widget, engine::Vec2 extent) {
  if (WidgetState* s = state(widget)) s->extent = extent;
}
engine::Vec2 size(const engine::GameObject* widget) {
  const WidgetState* s = peek(widget);
  return s ? s->extent : engine::Vec2(0);
}
void setSliderRange(engine::GameObject* widget, float min, float max) {
  if (WidgetState* s = state(widget)) {
    s->min = min;
    s->max = max;
    s->value = std::clamp(s->value, min, std::max(min, max));
  }
}
void setSliderValue(engine::GameObject* widget, float value) {
  if (WidgetState* s = state(widget))
    if (!std::isnan(value)) s->value = std::clamp(value, s->min, std::max(s->min, s->max));
}
float sliderValue(const engine::GameObject* widget) {
  const WidgetState* s = peek(widget);
  return s ? s->value : 0;
}

void slideTo(engine::Component* owner, engine::GameObject* widget, engine::Vec2 target, float duration, float delay) {
  if (!owner || !widget) return;
  Motions::Motion m;
  m.owner = owner;
  m.widget = widget;
  m.to = {target.x, target.y, 0};
  m.start = engine::Time::time() + delay;
  m.duration = std::max(duration, 1e-4f);
  engine::Runtime::current().service<Motions>().add(std::move(m));
}

void popIn(engine::Component* owner, engine::GameObject* widget, float delay) {
  if (!owner || !widget) return;
  Motions::Motion m;
  m.owner = owner;
  m.widget = widget;
  m.scale = true;
  m.to = widget->transform()->localScale();
  m.from = engine::Vec3(0);
  widget->transform()->setLocalScale(m.from);
  m.start = engine::Time::time() + delay;
  m.duration = 1.5f;
  engine::Runtime::current().service<Motions>().add(std::move(m));
}

}  // namespace race_widgets
