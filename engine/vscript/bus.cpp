// The global event bus and the custom events of objects.
#include <algorithm>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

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

using Table = std::unordered_map<std::string, Entry, NameHash, std::equal_to<>>;
// Node-based maps: an entry's address stays put while others are added during a trigger.
Table& hooks() {
  static Table t;
  return t;
}
Table& customs() {
  static Table t;
  return t;
}

Entry& entry(Table& t, std::string_view name) {
  auto it = t.find(name);
  if (it == t.end()) it = t.emplace(std::string(name), Entry{}).first;
  return it->second;
}

}  // namespace

namespace bus {

void add(std::string_view hook, HookListener* listener) {
  if (listener) entry(hooks(), hook).add(0, listener);
}

void remove(std::string_view hook, HookListener* listener) {
  auto it = hooks().find(hook);
  if (it != hooks().end()) it->second.remove(0, listener);
}

void trigger(std::string_view hook, const Value& value) {
  auto it = hooks().find(hook);
  if (it != hooks().end()) it->second.trigger(0, std::span<const Value>(&value, 1));
}

size_t listenerCount(std::string_view hook) {
  auto it = hooks().find(hook);
  if (it == hooks().end()) return 0;
  return size_t(std::count_if(it->second.items.begin(), it->second.items.end(),
                              [](const Entry::Item& i) { return i.listener != nullptr; }));
}

void addCustom(const GameObject* target, std::string_view name, HookListener* listener) {
  if (target && listener) entry(customs(), name).add(target->instanceId(), listener);
}

void removeCustom(const GameObject* target, std::string_view name, HookListener* listener) {
  if (target) detail::removeCustomById(target->instanceId(), name, listener);
}

void triggerCustom(const GameObject* target, std::string_view name, std::span<const Value> args) {
  if (!target) return;
  auto it = customs().find(name);
  if (it != customs().end()) it->second.trigger(target->instanceId(), args);
}

}  // namespace bus

void detail::removeCustomById(uint32_t targetId, std::string_view name, HookListener* listener) {
  auto it = customs().find(name);
  if (it != customs().end()) it->second.remove(targetId, listener);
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
