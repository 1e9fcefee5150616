#pragma once
// The bike garage (build index 3): the bike list, the colour panel and the paint tools.
void buildGarageScene();
/// Provides the "paintings" report key.
void setupGarageScreen();
