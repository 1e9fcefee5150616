#pragma once
// Level tutorial guides: an arrow that stays by a follower (the camera pivot unless set) and
// points at a target while it is far away; a ground line from the player to a point that glides
// after the target; and a finish zone that raises EventManager::GameWinOrFail(true) when an
// object on its layers enters. The arrow and the line wake with EventManager::GameType (the
// arrow only for true, the line for any value).
//
// The guides stop listening when they are destroyed, so a raise after a scene change never
// reaches a component that is gone.
//
// Costs: the arrow's step is O(1) a frame (a distance, a turn and a glide through the job
// helpers); the line's is O(1) plus two points for the line renderer; nothing allocates.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/physics/types.h"
#include "engine/render/fwd.h"
#include "engine/render/material.h"

namespace Pelmar {

class LevelTutorialArrow : public engine::Component {
 public:
  /// Within this distance (0 to 5) the arrow hides.
  float closeDistance = 1;
  engine::Ref<engine::Transform> follower;
  engine::Ref<engine::Transform> target;
  engine::Ref<engine::GameObject> arrow;
  /// Turn smoothly (true) or at once (false).
  bool rotationAnimated = false;
  /// Turning rate (0 to 100).
  float rotationSmooth = 10;
  /// Following rate (0 to 100).
  float speedSmooth = 50;

  /// Listener of EventManager::GameType.
  void GameType(bool on);
  bool started() const { return gameStart; }

 protected:
  void onStart() override;
  void onLateUpdate() override;
  void onDestroy() override;

 private:
  bool gameStart = false;
  bool listening_ = false;
};

class LevelTutorialLine : public engine::Component {
 public:
  /// The most recently woken line.
  static inline engine::Ref<LevelTutorialLine> Current;
  /// The shader property id of "_Distance".
  static constexpr uint32_t Distance = engine::Material::propertyId("_Distance");

  engine::Ref<engine::LineRenderer> line;
  /// The line's height above the ground (0 to 1).
  float y = 0.1f;
  engine::Ref<engine::Transform> player;
  engine::Ref<engine::Transform> target;

  /// Listener of EventManager::GameType: enables the line when player and target are set.
  void GameType(bool on);
  /// `target` = t; the line shows exactly when both player and target are set.
  void ChangeTarget(engine::Transform* t);
  /// The line's two points at height y, and "_Distance" = 5 x their distance on its material.
  void UpdateLine();
  engine::Transform* TargetPoint() const { return targetPoint.get(); }

 protected:
  void onWake() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

 private:
  engine::Ref<engine::Transform> targetPoint;
  bool listening_ = false;
};

class FinalPart : public engine::Component, public engine::physics::TriggerListener {
 public:
  /// The layers that count as arriving.
  uint32_t layer = 0xFFFFFFFFu;

  void onTriggerEnter(engine::physics::Collider* other) override;
};

}  // namespace Pelmar
