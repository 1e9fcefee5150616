#pragma once
// The few widget operations the race and room UIs need, on a widget's object: label text, anchored
// position and size of its rectangle, slider range and value, and animated entrances. A null
// object is ignored, so a scene without some widget still runs.
#include <string>

#include "engine/core/core.h"

namespace widgets {

void setLabelText(engine::GameObject* widget, const std::string& text);
std::string labelText(const engine::GameObject* widget);
/// Anchored position / size in canvas units.
void setAnchored(engine::GameObject* widget, engine::Vec2 position);
engine::Vec2 anchored(const engine::GameObject* widget);
void setSize(engine::GameObject* widget, engine::Vec2 size);
engine::Vec2 size(const engine::GameObject* widget);
void setSliderRange(engine::GameObject* widget, float min, float max);
/// Clamped into the slider's range.
void setSliderValue(engine::GameObject* widget, float value);
float sliderValue(const engine::GameObject* widget);
/// Slides the rectangle to `target` over `duration` s after `delay` s with a back-out ease;
/// the slide belongs to `owner` and stops with it.
void slideTo(engine::Component* owner, engine::GameObject* widget, engine::Vec2 target, float duration, float delay);
/// Sets the label's colour to `from`, then fades it to `to` over `seconds` after `delay` s
/// (linear or out-quad); owned by `owner`. Objects without a label are left alone.
void fadeLabel(engine::Component* owner, engine::GameObject* widget, engine::Color from, engine::Color to,
               float seconds, float delay = 0, bool linear = false);
/// Sets the scale to 0 at once and grows it back to its own scale over 1.5 s after `delay` s
/// (elastic out); owned by `owner`.
void popIn(engine::Component* owner, engine::GameObject* widget, float delay);

}  // namespace widgets
