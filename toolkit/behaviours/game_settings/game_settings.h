#pragma once
// Shared data holders: the animator's pre-hashed parameter names (Pelmar::Ani).
#include <cstdint>

#include "engine/core/hash.h"

namespace Pelmar {

/// Animator parameter ids of the names "Idle", "Speed", "MotionSpeed" and "WavingOne", by the
/// engine's name hash (the one the animator uses), fixed when the program is built.
struct Ani {
  static constexpr uint32_t Idle = engine::nameHash("Idle");
  static constexpr uint32_t Speed = engine::nameHash("Speed");
  static constexpr uint32_t MotionSpeed = engine::nameHash("MotionSpeed");
  static constexpr uint32_t WavingOne = engine::nameHash("WavingOne");
};

}  // namespace Pelmar
