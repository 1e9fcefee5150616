/*
 * Forwards each read and write to the clock of the current runtime and keeps no state of its own.
 * deltaTime() and time() switch to the fixed-step values while the clock is in a physics step, so
 * the same code can run in a frame or in a step.
 */
#include "engine/core/time.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace engine::Time {

static Clock& clock() { return Runtime::current().clock(); }

float deltaTime() {
  Clock& c = clock();
  return c.inPhysicsStep ? c.fixedDeltaTime : c.deltaTime;
}
float unscaledDeltaTime() { return clock().unscaledDeltaTime; }
double time() {
  Clock& c = clock();
  return c.inPhysicsStep ? c.fixedTime : c.time;
}
double unscaledTime() { return clock().unscaledTime; }
// Reads the same clock field as unscaledTime(), so it does not advance between clock updates.
double realtimeSinceStartup() { return clock().unscaledTime; }
float timeScale() { return clock().timeScale; }
void setTimeScale(float scale) { clock().timeScale = std::max(0.0f, scale); }
float fixedDeltaTime() { return clock().fixedDeltaTime; }
// The lower bound keeps the step above zero.
void setFixedDeltaTime(float seconds) { clock().fixedDeltaTime = std::max(0.0001f, seconds); }
int targetFrameRate() { return clock().targetFrameRate; }
void setTargetFrameRate(int fps) { clock().targetFrameRate = fps; }
uint64_t frameCount() { return clock().frameCount; }
bool inPhysicsStep() { return clock().inPhysicsStep; }

}  // namespace engine::Time
