/*
 * Runs the press, tint and value logic of the clickable controls. Selectable keeps the pressed
 * flag and recolours its graphic from that flag and isInteractable(), which also takes in the
 * groups above. Button, Toggle and Slider build on its pointer and late-update hooks and ask
 * isInteractable() before they act on input. In Toggle and Slider, pointer input and code share
 * one setter, which stores the value and redraws before it raises onValueChanged. Late updates
 * redraw as well, so changes made outside the setters still show.
 */
#include <algorithm>
#include <cmath>

#include "engine/serialize/serialize.h"
#include "engine/ui/ui.h"

namespace engine::ui {

CRANKSET_REGISTER_ENUM(Slider::Direction, LeftToRight, RightToLeft, BottomToTop, TopToBottom);
CRANKSET_STORED_COMPONENT(Button);
CRANKSET_STORED_COMPONENT(Toggle);
CRANKSET_STORED_COMPONENT(Slider);

namespace {
// One slot for the whole process: a new observer replaces the last, and an empty function turns it
// off. The local static is built on first use, so static initialisers elsewhere may call it.
std::function<void()>& clickObserver() {
  static std::function<void()> observer;
  return observer;
}
void notifyClick() {
  if (clickObserver()) clickObserver()();
}
}  // namespace

void setClickObserver(std::function<void()> observer) { clickObserver() = std::move(observer); }

void Selectable::onWake() {
  if (!targetGraphic) targetGraphic = gameObject()->component<Graphic>();
  refreshTint();
}

void Selectable::setInteractable(bool value) {
  if (interactable_ == value) return;
  interactable_ = value;
  // Without this, a control switched off while held would come back in pressedColor.
  if (!value) pressed_ = false;
  refreshTint();
}

bool Selectable::isInteractable() const {
  return interactable_ && isActiveAndEnabled() && groupStateOf(gameObject()).interactable;
}

void Selectable::refreshTint() {
  Graphic* g = targetGraphic.get();
  if (!g) return;
  // Disabled wins over pressed, and pressed over normal.
  g->setTint(!isInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor);
}

void Selectable::onPointerDown(const PointerEvent&) {
  if (!isInteractable()) return;
  pressed_ = true;
  refreshTint();
}

void Selectable::onPointerUp(const PointerEvent&) {
  // No isInteractable() test here: a release has to end the press even if the control was switched
  // off meanwhile.
  pressed_ = false;
  refreshTint();
}

void Selectable::onDisable() {
  pressed_ = false;
  refreshTint();
}

// Groups above can change at any time; the tint follows them once a frame.
void Selectable::onLateUpdate() {
  if (!targetGraphic) targetGraphic = gameObject()->component<Graphic>();  // added after this control
  if (pressed_ && !isInteractable()) pressed_ = false;
  refreshTint();
}

void Button::onPointerClick(const PointerEvent&) {
  if (!isInteractable()) return;
  notifyClick();
  onClick.invoke();
}

// ---------------------------------------------------------------------------------------------

void Toggle::onWake() {
  Selectable::onWake();
  showGraphic();
}

void Toggle::onLateUpdate() {
  Selectable::onLateUpdate();
  showGraphic();
}

void Toggle::showGraphic() {
  if (Graphic* g = graphic.get()) g->setTint(Color(1, 1, 1, isOn_ ? 1.0f : 0.0f));
}

void Toggle::setIsOnWithoutNotify(bool value) {
  isOn_ = value;
  showGraphic();
}

void Toggle::setIsOn(bool value) {
  // The graphic is refreshed even when nothing changes, but no event is raised.
  if (isOn_ == value) {
    showGraphic();
    return;
  }
  setIsOnWithoutNotify(value);
  onValueChanged.invoke(value);
}

void Toggle::onPointerClick(const PointerEvent&) {
  if (!isInteractable()) return;
  notifyClick();
  setIsOn(!isOn_);
}

// ---------------------------------------------------------------------------------------------

float Slider::constrain(float v) const {
  // The range may run backwards (min_ 10, max_ 0), while std::clamp requires its low bound first.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_) v = std::round(v);
  return v;
}

float Slider::normalizedValue() const {
  if (max_ == min_) return 0;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::set(float v, bool notify) {
  // A NaN would pass through the clamp and then differ from every stored value, so each call would
  // count as a change.
  if (!std::isfinite(v)) return;
  v = constrain(v);
  bool changed = v != value_;
  value_ = v;
  updateVisuals();
  if (changed && notify) onValueChanged.invoke(v);
}

void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }
void Slider::setNormalizedValue(float f) {
  if (!std::isfinite(f)) return;
  setValue(min_ + (max_ - min_) * std::clamp(f, 0.0f, 1.0f));
}

void Slider::setRange(float min, float max) {
  if (!std::isfinite(min) || !std::isfinite(max)) return;
  min_ = min;
  max_ = max;
  set(value_, true);
}

void Slider::setWholeNumbers(bool whole) {
  whole_ = whole;
  set(value_, true);
}

void Slider::updateVisuals() const {
  float f = normalizedValue();
  bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = vertical ? 1 : 0;
  if (RectTransform* fill = fillRect.get()) {
    Vec2 lo = fill->anchorMin(), hi = fill->anchorMax();
    // At f = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed. The other axis keeps its
    // anchors.
    lo[axis] = reverse ? 1 - f : 0;
    hi[axis] = reverse ? 1 : f;
    fill->setAnchors(lo, hi);
  }
  if (RectTransform* handle = handleRect.get()) {
    Vec2 lo = handle->anchorMin(), hi = handle->anchorMax();
    lo[axis] = hi[axis] = reverse ? 1 - f : f;
    handle->setAnchors(lo, hi);
  }
}

void Slider::onLateUpdate() {
  Selectable::onLateUpdate();
  updateVisuals();
}

void Slider::valueFromPointer(Vec2 screenPoint) {
  // The track is the fill's parent when there is one: the fill and the handle move inside it.
  RectTransform* track = nullptr;
  if (RectTransform* fill = fillRect.get()) track = fill->parentRect();
  if (!track)
    if (RectTransform* handle = handleRect.get()) track = handle->parentRect();
  if (!track) track = component<RectTransform>();
  if (!track) return;
  Vec2 local;
  if (!track->screenToLocal(screenPoint, local)) return;
  Rect r = track->rect();
  bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  float length = vertical ? r.height : r.width;
  if (length <= 0) return;
  // With r.x = -50, a width of 200 and local.x = 100, f is 150 / 200 = 0.75; a reversed slider
  // takes 0.25.
  float f = ((vertical ? local.y - r.y : local.x - r.x)) / length;
  setNormalizedValue(reverse ? 1 - f : f);
}

void Slider::onPointerDown(const PointerEvent& event) {
  Selectable::onPointerDown(event);
  if (isInteractable()) valueFromPointer(event.position);
}

void Slider::onDrag(const PointerEvent& event) {
  if (isInteractable()) valueFromPointer(event.position);
}

}  // namespace engine::ui
