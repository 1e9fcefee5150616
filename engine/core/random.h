#pragma once
// The global random generator: one seedable stream for the whole game, so a run with the same
// seed and input repeats exactly. Deterministic on every platform (own algorithm, no std
// distributions).
#include <cstdint>
#include <string>

#include "engine/core/fwd.h"
#include "engine/math/math.h"

namespace engine {

/// A small, fast generator (xoshiro128**), usable on its own where a separate stream is wanted.
class RandomStream {
 public:
  explicit RandomStream(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed);
  uint32_t next();
  /// Integer in [min, max); min when max <= min.
  int range(int min, int max);
  /// Float in [min, max], both ends included.
  float range(float min, float max);
  /// Float in [0, 1], both ends included.
  float value();
  Vec3 insideUnitSphere();
  Vec2 insideUnitCircle();
  Vec3 onUnitSphere();
  /// Feeds the generator's state to a state hash: two streams that will draw alike hash alike.
  void hashInto(StateHash& hash) const;

 private:
  uint32_t s_[4];
};

namespace Random {
void setSeed(uint64_t seed);
uint64_t seed();
/// Integer in [min, max); returns min when min >= max.
int range(int min, int max);
/// Float in [min, max] inclusive.
float range(float min, float max);
/// Float in [0, 1] inclusive.
float value();
Vec3 insideUnitSphere();
Vec2 insideUnitCircle();
Vec3 onUnitSphere();
RandomStream& stream();
}  // namespace Random

/// A new random GUID as 36 lower-case characters ("8-4-4-4-12" hex digits); drawn from the
/// operating system, so it does not disturb the seeded game stream.
std::string newGuid();

}  // namespace engine
