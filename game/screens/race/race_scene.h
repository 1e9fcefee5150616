#pragma once
// The race scene (build index 2): track, racer templates, the player's racer with the camera,
// the director and the race UI.
void buildRaceScene();
/// Provides the "races" and "racers" report keys ("races" is [] until a race ends).
void setupRaceScreen();
