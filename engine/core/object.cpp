/*
 * Gives each engine object its handle and keeps the table that turns handles back into objects.
 * Constructors claim a slot or take over a reserved one, and the destructor frees it, after which
 * old handles no longer match.
 */
#include "engine/core/object.h"

#include <unordered_map>
#include <vector>

#include "engine/core/object_table.h"

namespace engine {

namespace detail {

thread_local const RemapTable* t_remap = nullptr;

ObjectTable& objectTable() {
  static ObjectTable table;
  return table;
}

Handle ObjectTable::claim(Object* o) {
  uint32_t index;
  if (!freeSlots.empty()) {
    index = freeSlots.back();
    freeSlots.pop_back();
  } else {
    index = uint32_t(slots.size());
    slots.push_back({});
  }
  // A reused slot gets a new generation: if slot 4 held generation 9 and the last one given was
  // 12, the new handle is {4, 13} and {4, 9} stays stale.
  uint32_t generation = ++lastGeneration;
  slots[index] = {o, generation};
  return {index, generation};
}

void ObjectTable::release(Handle h) {
  // A second release of the same handle fails this test, so its slot cannot enter the free list
  // twice.
  if (h.index < slots.size() && slots[h.index].generation == h.generation) {
    slots[h.index] = {nullptr, 0};
    freeSlots.push_back(h.index);
  }
}

Handle remapHandle(const RemapTable& table, Handle h) {
  auto it = table.map.find(h.generation);
  return it == table.map.end() ? h : it->second;
}

}  // namespace detail

Object::Object(std::string name) : name_(std::move(name)) { handle_ = detail::objectTable().claim(this); }

Object::Object(const Object& other) : name_(other.name_) {
  // Inside an instantiate the copy takes the handle reserved for it, so references copied
  // before it existed already point to it.
  if (detail::t_remap) {
    detail::Handle reserved = detail::remapHandle(*detail::t_remap, other.handle_);
    // An unchanged handle means the source has no reserved copy, so a fresh handle is claimed
    // below.
    if (reserved != other.handle_) {
      detail::objectTable().slots[reserved.index].object = this;
      handle_ = reserved;
      return;
    }
  }
  handle_ = detail::objectTable().claim(this);
}

Object::~Object() { detail::objectTable().release(handle_); }

}  // namespace engine

namespace engine::detail {
Object* resolve(Handle h) { return resolveFast(h); }
}  // namespace engine::detail
