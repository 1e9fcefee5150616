/*
 * Moves, turns or activates scene objects with small independent components. Most work is done in
 * onUpdate and scaled by frame time, while the endless swing is driven by tween callbacks and the
 * child pick happens once at start. FloatingStuff takes its rest height in onStart, so the object
 * must be at rest position by then.
 */
#include "toolkit/behaviours/motion/motion.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/tween/tween.h"

namespace Pelmar {

void RotateSelf::turn() {
  const engine::Vec3 pivot = aroundSelf ? transform()->position() : engine::Vec3(0);
  transform()->rotateAround(pivot, direction, engine::Time::deltaTime() * speed * (clockwise ? 1.0f : -1.0f));
}

void RotateSelf::onUpdate() {
  if (running) {
    turn();
    // The speed may pass maxSpeed by less than one addSpeed for a frame; the next update sets it
    // back to the limit.
    speed = speed < maxSpeed ? speed + addSpeed : maxSpeed;
  } else if (speed > 0) {
    // Slowed first, so the last frame of a stop may turn slightly backwards.
    speed -= addSpeed;
    turn();
  } else {
    speed = 0;
  }
}

void RotateSelf::TimeUpdate(int time) {
  running = slowTime < time;
  // With maxSpeed 20 and slowTime 3 the step is 20 / (4 * 60), about 0.083 degrees per second each
  // frame.
  addSpeed = maxSpeed / (float(slowTime + 1) * 60);
}

void FloatingStuff::Set(float distance, float speed, float rSpeed) {
  upDownDistance = distance;
  upDownSpeed = speed;
  rotationSpeed = rSpeed;
}

void FloatingStuff::onStart() { oldY = transform()->localPosition().y; }

void FloatingStuff::onUpdate() {
  engine::Transform* t = transform();
  const float dt = engine::Time::deltaTime();
  // Capped at 1 so that a long frame lands on the easing target instead of shooting past it.
  const float k = std::clamp(upDownSpeed * dt, 0.0f, 1.0f);
  engine::Vec3 p = t->localPosition();
  bool down = !upDown;
  if (upDown) {
    const float top = oldY + upDownDistance;
    if (p.y < top) {
      // Each leg eases towards a point 0.1 past its end, so it gets there in finite time.
      p.y += (top + 0.1f - p.y) * k;
      t->setLocalPosition(p);
      if (p.y >= top) {
        upDown = false;
        // The downward leg starts in the same frame that reaches the top.
        down = true;
      }
    }
  }
  if (down) {
    p.y += (oldY - 0.1f - p.y) * k;
    t->setLocalPosition(p);
    if (p.y <= oldY) upDown = true;
  }
  t->rotate({0, rotationSpeed * dt, 0});
}

}  // namespace Pelmar

void RoataionYoYo::YoYo(engine::Vec3 to, engine::Vec3 end, float time) {
  // Each finished tween starts the next, and the second calls YoYo again with the same arguments.
  // Ownership by this component ends the chain with it, so the callbacks do not outlive the
  // captured pointer.
  engine::tween::localEuler(transform(), to, time).ownedBy(this).onFinished([this, end, time, to] {
    engine::tween::localEuler(transform(), end, time).ownedBy(this).onFinished([this, to, end, time] {
      YoYo(to, end, time);
    });
  });
}

void WheelAgentRotate::onUpdate() {
  engine::NavMeshAgent* a = agent.get();
  if (!a) return;
  // At speed 360, an agent moving 2 units per second turns the wheel 12 degrees in a frame of 1/60
  // second.
  transform()->rotate(engine::Vec3(-1, 0, 0) * speed * glm::length(a->velocity()) * engine::Time::deltaTime());
}

void RandomActiveChild::onStart() {
  engine::Transform* t = transform();
  if (t->childCount() == 0) {
    engine::log::warning("RandomActiveChild: '{}' has no child to activate", gameObject()->name());
    return;
  }
  t->child(size_t(engine::Random::range(0, int(t->childCount()))))->gameObject()->setActive(true);
}
