/*
 * Turns the world into one 64-bit digest by feeding bytes to a running hash in a fixed order. The
 * add() overloads break values into bytes, and hashTree() walks each root's subtree with them.
 * Since each byte changes the running value, altering the order or the set of fields fed here
 * changes the digests.
 */
#include "engine/core/state_hash.h"

#include <cstring>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace engine {

void StateHash::add(std::string_view bytes) {
  // The length first, so ("ab", "c") and ("a", "bc") differ.
  add(int64_t(bytes.size()));
  for (char c : bytes) addByte(uint8_t(c));
}

void StateHash::add(int64_t v) {
  // Shifts take the lowest byte first whatever the machine's byte order: 258 feeds 2, 1 and then
  // six zeros.
  for (int i = 0; i < 8; ++i) addByte(uint8_t(uint64_t(v) >> (8 * i)));
}

void StateHash::add(float v) {
  // -0 compares equal to 0, so this replaces it with +0 before the bits are read.
  if (v == 0.0f) v = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) addByte(uint8_t(bits >> (8 * i)));
}

void StateHash::add(double v) {
  if (v == 0.0) v = 0.0;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  add(int64_t(bits));
}

void StateHash::add(Vec3 v) {
  add(v.x);
  add(v.y);
  add(v.z);
}

void StateHash::add(Quat q) {
  add(q.w);
  add(q.x);
  add(q.y);
  add(q.z);
}

std::string StateHash::hex() const {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // The lowest four bits go to the last character, which keeps leading zeros in place.
  for (int i = 0; i < 16; ++i) out[15 - i] = digits[(h_ >> (4 * i)) & 15];
  return out;
}

namespace {

void hashTree(StateHash& hash, const Transform* t) {
  const GameObject* g = t->gameObject();
  hash.add(g->name());
  hash.add(int64_t(g->activeSelf()));
  hash.add(t->localPosition());
  hash.add(t->localRotation());
  hash.add(t->localScale());
  g->forEachComponent<Component>([&](const Component* c) { c->hashState(hash); });
  // The child count marks where a subtree ends, so a child and a sibling with the same contents
  // feed different bytes.
  hash.add(int64_t(t->childCount()));
  for (const Transform* child : t->children()) hashTree(hash, child);
}

}  // namespace

void hashTransforms(StateHash& hash) {
  std::vector<GameObject*> roots = Runtime::current().roots();
  hash.add(int64_t(roots.size()));
  for (const GameObject* root : roots) hashTree(hash, root->transform());
}

void hashWorld(StateHash& hash) {
  hashTransforms(hash);
  Random::stream().hashInto(hash);
}

}  // namespace engine
