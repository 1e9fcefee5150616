#pragma once
// Small components a game drops onto its UI objects: a saved on/off button, a label that keeps
// facing the camera, two toggle-driven display switches (joystick graphics, UI moved down), a
// safe-area offset, a health bar, a name label, and a door to the visual-scripting graph for
// showing and hiding UI by name.
//
// The authoring lookups (OnValidate, SetDefault) find their toggle under the scene object named
// "UIMap", or if there is none "UIMapNew", depth first by name; they do nothing without either.
//
// Costs: UiLookAtCamera is O(1) a frame; the rest act at start or when called (UIHealth's
// UpdateHealth is O(1); UIMoveDown's switch is O(rectangles)). Nothing allocates per frame.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/ui/fwd.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar {

/// "UIMap", or "UIMapNew" when there is none; null without either.
engine::GameObject* FindUIMap();

/// A saved on/off button: the integer under `fieldID` in the preference store is 0 or absent for
/// on (`open` shown) and 1 for off (`close` shown). At start and on every click it raises
/// EventManager::SaveTrigger(fieldID, whether it is now on).
class UIButtonSave : public ComponentHasDefault {
 public:
  engine::Ref<engine::Transform> open;
  engine::Ref<engine::Transform> close;
  /// The preference key.
  std::string fieldID;

  /// Authoring: `open` = the first descendant named "Open", `close` = the first named "Close".
  void SetDefault() override;
  /// `open`'s object active when `o`, `close`'s when not.
  void Show(bool o);
  /// The button's click handler: flips the saved state.
  void ChangeClick();

 protected:
  void onStart() override;
};

/// Keeps a label facing the camera's heading: each frame after all updates its world rotation
/// becomes the parent's local rotation found at start, or with a tilt `x` (degrees), the Euler
/// angles (x, camera heading, 0). Without a parent it keeps its own world rotation from start.
class UiLookAtCamera : public engine::Component {
 public:
  bool m_UseRelativeRotation = true;

 private:
  engine::Quat m_RelativeRotation{1, 0, 0, 0};

 public:
  /// Tilt in degrees; 0 = no tilt.
  float x = 0;

 protected:
  void onStart() override;
  void onLateUpdate() override;

 private:
  float y = 0;
};

/// Shows or hides the joystick's graphics (it keeps working) and a note, by a toggle.
class JoystickDisplay : public engine::Component {
 public:
  engine::Ref<engine::ui::Toggle> toggle;
  std::vector<engine::Ref<engine::ui::Image>> hides;
  engine::Ref<engine::GameObject> note;

  /// Every image in `hides` white with alpha 1 (true) or 0 (false); `note` active = value.
  void ChangeOpen(bool value);
  /// Authoring: the toggle on "ToggleJoystickAndNote" (activated), "Note", and the images
  /// under "Background" of "Dynamic Joystick".
  void OnValidate();

 protected:
  void onStart() override;
};

/// Moves rectangles to other world positions while a toggle is on, back when it is off.
class UIMoveDown : public engine::Component {
 public:
  engine::Ref<engine::ui::Toggle> toggle;
  std::vector<engine::Ref<engine::ui::RectTransform>> list;
  /// The moved-down world positions, in the order of `list`.
  std::vector<engine::Vec3> positions;

  /// True puts rectangle i at positions[i], false back at its start position. Only the pairs
  /// both lists have are moved.
  void ChangeOpen(bool value);
  /// Authoring: the toggle on "ToggleUIMoveDown" (activated).
  void OnValidate();

 protected:
  void onStart() override;

 private:
  std::vector<engine::Vec3> olds;
};

/// Shifts its rectangle by the screen's safe-area offset at start: x (XorY) or y, added or
/// subtracted. The offset is in screen pixels and is turned into canvas units.
class SafeScreenRectView : public engine::Component {
 public:
  bool XorY = true;
  bool add = true;

 protected:
  void onStart() override;
};

/// A health bar with an optional number: the fill turns `low` at or below 30% of the maximum.
class UIHealth : public engine::Component {
 public:
  engine::Ref<engine::ui::Slider> healthSlider;
  engine::Ref<engine::ui::Image> fill;
  engine::Ref<engine::ui::Label> number;
  engine::Color normal{0.3f, 0.85f, 0.35f, 1};
  engine::Color low{0.92f, 0.25f, 0.2f, 1};

  /// Bar range 0..max, value max.
  void SetDefault(float max);
  void UpdateHealth(float value);
  void UpdateNumber(const std::string& text);
  void ShowNumber(bool show = true);
};

/// Shows the name of `target`'s object at start.
class UIShowName : public engine::Component {
 public:
  engine::Ref<engine::ui::Label> nameText;
  engine::Ref<engine::Transform> target;

 protected:
  void onStart() override;
};

/// The door to the visual-scripting graph for UI by name: Show triggers the custom event
/// "ShowUI" (or "HideUI" with `show` false) on its own object with the one argument `uiName`.
/// What the graph does with the name is up to the graph.
class UITriggerManager : public Singleton<UITriggerManager> {
 public:
  static constexpr const char* kShowEvent = "ShowUI";
  static constexpr const char* kHideEvent = "HideUI";
  void Show(const std::string& uiName, bool show = true);
  void Hide(const std::string& uiName) { Show(uiName, false); }
};

}  // namespace Pelmar
