#include "toolkit/behaviours/magnifier/magnifier.h"

void MagnifyingGlass::onStart() {
  engine::Camera* cam = c.get();
  if (cam) {
    cam->orthographic = true;
    cam->orthographicSize = size;
  }
  renderTexture = std::make_shared<engine::RenderTexture>(kSide, kSide);
  renderTexture->name = "MagnifyingGlass";
  if (cam) cam->targetTexture = renderTexture;
  if (engine::ui::RawImage* raw = image.get()) raw->texture = renderTexture;
}

void MagnifyingGlass::onDestroy() {
  // The image is this component's: take it back from the camera and the raw image (if they are
  // still showing it) so it is freed now, not when they go.
  if (!renderTexture) return;
  if (engine::Camera* cam = c.get(); cam && cam->targetTexture == renderTexture) cam->targetTexture.reset();
  if (engine::ui::RawImage* raw = image.get(); raw && raw->texture == renderTexture) raw->texture.reset();
  renderTexture.reset();
}
