#pragma once
// Game time, read anywhere on the main thread. Scaled time drives the steps, delayed calls,
// routines, tweens and physics; unscaled time is real time (fixed per frame when headless).
#include <cstdint>

namespace engine::Time {

/// Scaled seconds this frame took; inside onPhysicsStep, the fixed step.
float deltaTime();
/// Real seconds this frame took.
float unscaledDeltaTime();
/// Scaled seconds since start (inside a physics step: the time of that step).
double time();
/// Real seconds since start.
double unscaledTime();
double realtimeSinceStartup();
float timeScale();
/// Scales game time: 1 normal, 0.2 slow motion, 0 paused. Negative values read as 0.
void setTimeScale(float scale);
float fixedDeltaTime();
/// Sets the physics step in seconds (at least 0.0001).
void setFixedDeltaTime(float seconds);
int targetFrameRate();
void setTargetFrameRate(int fps);
uint64_t frameCount();
bool inPhysicsStep();

}  // namespace engine::Time
