#pragma once
// The boot screen (build index 0): the game controller with its top bar and the SDK object,
// which live for the whole run, and the registration of every screen.
#include "engine/core/fwd.h"

/// Installs the game's sounds, layer names and report keys, then registers every screen by
/// build index: 0 boot, 1 exercise room, 2 race, 3 bike garage.
void registerGameScenes();

/// The boot screen's builder.
void buildBootScene();

/// Runs each screen's setup and registers its builder; generated from the screens' CMake
/// declarations (game/screens/boot/CMakeLists.txt).
void registerScreens(engine::Runtime& runtime);
