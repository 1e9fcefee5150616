#pragma once
// A sector-shaped radar (a field of view that catches persons): it draws its sector on the
// floor, notices targets in front of it, tells them every frame they are seen (or only
// candidates), and once targets have been seen for `catchTime` seconds in a row hands the one
// that completed the time to its listener.
//
//   auto* radar = turret->add<SectorRadar>();   // a child of the turret: the turret is ignored
//   radar->layerMask = layers::mask({"Person"});
//   radar->mat = sectorMaterial;
//
// Candidates are the colliders on `layerMask` (every layer unless told) within the search
// sphere, except `passTargets` (the radar's parent is added at start). One counter,
// `catchingTime`, serves every target: two targets seen in the same frames add both their frame
// times, and any candidate outside the sector starts it again from 0, so in a scene with other
// colliders near the radar (a floor, walls) keep `layerMask` to the targets' layers. A target is
// seen when the ray from the radar's knee height (0.35) towards it first meets the target's own
// collider or meets nothing at all (nothing stands in between); a wall it meets first hides the
// target without touching the counter.
//
// Costs per frame: one sphere overlap query (it allocates its result list), then per candidate a
// scan of `passTargets` and a few multiplications; a candidate inside the sector costs one
// raycast more. The sector mesh is built once, at start (`segments` + 2 vertices).
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/physics/types.h"
#include "engine/render/material.h"

/// A component of a person the radar can see.
class ISectorRadarTarget {
 public:
  virtual ~ISectorRadarTarget() = default;
  /// Every frame the person is seen inside the sector.
  virtual void OnRadarScan() = 0;
  /// Every frame the person is a candidate but outside the sector.
  virtual void OutRadarScan() = 0;
};

/// A component that takes the radar's catches.
class ISectorRadarListener {
 public:
  virtual ~ISectorRadarListener() = default;
  /// True: the catch counts (with autoPass, the person is ignored from then on).
  virtual bool CatchPerson(engine::Transform* person) = 0;
};

class SectorRadar : public engine::Component {
 public:
  /// Physics layers of possible targets (default: every layer).
  uint32_t layerMask = engine::physics::kAllLayers;
  /// Seconds a target must stay seen before it is caught.
  float catchTime = 0.35f;
  /// Opening angle of the sector, degrees.
  float angle = 70;
  /// Reach of the sector.
  float radius = 2;
  /// Slices of the drawn sector.
  int segments = 100;
  /// Extra radius of the candidate search.
  float toleranceScope = 0.2f;
  /// How far ahead of the radar the candidate search is centred.
  float maxDistance = 0;
  /// Material of the drawn sector.
  std::shared_ptr<engine::Material> mat;
  /// A caught target is ignored from then on.
  bool autoPass = true;
  /// The transform whose listener receives catches (empty: the radar's parent).
  engine::Ref<engine::Transform> trigger;
  /// Not used.
  bool gpu = false;
  /// Transforms the radar ignores.
  std::vector<engine::Ref<engine::Transform>> passTargets;
  /// Seconds seen so far (one counter for all targets).
  float catchingTime = 0;

  /// Builds the sector mesh of `_angle` degrees and `_radius` from `t` under a new child
  /// "AttackArea" of the radar, named "Sector-a<angle>-r<radius>" after the radar's own fields.
  void DrawAttackArea(engine::Transform* t, float _angle, float _radius);

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void Check(engine::Transform* target);
  void Catch(engine::Transform* target);
  bool passed(const engine::Transform* target) const;
};
