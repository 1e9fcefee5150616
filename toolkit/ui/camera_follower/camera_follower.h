#pragma once
// Camera followers on the virtual-camera rig (engine/render/virtual_camera.h).
//
// CameraFollowerCenter is a pivot on the ground plane (height 0) that glides towards the level's
// centre, the player, or the point halfway between them (a `temporary` target overrides all),
// and the rig follows and looks at it. Two optional toggles switch between following the player
// alone or the centre-player midpoint (saved under "cameraOnlyPlayer": 1 only player, 0 not) and
// between following or standing still. FastSmooth(t) makes it snap quickly for t seconds.
//
// CloseShotCamera lets a toggle switch the rig's lens between the orthographic size found at
// start (on) and a close-up size (off).
//
// Costs: SetCenter is O(1) a frame and allocates nothing; the toggles' handlers write the
// preference store (one key) when the player choice changes.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/render/fwd.h"
#include "engine/ui/fwd.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar {

class CameraFollowerCenter : public Singleton<CameraFollowerCenter> {
 public:
  static constexpr const char* kOnlyPlayerKey = "cameraOnlyPlayer";
  /// The smooth rate of a fast phase.
  static constexpr float kFastSmooth = 60;

  /// How fast the pivot closes in, per second (1 to 60).
  float smooth = 30;
  /// The virtual camera to steer.
  engine::Ref<engine::VirtualCamera> myCamera;

 private:
  bool onlyPlayer = false;

 public:
  /// Following is on.
  bool start = true;
  engine::Ref<engine::Transform> center;
  engine::Ref<engine::Transform> player;
  /// While set, overrides every other target.
  engine::Ref<engine::Transform> temporary;
  /// Following the player alone (may be empty).
  engine::Ref<engine::ui::Toggle> toggle;
  /// Following on or off (may be empty).
  engine::Ref<engine::ui::Toggle> moveToggle;

  bool OnlyPlayer() const { return onlyPlayer; }
  void OnlyPlayer(bool value) { ChangeOnly(value); }
  /// Sets the choice, saves it and shows it on `toggle`.
  void ChangeOnly(bool value);
  /// Listener of `toggle`.
  void ChangeValue(bool value) { ChangeOnly(value); }
  /// Listener of `moveToggle`: following on or off.
  void ChangeMove(bool value);
  /// Follows the player alone for this scene only (not saved).
  void CacheOnlyPlayer() { onlyPlayer = true; }
  /// `smooth` = 60 for `time` seconds (the delayed call "BackToSmooth"), then the value before.
  /// Called again while a fast phase is pending, it keeps the value from before the first call,
  /// so `smooth` cannot stay 60 for good; each call schedules its own "BackToSmooth".
  void FastSmooth(float time);
  void BackToSmooth();
  /// One step of the pivot; runs every frame after all updates.
  void SetCenter();

 protected:
  void onStart() override;
  void onLateUpdate() override { SetCenter(); }

 private:
  float old = 30;
  bool fastPending_ = false;
};

class CloseShotCamera : public engine::Component {
 public:
  engine::Ref<engine::ui::Toggle> toggle;
  engine::Ref<engine::VirtualCamera> vCamera;

 private:
  float normal = 0;

 public:
  /// The close-up orthographic size (0 to 15).
  float close = 5;

  /// Listener of `toggle`: the size found at start when on, `close` when off.
  void ChangeOpen(bool value);
  /// Authoring: `toggle` = the toggle on "ToggleCameraCloser" under "UIMap" (activated),
  /// `vCamera` = the first virtual camera under "System".
  void OnValidate();

 protected:
  void onStart() override;
};

}  // namespace Pelmar
