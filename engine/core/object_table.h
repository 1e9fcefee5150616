#pragma once
// The process-wide handle table behind Ref<T> (internal to the core).
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"

namespace engine::detail {

struct ObjectTable {
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
  };
  std::vector<Slot> slots{Slot{}};  // slot 0 is never used, so an empty handle resolves to null
  std::vector<uint32_t> freeSlots;
  uint32_t lastGeneration = 0;

  Handle claim(Object* o);
  /// A slot for an object that does not exist yet (instantiate's copies).
  Handle reserve() { return claim(nullptr); }
  void release(Handle h);
};
ObjectTable& objectTable();

inline Object* resolveFast(Handle h) {
  auto& t = objectTable();
  if (h.index >= t.slots.size()) return nullptr;
  const auto& s = t.slots[h.index];
  return s.generation == h.generation ? s.object : nullptr;
}

struct RemapTable {
  std::unordered_map<uint32_t, Handle> map;  // template generation -> copy handle
};

}  // namespace engine::detail
