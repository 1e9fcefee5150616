#pragma once
// A 32-bit hash of every racer's state (position, speed, stamina, place), for checking that
// the same seed and input give the same race frame by frame.
#include <cstdint>

class RaceMainCtr;

/// Hash of the racers of `director` in lane order; 0 for no director.
uint32_t raceStateHash(const RaceMainCtr* director);
