#pragma once
// A magnifier view: a second camera that draws into its own off-screen image, shown in a UI
// raw image. The component owns the image it makes and releases it when it is destroyed (the
// camera and the raw image let go of it then).
//
// Costs: one 256 x 256 RGBA render target (256 KiB, plus a 16-bit depth buffer on the GPU) and
// one extra camera pass per frame.
#include <memory>

#include "engine/core/component.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"

class MagnifyingGlass : public engine::Component {
 public:
  /// Side of the off-screen image, pixels.
  static constexpr int kSide = 256;

  /// The magnifier camera's orthographic half-height.
  float size = 0;
  /// The off-screen image it draws into (made at start, released with this component).
  std::shared_ptr<engine::RenderTexture> renderTexture;
  /// The magnifier camera.
  engine::Ref<engine::Camera> c;
  /// The UI raw image that shows it.
  engine::Ref<engine::ui::RawImage> image;

 protected:
  void onStart() override;
  void onDestroy() override;
};
