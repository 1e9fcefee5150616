#pragma once
// Tweens of UI values: anchored positions, graphic (label, image) colours and group opacity.
// Each is a value tween through the widget's getter and setter, bound to the widget, so it
// ends silently when the widget is destroyed and killTarget(widget) stops it. Anchored
// positions are in canvas units; colours and alphas in 0..1. A null widget gives an inactive
// handle. Link engine_tween_ui to use them.
#include "engine/tween/tween.h"
#include "engine/ui/fwd.h"

namespace engine::tween {

Tween anchoredPosition(ui::RectTransform* target, Vec2 end, float seconds);
/// The anchored y alone; x is left as it is at every step.
Tween anchoredY(ui::RectTransform* target, float end, float seconds);
/// Colour of a label or image, alpha included.
Tween color(ui::Graphic* target, Color end, float seconds);
/// Alpha of a label's or image's colour; red, green and blue are left as they are.
Tween alpha(ui::Graphic* target, float end, float seconds);
/// Opacity of a canvas group (fades everything under it).
Tween alpha(ui::CanvasGroup* target, float end, float seconds);

}  // namespace engine::tween
