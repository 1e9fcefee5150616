/*
 * Produces repeatable random numbers from a seeded 128-bit state, and GUIDs from the system's
 * random device. Ranges, fractions and points in or on a sphere are all built on next(), so the
 * same seed and the same order of calls give the same results. The Random functions share one
 * global stream, so a draw anywhere shifts what later callers get.
 */
#include "engine/core/random.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/core/state_hash.h"

namespace engine {

static uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void RandomStream::hashInto(StateHash& hash) const {
  for (uint32_t word : s_) hash.add(int64_t(word));
}

void RandomStream::setSeed(uint64_t seed) {
  uint64_t x = seed;
  uint64_t a = splitmix64(x), b = splitmix64(x);
  s_[0] = uint32_t(a);
  s_[1] = uint32_t(a >> 32);
  s_[2] = uint32_t(b);
  s_[3] = uint32_t(b >> 32);
  // An all-zero state would stay zero through each step of next() and yield only zeros.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

static inline uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// One step of xoshiro128**: the result comes from the old state, and the order of the xors matters
// because later ones use words already changed.
uint32_t RandomStream::next() {
  const uint32_t result = rotl(s_[1] * 5, 7) * 9;
  const uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 11);
  return result;
}

int RandomStream::range(int min, int max) {
  if (max <= min) return min;
  // Widened to 64 bits because max - min can overflow an int. For range(0, 6), 2^32 % 6 is 4, so
  // limit is 4294967292 and the top four draws are retried; max itself never comes out.
  uint64_t span = uint64_t(int64_t(max) - int64_t(min));
  // Rejection sampling keeps every value equally likely.
  uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
  uint64_t r;
  do r = next();
  while (r >= limit);
  return int(int64_t(min) + int64_t(r % span));
}

float RandomStream::value() {
  // 24 random bits over 2^24 - 1, so both 0 and 1 can come out.
  return float(next() >> 8) / float((1u << 24) - 1);
}

float RandomStream::range(float min, float max) { return min + (max - min) * value(); }

Vec3 RandomStream::insideUnitSphere() {
  for (;;) {
    Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec2 RandomStream::insideUnitCircle() {
  for (;;) {
    Vec2 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 RandomStream::onUnitSphere() {
  for (;;) {
    Vec3 p = insideUnitSphere();
    float len = glm::length(p);
    // Points very close to the centre are redrawn, since dividing by a tiny length would be
    // imprecise or, at zero, undefined.
    if (len > 1e-3f) return p / len;
  }
}

namespace Random {
namespace {
// Kept apart because the stream's state changes with each draw; it starts at 1 to match the
// stream's initial seed.
uint64_t g_seed = 1;
RandomStream& global() {
  static RandomStream s(1);
  return s;
}
}  // namespace
void setSeed(uint64_t seed) {
  g_seed = seed;
  global().setSeed(seed);
}
uint64_t seed() { return g_seed; }
int range(int min, int max) { return global().range(min, max); }
float range(float min, float max) { return global().range(min, max); }
float value() { return global().value(); }
Vec3 insideUnitSphere() { return global().insideUnitSphere(); }
Vec2 insideUnitCircle() { return global().insideUnitCircle(); }
Vec3 onUnitSphere() { return global().onUnitSphere(); }
RandomStream& stream() { return global(); }
}  // namespace Random

// Leaves the seeded stream untouched, so making a GUID does not disturb repeatable draws.
std::string newGuid() {
  static std::random_device device;
  uint8_t b[16];
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = device();
    for (int k = 0; k < 4; ++k) b[i + k] = uint8_t(r >> (8 * k));
  }
  b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // variant 1
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace engine
