/*
 * Turns a camera's lens settings and its object's pose into view and projection matrices, and
 * converts points between world, viewport and screen space. World to screen goes through the
 * clip-space matrices, while screen to world rebuilds the point from the field of view or
 * orthographic size, so the two paths must agree on clamps and aspect. The viewport is the middle
 * step in both directions. Enabling a camera adds its raw pointer to the renderer's list and
 * disabling removes it; main() and allCameras() read that list.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/math/elementary.h"
#include "engine/render/renderer.h"
#include "engine/serialize/serialize.h"

namespace engine {

CRANKSET_REGISTER_ENUM(CameraClearFlags, SolidColor, Depth, Nothing);
CRANKSET_STORED_COMPONENT(Camera);

int Camera::pixelWidth() const {
  const int w = targetTexture ? targetTexture->width() : Screen::width();
  // The floor of one pixel keeps aspect() and the division in screenToViewportPoint() away from
  // zero when rect or the target is empty.
  return std::max(1, int(std::lround(w * rect.width)));
}

int Camera::pixelHeight() const {
  const int h = targetTexture ? targetTexture->height() : Screen::height();
  return std::max(1, int(std::lround(h * rect.height)));
}

float Camera::aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

Mat4 Camera::worldToCameraMatrix() const {
  // The view ignores scale: a scaled camera object still sees the world at its true size.
  const Mat4 pose = trs(transform()->position(), transform()->rotation(), vec3::one);
  return glm::inverse(pose);
}

Mat4 Camera::projectionMatrix() const {
  // The planes are forced into order: near 0.3 with far 0.1 gives a far of 0.301, so f - n stays
  // positive.
  const float n = std::max(nearClipPlane, 1e-4f), f = std::max(farClipPlane, n + 1e-3f);
  if (orthographic) {
    const float h = orthographicSize, w = h * aspect();
    return glm::orthoLH_NO(-w, w, -h, h, n, f);
  }
  // glm::perspectiveLH_NO, with the engine's tangent: screen points of world positions reach
  // the layout, so the matrix must be the same bits everywhere.
  const float fov = std::clamp(fieldOfView, 0.1f, 179.9f);
  const float tanHalfFov = math::tan(fov * kDeg2Rad / 2);
  Mat4 m(0.0f);
  m[0][0] = 1 / (aspect() * tanHalfFov);
  m[1][1] = 1 / tanHalfFov;
  // With w equal to the view depth, z = n gives -n / n = -1 and z = f gives f / f = 1.
  m[2][2] = (f + n) / (f - n);
  m[2][3] = 1;
  m[3][2] = -(2 * f * n) / (f - n);
  return m;
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  const Vec4 clip = viewProjectionMatrix() * Vec4(world, 1);
  const float depthAlong = (worldToCameraMatrix() * Vec4(world, 1)).z;
  // A perspective point in the camera's own plane has w = 0, so a tiny value stands in. Points
  // behind keep their negative w and come out mirrored; the sign of the returned z tells them
  // apart.
  const float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, depthAlong};
}

Vec3 Camera::viewportToWorldPoint(Vec3 viewport) const {
  // Build the point in camera space at the requested distance, then move it to world space.
  const float ndcX = viewport.x * 2 - 1, ndcY = viewport.y * 2 - 1, d = viewport.z;
  Vec3 local;
  if (orthographic) {
    local = {ndcX * orthographicSize * aspect(), ndcY * orthographicSize, d};
  } else {
    // Must match the clamp in projectionMatrix(), or round trips drift. At 90 degrees t is 1, so
    // viewport (1, 0.5, 10) with aspect 2 becomes local (20, 0, 10).
    const float t = math::tan(std::clamp(fieldOfView, 0.1f, 179.9f) * kDeg2Rad * 0.5f);
    local = {ndcX * t * aspect() * d, ndcY * t * d, d};
  }
  return transform()->position() + transform()->rotation() * local;
}

Vec3 Camera::screenToViewportPoint(Vec3 screen) const {
  const float x0 = rect.x * (targetTexture ? targetTexture->width() : Screen::width());
  const float y0 = rect.y * (targetTexture ? targetTexture->height() : Screen::height());
  return {(screen.x - x0) / pixelWidth(), (screen.y - y0) / pixelHeight(), screen.z};
}

Vec3 Camera::viewportToScreenPoint(Vec3 viewport) const {
  const float x0 = rect.x * (targetTexture ? targetTexture->width() : Screen::width());
  const float y0 = rect.y * (targetTexture ? targetTexture->height() : Screen::height());
  return {x0 + viewport.x * pixelWidth(), y0 + viewport.y * pixelHeight(), viewport.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const { return viewportToScreenPoint(worldToViewportPoint(world)); }
Vec3 Camera::screenToWorldPoint(Vec3 screen) const { return viewportToWorldPoint(screenToViewportPoint(screen)); }

Ray Camera::viewportPointToRay(Vec3 viewport) const {
  // Two depths one unit apart give the direction for both projections: orthographic rays come out
  // parallel, perspective ones fan out.
  const Vec3 nearPoint = viewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
  const Vec3 farPoint = viewportToWorldPoint({viewport.x, viewport.y, nearClipPlane + 1});
  return {nearPoint, normalized(farPoint - nearPoint)};
}

Ray Camera::screenPointToRay(Vec3 screen) const { return viewportPointToRay(screenToViewportPoint(screen)); }

Camera* Camera::main() {
  if (!Runtime::exists()) return nullptr;
  for (Camera* c : render::Renderer::get().cameras())
    if (c->gameObject()->compareTag(kMainTag)) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  if (!Runtime::exists()) return {};
  return render::Renderer::get().cameras();
}

void Camera::onEnable() { render::Renderer::get().add(this); }
void Camera::onDisable() { render::Renderer::get().remove(this); }

}  // namespace engine
