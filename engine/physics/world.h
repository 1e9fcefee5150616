#pragma once
// World settings, the layer collision matrix and scene queries.
//
// The simulation runs once per fixed step of the frame (Time::fixedDeltaTime, settable at run
// time): it reads kinematic bodies and moved static colliders from their transforms, advances
// exactly one step, writes dynamic bodies back to their transforms, then calls the contact
// listeners. It reads no clock, so the same inputs always give the same motion. Queries see
// the state after the last step plus any colliders added or moved since.
#include <limits>
#include <optional>
#include <vector>

#include "engine/physics/types.h"

namespace engine::physics {

struct Settings {
  /// Metres per second squared.
  Vec3 gravity{0, -9.81f, 0};
  /// Whether queries with QueryTriggerInteraction::UseGlobal see triggers.
  bool queriesHitTriggers = true;
  /// Whether rays hit mesh triangles from behind. On by default: painting rays must hit a mesh
  /// whatever way its triangles wind. Off: a ray from behind passes through.
  bool queriesHitBackfaces = true;
  /// Constraint solver passes per step, >= 1 (more: stiffer joints and stacks, slower steps).
  /// Each pass costs about a tenth of a rag-doll step; 6 keeps a fast rig's joints together.
  int solverIterations = 6;
  /// Linear (m/s) and angular (rad/s) speeds below which a resting body may fall asleep.
  float sleepLinearThreshold = 0.05f;
  float sleepAngularThreshold = 0.05f;
  /// Contacts closer than this count as touching, metres.
  float contactOffset = 0.01f;
};

Settings settings();
void setSettings(const Settings& s);
Vec3 gravity();
void setGravity(Vec3 g);

/// The 32x32 layer collision matrix (symmetric, all pairs on by default). Layers are wrapped
/// to 0..31. Turning a pair off also ends its contacts and trigger overlaps.
void setLayerCollision(int layerA, int layerB, bool collide);
bool layersCollide(int layerA, int layerB);
/// Layers that `layer` collides with, as a mask.
uint32_t collisionMaskOf(int layer);

/// Nearest hit along the ray within maxDistance metres (direction need not be unit; a zero
/// direction hits nothing). Only colliders whose object layer is in `layerMask` are seen.
std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction,
                                  float maxDistance = std::numeric_limits<float>::infinity(),
                                  uint32_t layerMask = kAllLayers,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                                  uint32_t layerMask = kAllLayers,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
/// Every collider the ray passes, one hit each (its nearest), nearest first.
std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
                                   uint32_t layerMask = kAllLayers,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
/// Sweeps a sphere of `radius` metres; colliders it starts inside are skipped.
std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction,
                                     float maxDistance = std::numeric_limits<float>::infinity(),
                                     uint32_t layerMask = kAllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
/// Colliders touching or inside the sphere, in the order they joined the simulation.
std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
/// Whether any collider touches the sphere.
bool checkSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

/// Brings the simulation up to date with transforms and settings without stepping (queries do
/// this themselves).
void syncTransforms();

/// Counters for tests and reports.
struct WorldStats {
  int bodies = 0;
  int colliders = 0;
  int joints = 0;  // built constraints
  uint64_t steps = 0;
  /// Collider and body poses read from their transforms so far. A sync reads only those whose
  /// transform (or an ancestor's) changed since the last one, unless components or settings
  /// changed, which makes the next sync read them all.
  uint64_t posesRead = 0;
};
WorldStats stats();

}  // namespace engine::physics
