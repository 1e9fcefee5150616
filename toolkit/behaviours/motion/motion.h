#pragma once
// Small motion components to drop onto scene objects: a spin that ramps up and down
// (Pelmar::RotateSelf), a rotation that swings between two angles for ever (RoataionYoYo), a
// bobbing and spinning prop (Pelmar::FloatingStuff), a wheel turned by a navigation agent's
// speed (WheelAgentRotate) and a random pick among an object's children (RandomActiveChild).
//
// Costs: each is a few arithmetic operations and one transform write per frame; RoataionYoYo
// keeps one rotation tween alive (no allocation once the tween pool has grown); RandomActiveChild
// acts once, at its first frame.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/nav/nav.h"

namespace Pelmar {

/// Spins its object about `direction` (world axis) through a pivot, speeding up by `addSpeed`
/// a frame to `maxSpeed` while `running`, and slowing down the same way to a stop after.
class RotateSelf : public engine::Component {
 public:
  /// Top speed, degrees per second.
  float maxSpeed = 20;
  /// Speed change per frame.
  float addSpeed = 0.1f;
  /// Rotation axis, world space.
  engine::Vec3 direction{0, 1, 0};
  /// Seconds of the speed ramp (TimeUpdate).
  int slowTime = 3;
  /// Spinning up (true) or down (false).
  bool running = false;
  /// Sign of the rotation.
  bool clockwise = true;
  /// Pivot on the object itself (true) or on the world origin (false).
  bool aroundSelf = false;

  /// The current speed, degrees per second.
  float Speed() const { return speed; }
  /// Sets the current speed at once (degrees per second; the ramp goes on from there).
  void SetSpeed(float degreesPerSecond) { speed = degreesPerSecond; }
  /// Starts the spin once `time` passes `slowTime`, with a ramp of `slowTime` + 1 seconds at 60
  /// frames a second (sets running and addSpeed).
  void TimeUpdate(int time);

 protected:
  void onUpdate() override;

 private:
  friend struct RotateSelfAccess;
  void turn();

  float speed = 0;
};

/// Bobs its object up and down above its rest height and spins it about its own up axis.
class FloatingStuff : public engine::Component {
 public:
  /// Height of the bob.
  float upDownDistance = 0;
  /// Easing rate of the bob, per second.
  float upDownSpeed = 0;
  /// Spin, degrees per second, about the object's own up axis.
  float rotationSpeed = 0;
  /// Moving up (true) or down.
  bool upDown = true;
  /// The rest height: local y at start.
  float oldY = 0;

  void Set(float distance, float speed, float rSpeed);

 protected:
  void onStart() override;
  void onUpdate() override;
};

}  // namespace Pelmar

/// Swings its local rotation between two sets of Euler angles for ever.
class RoataionYoYo : public engine::Component {
 public:
  /// Tweens the local rotation to `to` over `time` seconds (default ease), then to `end`, then
  /// starts again. The swing never stops by itself; it ends silently with the object or this
  /// component.
  void YoYo(engine::Vec3 to, engine::Vec3 end, float time);
};

/// Turns a wheel in its own space by `speed` degrees per unit of the agent's speed and second.
class WheelAgentRotate : public engine::Component {
 public:
  float speed = 360;
  /// The navigation agent whose velocity drives the wheel.
  engine::Ref<engine::NavMeshAgent> agent;

 protected:
  void onUpdate() override;
};

/// Activates one of its object's children, picked uniformly, at its first frame; the other
/// children keep their state. An object without children is left alone with a warning.
class RandomActiveChild : public engine::Component {
 protected:
  void onStart() override;
};
