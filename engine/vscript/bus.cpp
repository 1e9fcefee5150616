// The global event bus and the custom events of objects.
#include <algorithm>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace {

// Listeners of one name. Removing during a trigger leaves a hole that is swept afterwards, so
// the trigger's loop never shifts under itself.
struct Entry {
  struct Item {
    uint32_t target;  // instance id of the object for custom events, 0 on the bus
    HookListener* listener;
  };
  std::vector<Item> items;
  int triggering = 0;
  bool holes = false;

  void add(uint32_t target, HookListener* l) { items.push_back({target, l}); }
  void remove(uint32_t target, HookListener* l) {
    for (auto& it : items)
      if (it.listener == l && it.target == target) {
        it.listener = nullptr;
        holes = true;
        break;
      }
    sweep();
  }
  void sweep() {
    if (triggering || !holes) return;
    std::erase_if(items, [](const Item& it) { return !it.listener; });
    holes = false;
  }
  void trigger(uint32_t target, std::span<const Value> args) {
    struct Guard {
      Entry& e;
      explicit Guard(Entry& x) : e(x) { ++e.triggering; }
      ~Guard() {
        --e.triggering;
        e.sweep();
      }
    } guard(*this);
    const size_t n = items.size();  // listeners added meanwhile hear the next trigger
    for (size_t i = 0; i < n; ++i) {
      const Item it = items[i];
      if (it.listener && it.target == target) it.listener->onHook(args);
    }
  }
};

// Names to their listeners: open addressing on a 64-bit FNV-1a hash, so a trigger costs one short
// hash, a probe or two and one compare. Entries live on the heap and never move or go away, so a
// trigger keeps its entry while listeners add names.
class Table {
 public:
  Entry* find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hashOf(name);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.entry) return nullptr;
      if (s.hash == h && s.name == name) return s.entry.get();
    }
  }
  Entry& get(std::string_view name) {
    if (Entry* e = find(name)) return *e;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    ++count_;
    return *place(hashOf(name), std::string(name), std::make_unique<Entry>());
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    std::string name;
    std::unique_ptr<Entry> entry;
  };
  static uint64_t hashOf(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
  }
  Entry* place(uint64_t h, std::string name, std::unique_ptr<Entry> entry) {
    size_t i = h & mask_;
    while (slots_[i].entry) i = (i + 1) & mask_;
    slots_[i] = {h, std::move(name), std::move(entry)};
    return slots_[i].entry.get();
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.clear();
    slots_.resize(old.empty() ? 16 : old.size() * 2);
    mask_ = slots_.size() - 1;
    for (Slot& s : old)
      if (s.entry) place(s.hash, std::move(s.name), std::move(s.entry));
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

Table& hooks() {
  static Table t;
  return t;
}
Table& customs() {
  static Table t;
  return t;
}

}  // namespace

namespace bus {

void add(std::string_view hook, HookListener* listener) {
  if (listener) hooks().get(hook).add(0, listener);
}

void remove(std::string_view hook, HookListener* listener) {
  if (Entry* e = hooks().find(hook)) e->remove(0, listener);
}

void trigger(std::string_view hook, const Value& value) {
  if (Entry* e = hooks().find(hook)) e->trigger(0, std::span<const Value>(&value, 1));
}

size_t listenerCount(std::string_view hook) {
  const Entry* e = hooks().find(hook);
  if (!e) return 0;
  return size_t(
      std::count_if(e->items.begin(), e->items.end(), [](const Entry::Item& i) { return i.listener != nullptr; }));
}

void addCustom(const GameObject* target, std::string_view name, HookListener* listener) {
  if (target && listener) customs().get(name).add(target->instanceId(), listener);
}

void removeCustom(const GameObject* target, std::string_view name, HookListener* listener) {
  if (target) detail::removeCustomById(target->instanceId(), name, listener);
}

void triggerCustom(const GameObject* target, std::string_view name, std::span<const Value> args) {
  if (!target) return;
  if (Entry* e = customs().find(name)) e->trigger(target->instanceId(), args);
}

}  // namespace bus

void detail::removeCustomById(uint32_t targetId, std::string_view name, HookListener* listener) {
  if (Entry* e = customs().find(name)) e->remove(targetId, listener);
}

HookCallback::HookCallback(std::string hook, std::function<void(const Value&)> fn)
    : name_(std::move(hook)), fn_(std::move(fn)) {
  bus::add(name_, this);
}

HookCallback::HookCallback(const GameObject* target, std::string name, std::function<void(std::span<const Value>)> fn)
    : name_(std::move(name)), targetId_(target ? target->instanceId() : 0), custom_(true), customFn_(std::move(fn)) {
  bus::addCustom(target, name_, this);
}

HookCallback::~HookCallback() {
  if (custom_)
    detail::removeCustomById(targetId_, name_, this);
  else
    bus::remove(name_, this);
}

void HookCallback::onHook(std::span<const Value> args) {
  if (customFn_) {
    customFn_(args);
  } else if (fn_) {
    static const Value none;
    fn_(args.empty() ? none : args.front());
  }
}

}  // namespace engine::vscript
