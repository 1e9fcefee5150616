#pragma once
// The exercise room (build index 1): the stationary bike, the upgrade buttons and the way to
// the race and the garage.
#include "engine/core/core.h"
#include "game/content/shell_kit.h"

/// The room scene's tunable look; the defaults are the shipped room.
struct RoomSceneDef {
  shell_kit::Lighting lighting{};
  /// The camera looks down at the bike from the front right.
  engine::Vec3 cameraAt{1.35f, 2.05f, -7.4f};
  engine::Vec3 cameraLooksAt{0.1f, 0.55f, 0.4f};
  /// The colour behind the room (the back wall's).
  engine::Color background = engine::Color::fromHex(0xFFB37F);
  /// Vertical field of view in degrees.
  float fieldOfView = 40;
};

/// Builds the room scene of `def`.
void buildRoomSceneWith(const RoomSceneDef& def);
/// Builds the shipped room (the registered builder).
void buildRoomScene();
