#pragma once
// The exercise room (build index 1): the stationary bike, the upgrade buttons and the way to
// the race and the garage.
void buildRoomScene();
