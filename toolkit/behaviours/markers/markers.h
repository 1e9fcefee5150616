#pragma once
// Authoring markers: spheres that show where a pose target sits (TargetPose) and where a mesh's
// vertices are (Pelmar::SplitMeshToPoint), and the plain target data of a body pose
// (Pelmar::BodyPose, Pelmar::BodySide). There is no scene editor, so the spheres are drawn
// through the engine's debug lines while the developer overlay's "markers" switch is on
// (engine::Debug::markersShown()), and never in a normal frame.
//
// Costs: nothing while the switch is off (one flag read a frame). On, a wire sphere is 36 debug
// lines and a solid one 108; SplitMeshToPoint draws a solid sphere for every vertex.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/mesh.h"
#include "toolkit/foundation/singleton/singleton.h"

namespace Pelmar::Markers {
/// Draws a sphere through this frame's debug lines: three great circles (wire), or those and
/// six rings of latitude more (solid).
void DrawSphere(engine::Vec3 center, float radius, engine::Color color, bool solid);
}  // namespace Pelmar::Markers

class TargetPose : public engine::Component {
 public:
  float radius = 0.15f;
  engine::Vec3 offset{0, 0, 0};
  engine::Color c{1, 0, 0, 1};
  /// Solid (true) or wire sphere.
  bool sphere = false;

 protected:
  void onLateUpdate() override;
};

namespace Pelmar {

/// Marks every vertex of a mesh with a solid sphere of radius 0.1 at vertex + the object's world
/// position (rotation and scale are not applied).
class SplitMeshToPoint : public ComponentHasDefault {
 public:
  engine::Ref<engine::MeshFilter> renderer;

  /// Stores the object's mesh filter in `renderer`.
  void SetDefault() override;

 protected:
  void onLateUpdate() override;
};

/// A left and a right target.
struct BodySide {
  engine::Ref<engine::Transform> left, right;
};

/// The targets of a body pose: head, hands and feet. Plain data for the tools that pose bodies.
class BodyPose : public engine::Component {
 public:
  engine::Ref<engine::Transform> headTarget;
  BodySide handsTarget, footsTarget;

  /// Makes the target objects (the authoring tool's command; nothing to do at run time).
  void CreateTargets() {}

 protected:
  /// The authoring tool's check after an edit (nothing to check at run time).
  void OnValidate() {}
  void onStart() override {}
  void onUpdate() override {}
};

}  // namespace Pelmar
