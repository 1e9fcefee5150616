/*
 * Folds each racer's raw bytes, in list order, into one running value by XOR and multiply, so a
 * change in a single bit or in the order of racers alters the sequence being hashed.
 */
#include "game/screens/race/race_hash.h"

#include <cstring>

#include "game/models/racer.h"
#include "game/screens/race/race_main_ctr.h"

namespace {
void mix(uint32_t& h, const void* data, size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 16777619u;
  }
}
}  // namespace

uint32_t raceStateHash(const RaceMainCtr* director) {
  if (!director) return 0;
  uint32_t h = 2166136261u;
  for (const engine::Ref<Racer>& ref : director->racerList) {
    const Racer* r = ref.get();
    if (!r) {
      // A marker byte keeps an empty lane from vanishing out of the hash.
      mix(h, "-", 1);
      continue;
    }
    const engine::Vec3 p = r->transform()->position();
    const float values[] = {p.x, p.y, p.z, r->_speed, r->_stamina};
    mix(h, values, sizeof values);
    mix(h, &r->place, sizeof r->place);
  }
  return h;
}
