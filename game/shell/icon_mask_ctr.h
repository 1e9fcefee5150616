#pragma once
// The scene transition mask: an icon-shaped hole in an opaque sheet half a unit in front of the
// main camera. A uniform local scale of 3 shows the whole view (open), 0.001 hides it (closed);
// `fillQuad` covers the view while closed. The post-processing volume, when there is one, is
// off during every transition and back on only once the view has fully opened.
#include "engine/core/core.h"

class IconMaskCtr : public engine::Component {
 public:
  static constexpr float kOpenScale = 3.0f;
  static constexpr float kClosedScale = 0.001f;
  static constexpr float kCloseFromScale = 2.0f;

  engine::Ref<engine::Transform> thisTrans;
  /// Opaque quad covering the whole view while closed.
  engine::Ref<engine::GameObject> fillQuad;
  /// Optional post-processing volume object.
  engine::Ref<engine::GameObject> globalVolume;
  /// The camera to sit in front of; the main camera when empty.
  engine::Ref<engine::Transform> cameraTrans;

  /// Closes the view over `_t` seconds (quintic ease-out); then the fill quad covers it.
  void MaskIn(float _t);
  /// Opens the view over `_t` seconds (quintic ease-in).
  void MaskOut(float _t);

  enum class Phase { Open, Closing, Closed, Opening };
  Phase phase() const { return phase_; }

 protected:
  void onWake() override;
  void onUpdate() override;

 private:
  void setScale(float s);
  Phase phase_ = Phase::Open;
  float duration_ = 0, elapsed_ = 0;
};
