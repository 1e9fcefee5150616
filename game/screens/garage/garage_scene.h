#pragma once
// The bike garage (build index 3): the bike list, the colour panel and the paint tools.
#include <array>
#include <cstdint>

#include "engine/core/core.h"
#include "game/content/shell_kit.h"

/// The garage scene's tunable look; the defaults are the shipped garage.
struct GarageSceneDef {
  shell_kit::Lighting lighting{.keyColor = engine::Color::fromHex(0xFFF1E0),
                               .keyIntensity = 0.7f,
                               .keyEuler = {45, 35, 0},
                               .ambientSky = engine::Color(0.52f, 0.52f, 0.58f, 1),
                               .ambientGround = engine::Color(0.30f, 0.28f, 0.30f, 1)};
  /// The camera frames the current bike's centre, which sits left of its holder (the model is
  /// placed at (-0.8, 0, 0) in it), between the presentation and the painting pose.
  engine::Vec3 cameraAt{-0.65f, 1.75f, -8.4f};
  engine::Vec3 cameraLooksAt{-0.65f, 0.3f, -0.35f};
  engine::Color background = engine::Color::fromHex(0x6C7CF0);
  /// Vertical field of view in degrees (at 9:16; narrower screens open it to keep the width).
  float fieldOfView = 40;
  /// The widest view, in 9:16 view widths: wider screens narrow the field of view to it.
  float widestView = 2.2f;
  /// The spray colours as 0xRRGGBB, two rows of five on the colour panel.
  std::array<uint32_t, 10> sprayColors{0xFF3B30, 0xFF9500, 0xFFCC00, 0x4CD964, 0x5AC8FA,
                                       0x007AFF, 0x5856D6, 0xFF2D55, 0xFFFFFF, 0x1C1C1E};
};

/// Builds the garage scene of `def`.
void buildGarageSceneWith(const GarageSceneDef& def);
/// Builds the shipped garage (the registered builder).
void buildGarageScene();
/// Provides the "paintings" report key.
void setupGarageScreen();
