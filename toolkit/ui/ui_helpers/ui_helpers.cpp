/*
 * Implements UI components that mostly act once at start or when a callback fires. The
 * toggle-driven ones register a listener in onStart that calls their ChangeOpen, and their
 * OnValidate can fill the toggle from the UI map through mapToggle. The save button keeps its
 * state in Prefs and reports it through EventManager. UiLookAtCamera is the one that works every
 * frame, and it does so in the late update.
 */
#include "toolkit/ui/ui_helpers/ui_helpers.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/prefs/prefs.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/foundation/event_manager/event_manager.h"
#include "toolkit/foundation/extensions/extensions.h"

using namespace engine;

namespace Pelmar {

GameObject* FindUIMap() {
  if (GameObject* map = GameObject::find("UIMap")) return map;
  return GameObject::find("UIMapNew");
}

namespace {
// The toggle on the descendant `name` of the UI map, which is activated; null when missing.
ui::Toggle* mapToggle(std::string_view name) {
  // Null covers three cases: no map, no descendant of that name, or a descendant without a Toggle.
  // In the last case the object has still been activated.
  GameObject* map = FindUIMap();
  if (!map) return nullptr;
  Transform* t = PelmarExtensions::FindChildByName(map->transform(), name);
  if (!t) return nullptr;
  t->gameObject()->setActive(true);
  return t->gameObject()->component<ui::Toggle>();
}
}  // namespace

// UIButtonSave ---------------------------------------------------------------------------------

void UIButtonSave::SetDefault() {
  open = PelmarExtensions::FindChildByName(transform(), "Open");
  close = PelmarExtensions::FindChildByName(transform(), "Close");
}

void UIButtonSave::Show(bool o) {
  if (Transform* t = open.get()) t->gameObject()->setActive(o);
  if (Transform* t = close.get()) t->gameObject()->setActive(!o);
}

void UIButtonSave::onStart() {
  if (auto* button = gameObject()->component<ui::Button>())
    button->onClick.addListener(this, [this] { ChangeClick(); });
  // A key that was never saved reads as 0, which counts as on: listeners get true and `open` is
  // shown.
  const int a = Prefs::getInt(fieldID, 0);
  EventManager::SaveTrigger(fieldID, a <= 0);
  Show(a <= 0);
}

void UIButtonSave::ChangeClick() {
  // Here a is the state before the click, so the tests are the reverse of those in onStart. With 0
  // stored, 1 is written and both calls get false; with 1 stored, 0 is written and both get true.
  // The new value is stored before the event, so a listener that reads the key finds the new
  // state.
  const int a = Prefs::getInt(fieldID, 0);
  Prefs::setInt(fieldID, a <= 0 ? 1 : 0);
  Show(a > 0);
  EventManager::SaveTrigger(fieldID, a > 0);
}

// UiLookAtCamera -------------------------------------------------------------------------------

void UiLookAtCamera::onStart() {
  // Taken once, so later turns of the parent do not change the rotation that onLateUpdate applies.
  if (Transform* parent = transform()->parent())
    m_RelativeRotation = parent->localRotation();
  else
    m_RelativeRotation = transform()->rotation();
}

void UiLookAtCamera::onLateUpdate() {
  // The flag gates the tilt as well: when it is false, x has no effect.
  if (!m_UseRelativeRotation) return;
  transform()->setRotation(m_RelativeRotation);
  if (engine::Camera* cam = CommonPelmar::Camera()) y = cam->transform()->eulerAngles().y;
  // With x = 30 and a camera heading of 90 the result is (30, 90, 0), replacing the rotation set
  // above. Without a camera, y keeps the last heading read.
  if (x != 0) transform()->setEulerAngles({x, y, 0});
}

// JoystickDisplay ------------------------------------------------------------------------------

void JoystickDisplay::onStart() {
  if (ui::Toggle* t = toggle.get()) t->onValueChanged.addListener(this, [this](bool v) { ChangeOpen(v); });
}

void JoystickDisplay::ChangeOpen(bool value) {
  for (auto& ref : hides)
    if (ui::Image* image = ref.get()) image->color = Color(1, 1, 1, value ? 1.0f : 0.0f);
  if (GameObject* n = note.get()) n->setActive(value);
}

void JoystickDisplay::OnValidate() {
  GameObject* map = FindUIMap();
  if (!map) return;
  toggle = mapToggle("ToggleJoystickAndNote");
  if (Transform* n = PelmarExtensions::FindChildByName(map->transform(), "Note")) note = n->gameObject();
  // Clearing first keeps repeated validation from adding the same images twice. If the joystick or
  // its background is not found, the list stays empty.
  hides.clear();
  if (Transform* stick = PelmarExtensions::FindChildByName(map->transform(), "Dynamic Joystick"))
    if (Transform* back = PelmarExtensions::FindChildByName(stick, "Background"))
      for (ui::Image* image : back->gameObject()->componentsInChildren<ui::Image>(true)) hides.emplace_back(image);
}

// UIMoveDown -----------------------------------------------------------------------------------

void UIMoveDown::onStart() {
  olds.clear();
  // A rectangle is laid out lazily: sync it first, so its world position is the laid-out one
  // and a later move of its transform is kept by the layout.
  for (auto& ref : list) {
    if (ref.get()) ref->syncTransform();
    // An empty reference still gets a placeholder, so olds[i] keeps belonging to list[i].
    // ChangeOpen skips the empty references, so the zero position is not applied to them.
    olds.push_back(ref.get() ? ref->transform()->position() : Vec3(0));
  }
  if (ui::Toggle* t = toggle.get()) t->onValueChanged.addListener(this, [this](bool v) { ChangeOpen(v); });
}

void UIMoveDown::ChangeOpen(bool value) {
  // Lists of different lengths (an authoring slip) move the pairs they share, never past an end.
  const size_t n = std::min({list.size(), value ? positions.size() : olds.size()});
  // With three rectangles and two positions, switching on moves rectangles 0 and 1 and leaves 2
  // alone. Before onStart has run olds is empty, so switching off moves nothing.
  for (size_t i = 0; i < n; ++i)
    if (ui::RectTransform* r = list[i].get()) {
      r->syncTransform();
      r->transform()->setPosition(value ? positions[i] : olds[i]);
    }
}

void UIMoveDown::OnValidate() { toggle = mapToggle("ToggleUIMoveDown"); }

// SafeScreenRectView ---------------------------------------------------------------------------

void SafeScreenRectView::onStart() {
  auto* rect = gameObject()->component<ui::RectTransform>();
  if (!rect) return;
  const Rect safe = Screen::safeArea();
  // The safe area is in screen pixels, the anchored position in canvas units.
  const ui::Canvas* canvas = rect->canvas();
  // A safe-area x of 90 pixels at scale factor 1.5 is 60 canvas units, or -60 when add is false.
  // The lower bound keeps a zero scale from dividing by zero.
  const float perUnit = canvas ? std::max(canvas->scaleFactor(), 1e-6f) : 1.0f;
  const float offset = (XorY ? safe.x : safe.y) / perUnit * (add ? 1.0f : -1.0f);
  Vec2 p = rect->anchoredPosition();
  (XorY ? p.x : p.y) += offset;
  // The shift is relative to the current position, so applying it twice would move the rectangle
  // twice.
  rect->setAnchoredPosition(p);
}

// UIHealth -------------------------------------------------------------------------------------

void UIHealth::SetDefault(float max) {
  if (ui::Slider* s = healthSlider.get()) {
    s->setRange(0, max);
    s->setValue(max);
  }
}

void UIHealth::UpdateHealth(float value) {
  ui::Slider* s = healthSlider.get();
  if (!s) return;
  s->setValue(value);
  // The threshold follows the slider's own maximum, so SetDefault has to set the range first. With
  // a maximum of 200 it is 60: a value of 60 shows `low`, 61 shows `normal`. The colour is chosen
  // anew on each call, so healing above the threshold restores `normal`.
  if (ui::Image* f = fill.get()) f->color = value <= 0.3f * s->maxValue() ? low : normal;
}

void UIHealth::UpdateNumber(const std::string& text) {
  if (ui::Label* n = number.get()) n->setText(text);
}

void UIHealth::ShowNumber(bool show) {
  if (ui::Label* n = number.get()) n->gameObject()->setActive(show);
}

// UIShowName -----------------------------------------------------------------------------------

void UIShowName::onStart() {
  if (ui::Label* label = nameText.get())
    if (Transform* t = target.get()) label->setText(t->gameObject()->name());
}

// UITriggerManager -----------------------------------------------------------------------------

void UITriggerManager::Show(const std::string& uiName, bool show) {
  vscript::bus::triggerCustom(gameObject(), show ? kShowEvent : kHideEvent, {vscript::Value(uiName)});
}

}  // namespace Pelmar
