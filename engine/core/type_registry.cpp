/*
 * Keeps process-wide tables of classes, enumerations and members, filled by the registration
 * templates and read back by linear scan. Every add function first looks for an entry with the
 * same key and changes nothing when it finds one, so the first registration wins. Lookups answer
 * null, false or an empty list for what was never added. Nothing here locks, so registrations must
 * not overlap other calls across threads.
 */
#include "engine/core/type_registry.h"

#include <deque>

namespace engine::types {
namespace detail {
namespace {

// names[i] belongs to values[i]; the enumeration templates search one list and index the other
// with the position found.
struct EnumEntry {
  std::type_index type;
  std::vector<std::string> names;
  std::vector<long long> values;
};
struct MemberEntry {
  std::type_index owner;
  MemberKey key;
  std::string name;
};
struct OwnerMembers {
  std::type_index owner;
  std::vector<std::string> names;
};

// Function-local statics: registrations run from other units' static initialisers. A deque keeps
// the ClassInfo addresses stable as it grows.
struct Registry {
  std::deque<ClassInfo> classes;
  std::vector<EnumEntry> enums;
  std::vector<MemberEntry> members;
  std::vector<OwnerMembers> owners;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// A repeat returns the first entry and drops the new module, base and factory.
const ClassInfo* addClass(ClassInfo info) {
  for (const ClassInfo& c : registry().classes)
    if (c.type == info.type) return &c;
  return &registry().classes.emplace_back(std::move(info));
}

void addEnum(std::type_index type, std::vector<std::string> names, std::vector<long long> values) {
  for (const EnumEntry& e : registry().enums)
    if (e.type == type) return;
  registry().enums.push_back({type, std::move(names), std::move(values)});
}

// The pointer leads into a vector element, so a later addEnum that grows the vector can invalidate
// it.
const std::vector<std::string>* enumNames(std::type_index type) {
  for (const EnumEntry& e : registry().enums)
    if (e.type == type) return &e.names;
  return nullptr;
}

const std::vector<long long>* enumValues(std::type_index type) {
  for (const EnumEntry& e : registry().enums)
    if (e.type == type) return &e.values;
  return nullptr;
}

void addMember(std::type_index owner, MemberKey key, std::string name) {
  Registry& r = registry();
  // Returning here also skips the owner's list, which would otherwise repeat a name for each unit
  // that registers it.
  for (const MemberEntry& m : r.members)
    if (m.key == key) return;
  // Copies the name, because the owner's list below takes it by move.
  r.members.push_back({owner, key, name});
  for (OwnerMembers& o : r.owners)
    if (o.owner == owner) return o.names.push_back(std::move(name));
  r.owners.push_back({owner, {std::move(name)}});
}

const std::string* memberName(const MemberKey& key) {
  for (const MemberEntry& m : registry().members)
    if (m.key == key) return &m.name;
  return nullptr;
}

const std::vector<std::string>* memberNames(std::type_index owner) {
  for (const OwnerMembers& o : registry().owners)
    if (o.owner == owner) return &o.names;
  return nullptr;
}

std::vector<std::string> splitNames(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // For "Idle, Run" the comma at 4 gives "Idle" and start 5; no further comma, so the end is 9, "
  // Run" is trimmed to "Run", and start 10 ends the loop. Empty pieces are dropped, so an empty
  // list gives no names.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view part = list.substr(start, comma - start);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\n' || part.front() == '\t'))
      part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\n' || part.back() == '\t')) part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = comma + 1;
  }
  return out;
}

}  // namespace detail

const ClassInfo* find(std::type_index type) {
  for (const ClassInfo& c : detail::registry().classes)
    if (c.type == type) return &c;
  return nullptr;
}

std::vector<const ClassInfo*> find(std::string_view name, std::string_view module) {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo& c : detail::registry().classes)
    if (c.name == name && c.module == module) out.push_back(&c);
  return out;
}

std::vector<const ClassInfo*> classes(std::string_view module) {
  std::vector<const ClassInfo*> out;
  for (const ClassInfo& c : detail::registry().classes)
    if (c.module == module) out.push_back(&c);
  return out;
}

bool hasModule(std::string_view module) {
  for (const ClassInfo& c : detail::registry().classes)
    if (c.module == module) return true;
  return false;
}

}  // namespace engine::types
