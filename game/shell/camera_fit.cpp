/*
 * Each late update recomputes the camera's vertical field of view from its current aspect, so
 * resizing needs no extra call.
 */
#include "game/shell/camera_fit.h"

#include "engine/math/elementary.h"
#include "engine/render/camera.h"

float CameraWidthFit::FovFor(float aspect) const {
  // The negated test also catches a NaN aspect, not just zero or negative.
  if (!(aspect > 0)) return baseFov;
  const float halfHeight = engine::math::tan(glm::radians(baseFov) * 0.5f);  // at unit distance
  const float halfWidth = halfHeight * baseAspect;
  // With the defaults, an aspect of 0.45 opens 40 degrees to about 48.9.
  if (aspect < baseAspect) return glm::degrees(2 * engine::math::atan(halfWidth / aspect));
  if (widestView > 0 && halfHeight * aspect > halfWidth * widestView)
    return glm::degrees(2 * engine::math::atan(halfWidth * widestView / aspect));
  return baseFov;
}

void CameraWidthFit::onLateUpdate() {
  if (engine::Camera* cam = camera.get()) cam->fieldOfView = FovFor(cam->aspect());
}
