#pragma once
// A digest of the world's state for determinism checks: two runs that end in the same state
// give the same digest, whatever the addresses, allocation order or thread count of the run.
// Inputs are fed in a fixed order (scene roots in creation order, children in sibling order,
// keys in key order) and numbers by value, never through pointers.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/math.h"

namespace engine {

/// 64-bit FNV-1a over the bytes fed to it.
class StateHash {
 public:
  void add(std::string_view bytes);
  void add(int64_t v);
  /// Floats by bit pattern, with -0 read as 0 so a sign of zero does not move the digest.
  void add(float v);
  void add(double v);
  void add(Vec3 v);
  void add(Quat q);
  uint64_t value() const { return h_; }
  /// The value as 16 lowercase hex digits.
  std::string hex() const;

 private:
  void addByte(uint8_t b) {
    h_ ^= b;
    h_ *= 1099511628211ull;
  }
  uint64_t h_ = 14695981039346656037ull;
};

/// Feeds every live game object of the current runtime: its name, active flag, local pose and
/// what its components add (Component::hashState, in the order they were added), depth first
/// from the roots in creation order.
void hashTransforms(StateHash& hash);
/// hashTransforms, then the global random stream's state (engine/core/random.h).
void hashWorld(StateHash& hash);

}  // namespace engine
