#pragma once
// Keeps a 3D view as wide as on a 9:16 phone on narrower screens, so a tall phone sees the whole
// subject (the room's bike and rider, the garage's bike): the vertical field of view opens up as
// the screen narrows. Wider screens keep the base field of view, or, with `widestView` set, see no
// more than that many 9:16 widths across, so a landscape window is not mostly empty sides.
#include "engine/core/core.h"
#include "engine/render/fwd.h"

class CameraWidthFit : public engine::Component {
 public:
  engine::Ref<engine::Camera> camera;
  float baseFov = 40;               // vertical, degrees, at baseAspect and wider
  float baseAspect = 9.0f / 16.0f;  // width / height
  float widestView = 0;             // > 0: the view's width is capped at this many baseAspect widths
  /// The vertical field of view for a screen of this width / height.
  float FovFor(float aspect) const;

 protected:
  void onLateUpdate() override;
};
