#pragma once
// The race scene (build index 2): track, racer templates, the player's racer with the camera,
// the director and the race UI.
#include <array>

#include "engine/core/core.h"
#include "game/content/palette.h"
#include "game/screens/race/race_cam_ctr.h"

/// The race scene's tunable look; the defaults are the shipped race.
struct RaceSceneDef {
  /// The main camera's vertical field of view in degrees.
  float fieldOfView = 55;
  /// Camera poses local to the player's racer (see RaceCamFit). A landscape screen sees the field
  /// from close beside the player; a portrait phone needs the view from higher and further
  /// back, or the riders beside the player fall out of frame.
  RaceCamFit::Pose startLandscape{{3.5f, 1.4f, -3.2f}, {8, 310, 0}};
  RaceCamFit::Pose startPortrait{{5.2f, 2.2f, -5.4f}, {12, 318, 0}};
  RaceCamFit::Pose raceLandscape{{-3.2f, 2.2f, -2.6f}, {18, 50, 0}, 55};
  RaceCamFit::Pose racePortrait{{-7.0f, 5.0f, -3.5f}, {28, 62, 0}, 55};
  /// The results look back at the posed rider from ahead, with the rider in the lower part of
  /// the frame below the results card.
  RaceCamFit::Pose resultsPortrait{{4.4f, 1.3f, 2.6f}, {-9, 240, 0}, 55};
  RaceCamFit::Pose resultsLandscape{{4.2f, 1.2f, 2.2f}, {-4, 250, 0}, 50};
  /// A burst of confetti: `count` pieces in each of `waves` bursts, 0.45 s apart.
  struct Confetti {
    engine::Color color;
    int count = 80;
    int waves = 1;
  };
  /// The results effect by place, 1st to 4th: a win gets three waves of gold confetti that
  /// tumble down across the view, second and third a single burst, a fourth place a small puff.
  std::array<Confetti, 4> placeEffects{
      {{palette::finishBanner, 70, 3}, {palette::metal, 90, 1}, {palette::treeTrunk, 70, 1}, {palette::speed, 30, 1}}};
  /// The win's confetti in the other three colours, three waves of 70 each.
  std::array<engine::Color, 3> winPieces{palette::barrierRed, palette::speed, palette::stamina};
};

/// Builds the race scene of `def`.
void buildRaceSceneWith(const RaceSceneDef& def);
/// Builds the shipped race scene (the registered builder).
void buildRaceScene();
/// Provides the "races" and "racers" report keys ("races" is [] until a race ends).
void setupRaceScreen();
