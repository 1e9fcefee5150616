#pragma once
// Camera: looks along its object's +z (left-handed, +y up) and draws the renderers whose layer
// is in its culling mask, into the screen or a RenderTexture.
//
// Screen points are pixels with the origin at the bottom left of the camera's target; their z
// is the distance in world units in front of the camera (along its forward axis). Viewport
// points are the same in 0..1 of the camera's rect.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/texture.h"
#include "engine/serialize/stored.h"

namespace engine {

enum class CameraClearFlags {
  SolidColor,  // clear colour and depth
  Depth,       // keep the colour of earlier cameras, clear depth
  Nothing,     // draw over whatever is there
};

class Camera : public Component {
 public:
  bool orthographic = false;
  /// Vertical field of view in degrees (perspective), 0.1 .. 179.9.
  float fieldOfView = 60;
  /// Half the vertical size of the view in world units (orthographic).
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  /// Lower depth draws first; later cameras draw over earlier ones.
  float depth = 0;
  /// Bit i set = objects on layer i are drawn.
  uint32_t cullingMask = 0xFFFFFFFFu;
  /// Part of the target drawn into, in 0..1 of its size.
  Rect rect{0, 0, 1, 1};
  /// Draw into this texture instead of the screen (nullptr = the screen).
  std::shared_ptr<RenderTexture> targetTexture;

  /// Size of the target in pixels (the screen's, or the target texture's) times rect.
  int pixelWidth() const;
  int pixelHeight() const;
  float aspect() const;

  Mat4 worldToCameraMatrix() const;
  Mat4 projectionMatrix() const;
  /// projection * view.
  Mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

  /// World point -> (pixel x, pixel y, distance in front of the camera).
  Vec3 worldToScreenPoint(Vec3 world) const;
  /// (pixel x, pixel y, distance in front of the camera) -> world point.
  Vec3 screenToWorldPoint(Vec3 screen) const;
  Vec3 worldToViewportPoint(Vec3 world) const;
  Vec3 viewportToWorldPoint(Vec3 viewport) const;
  Vec3 screenToViewportPoint(Vec3 screen) const;
  Vec3 viewportToScreenPoint(Vec3 viewport) const;
  /// Ray from the near plane through a screen point (z is ignored).
  Ray screenPointToRay(Vec3 screen) const;
  Ray screenPointToRay(Vec2 screen) const { return screenPointToRay(Vec3(screen, 0)); }
  Ray viewportPointToRay(Vec3 viewport) const;

  /// The first enabled camera whose object is active and tagged "main", or nullptr.
  static Camera* main();
  static constexpr const char* kMainTag = "main";
  /// Every enabled camera on an active object, by depth.
  static std::vector<Camera*> allCameras();

 protected:
  // The target texture is not stored (textures are assets, not fields).
  CRANKSET_STORED(orthographic, fieldOfView, orthographicSize, nearClipPlane, farClipPlane, clearFlags, backgroundColor,
                  depth, cullingMask, rect);
  void onEnable() override;
  void onDisable() override;
};

}  // namespace engine
