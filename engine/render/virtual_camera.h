#pragma once
// The virtual-camera rig: VirtualCamera components say where a camera should be (a follow
// target kept at an offset, a look-at target aimed at, damping, a lens), and each frame, after
// every late step and before drawing, the main camera takes the pose and lens of the active
// one: the enabled rig of highest priority (on a tie, the one enabled last).
//
// Each step moves the rig's own transform: towards follow's position + followOffset (without a
// follow target the transform stays where code puts it), then turns it to face lookAt (without
// one the rotation stays). Damping is the time in seconds to close about 63% of the gap
// (exponential, so the same at any frame rate); 0 moves at once. A rig that becomes active cuts
// to its place without damping. The lens's orthographic size applies to an orthographic main
// camera, its field of view to a perspective one; the camera keeps its own projection mode.
//
// Costs: O(rigs) a frame to pick the active rig, O(1) to move it; nothing is allocated.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fwd.h"
#include "engine/core/object.h"
#include "engine/core/runtime.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"

namespace engine {

struct LensSettings {
  /// Half the view's height in world units (orthographic cameras); kept at 0.001 or more.
  float orthographicSize = 5;
  /// Vertical field of view in degrees (perspective cameras), 0.1 .. 179.9.
  float fieldOfView = 60;
};

class VirtualCamera : public Component {
 public:
  int priority = 10;
  Ref<Transform> follow;
  Ref<Transform> lookAt;
  /// World offset from the follow target.
  Vec3 followOffset{0, 10, -10};
  /// Seconds to close about 63% of the way to the goal; 0 = at once.
  float positionDamping = 0;
  float rotationDamping = 0;
  LensSettings lens;

  /// Moves the rig by one step of `deltaTime` seconds (the rig service calls it every frame).
  void step(float deltaTime, bool cut);

  /// The rig the main camera follows now, or nullptr.
  static VirtualCamera* active();

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  friend class VirtualCameraService;
  uint64_t enabledOrder_ = 0;
};

/// Moves the active rig and puts the main camera on it, after the late steps (a Render-phase
/// hook that runs before the renderer).
class VirtualCameraService : public Service {
 public:
  ServiceOrder order() const override { return {ServicePhase::Render, -10}; }
  void onRender() override;

  void add(VirtualCamera* rig);
  void remove(VirtualCamera* rig);
  VirtualCamera* active() const;

 private:
  std::vector<Ref<VirtualCamera>> rigs_;
  Ref<VirtualCamera> live_;  // the rig that drove the camera last frame
  uint64_t enabledCount_ = 0;
};

}  // namespace engine
