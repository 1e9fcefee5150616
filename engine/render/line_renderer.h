#pragma once
// Lines: the LineRenderer component (a polyline drawn as a camera-facing ribbon) and
// one-frame debug lines. A ribbon's texture u runs along the line in world units (a repeating
// texture draws dashes), v across it.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/serialize/stored.h"

namespace engine {

class LineRenderer : public Component {
 public:
  /// Points in world space (or in the object's space when useWorldSpace is false).
  std::vector<Vec3> positions;
  bool useWorldSpace = true;
  float startWidth = 0.1f, endWidth = 0.1f;  // world units
  Color startColor = Color::white(), endColor = Color::white();

  void setPositions(std::vector<Vec3> points) { positions = std::move(points); }
  void setPosition(int index, Vec3 p);
  int positionCount() const { return int(positions.size()); }
  void setWidth(float width) { startWidth = endWidth = width; }
  void setColor(Color c) { startColor = endColor = c; }

  /// The shared material (nullptr: an unlit vertex-coloured one).
  std::shared_ptr<Material> sharedMaterial;
  /// This line's own material, copied from the shared one on first request.
  const std::shared_ptr<Material>& material();

  /// The ribbon for a camera at `cameraPosition` (the renderer calls this).
  const Mesh& buildRibbon(Vec3 cameraPosition);

  LineRenderer() = default;
  LineRenderer(const LineRenderer& other);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  bool ownsMaterial_ = false;
  Mesh ribbon_;
  struct RibbonLists {
    std::vector<Vec3> world;
    std::vector<float> along;
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
  };
  RibbonLists ribbonScratch_;
  CRANKSET_STORED(positions, useWorldSpace, startWidth, endWidth, startColor, endColor, sharedMaterial);
};

namespace Debug {
/// A line drawn for `duration` seconds (0 = this frame only), over or within the scene.
void drawLine(Vec3 start, Vec3 end, Color color = Color::white(), float duration = 0, bool depthTest = true);
void drawRay(Vec3 start, Vec3 direction, Color color = Color::white(), float duration = 0, bool depthTest = true);
/// The developer overlay's "markers" switch (off by default): authoring markers (target spheres,
/// mesh points) are drawn through debug lines only while it is on, never in a normal frame.
void setMarkersShown(bool shown);
bool markersShown();
}  // namespace Debug

}  // namespace engine
