#pragma once
// Registers the game's scenes by build index: 0 boot, 1 exercise room, 2 race, 3 bike garage.
void registerGameScenes();

// The builders, for tests and tools that want one scene on its own.
void buildBootScene();
void buildRoomScene();
void buildGarageScene();
