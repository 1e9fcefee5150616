#pragma once
// The engine's multicast event: a list of listeners that a raise calls synchronously, on the
// raising thread, in the order they were added.
//
//   engine::Event<bool> paused;
//   auto handle = paused.add([&](bool on) { ... });   // any callable; removed by its handle
//   paused.add(this, &Menu::onPause);                  // an object's method; removed by the pair
//   paused.add(&logPause);                             // a free function; removed by the pointer
//   paused.raise(true);                                // or paused(true)
//   paused.remove(handle); paused.remove(this, &Menu::onPause); paused.remove(&logPause);
//
// Adding the same function or method twice makes it run twice; removing it takes away one
// registration, the one added last. A callable added as a lambda is removed by the handle its
// add returned (two lambdas are never "the same listener").
//
// Changes during a raise (a listener that adds or removes listeners of the event it is called
// by, directly or from a nested raise):
//   - a listener added during a raise is not called by that raise; the next raise calls it;
//   - a listener removed during a raise is not called from that moment on, even when the raise
//     had not reached it yet (its owner may be going away), and the next raise does not call it.
// A listener may remove itself while it runs; its callable stays alive until the raise ends.
// A listener's exception leaves the raise at once and propagates to the raiser; the event
// stays consistent (the changes made so far are applied).
//
// Costs: a raise with no listeners is one compare; each listener is one call, inlined where
// listeners of one kind (the same lambda, the same class of method) were added one after
// another (such a run is one loop over its slots, which knows its length and checks only for a
// removal during the raise), an indirect call otherwise. Add and remove allocate nothing once the list has
// grown to its size, unless a callable is larger than kInlineBytes or not trivially copyable
// (that one is kept on the heap). Adding, and removing the newest, take constant time; other
// removals outside a raise are linear in the listener count (they keep the order). Main thread
// only: nothing here is synchronised.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

/// What add() returns; remove(handle) takes that one registration away. 0 is no registration.
struct EventHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const EventHandle&) const = default;
};

template <class... Args>
class Event {
 public:
  /// Bytes a callable may take to be kept inside the listener list (a pointer and a method).
  static constexpr size_t kInlineBytes = 24;

  constexpr Event() noexcept = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() {
    for (Slot& s : slots_) release(s);
    for (Slot& s : pending_) release(s);
  }

  /// Adds any callable taking Args (its result is ignored).
  template <class F>
  requires std::is_invocable_v < std::decay_t<F>
  &, Args... > EventHandle add(F&& fn) {
    using Fn = std::decay_t<F>;
    if constexpr (std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>) {
      // A free function: comparable, so remove(fn) finds it.
      Slot& s = place(Kind::Function, &run<FunctionCall<Fn>>);
      Fn pointer = fn;
      std::memcpy(s.storage, &pointer, sizeof(Fn));
      return {s.id};
    } else if constexpr (fitsInline<Fn>()) {
      Slot& s = place(Kind::Callable, &run<InlineCall<Fn>>);
      ::new (static_cast<void*>(s.storage)) Fn(std::forward<F>(fn));  // trivially copyable: cannot throw
      return {s.id};
    } else {
      auto heap = std::make_unique<Fn>(std::forward<F>(fn));
      Slot& s = place(Kind::Callable, &run<HeapCall<Fn>>);
      s.destroy = [](Slot& self) { delete HeapCall<Fn>::get(self); };
      Fn* raw = heap.release();
      std::memcpy(s.storage, &raw, sizeof(raw));
      return {s.id};
    }
  }

  /// Adds `object->method(args...)`; remove(object, method) takes it away again.
  template <class C, class M>
  requires std::is_member_function_pointer_v<M C::*> EventHandle add(C* object, M C::*method) {
    using Pm = M C::*;
    static_assert(sizeof(C*) + sizeof(Pm) <= kInlineBytes, "method pointer larger than expected");
    Slot& s = place(Kind::Method, &run<MethodCall<C, Pm>>);
    std::memcpy(s.storage, &object, sizeof(C*));
    std::memcpy(s.storage + sizeof(C*), &method, sizeof(Pm));
    return {s.id};
  }

  /// Takes away the registration `handle` names; false when it is not (or no longer) there.
  bool remove(EventHandle handle) {
    if (!handle) return false;
    // The newest registration is the usual one to go (a listener that came and goes).
    if (raising_ == 0 && !slots_.empty() && slots_.back().id == handle.id) {
      popBack();
      return true;
    }
    return removeWhere([&](const Slot& s) { return s.id == handle.id; });
  }
  /// Takes away the last registration of the free function `fn`; false when there is none.
  template <class R, class... P>
  bool remove(R (*fn)(P...)) {
    Slot probe{};
    probe.kind = Kind::Function;
    std::memcpy(probe.storage, &fn, sizeof(fn));
    return removeSame(probe, sizeof(fn));
  }
  /// Takes away the last registration of `object->method`; false when there is none.
  template <class C, class M>
  requires std::is_member_function_pointer_v<M C::*>
  bool remove(C* object, M C::*method) {
    using Pm = M C::*;
    Slot probe{};
    probe.kind = Kind::Method;
    std::memcpy(probe.storage, &object, sizeof(C*));
    std::memcpy(probe.storage + sizeof(C*), &method, sizeof(Pm));
    return removeSame(probe, sizeof(C*) + sizeof(Pm));
  }

  /// Removes every listener (during a raise: none is called after this).
  void clear() {
    if (raising_ == 0) {
      for (Slot& s : slots_) release(s);
      slots_.clear();
      lastRun_ = kUnknown;
    } else {
      for (Slot& s : slots_) kill(s);
    }
    for (Slot& s : pending_) release(s);
    pending_.clear();
  }

  /// Calls every listener with `args`, in the order they were added.
  void raise(Args... args) {
    if (slots_.empty()) return;
    Scope scope(*this);
    // Adds during the raise go to pending_ and removals only mark their slot, so slots_ keeps
    // its storage until the outermost raise ends. A run goes as one call while no slot is dead;
    // after a removal each slot goes through its own (perhaps dead) call, one at a time.
    const Slot* p = slots_.data();
    const Slot* const end = p + slots_.size();
    while (p != end) p = p->call(p, anyDead_ ? p + 1 : p + p->run, &anyDead_, args...);
  }
  void operator()(Args... args) { raise(static_cast<Args>(args)...); }

  /// Registrations that a raise would call now (those added during a raise count once it ends).
  size_t listenerCount() const {
    size_t n = pending_.size();
    for (const Slot& s : slots_) n += s.kind != Kind::Dead;
    return n;
  }
  bool empty() const { return listenerCount() == 0; }
  bool raising() const { return raising_ != 0; }

 private:
  enum class Kind : uint8_t { Callable, Function, Method, Dead };
  struct Slot;
  // Calls the listener at `p` and those after it up to `end`, which all take this same call
  // (listeners of one kind, added together, cost one indirect call between them), and stops
  // early once `*anyDead` is set (a listener removed one); returns the next slot to call.
  using Call = const Slot* (*)(const Slot* p, const Slot* end, const bool* anyDead, Args... args);
  struct Slot {
    Call call = nullptr;
    void (*destroy)(Slot&) = nullptr;  // set for a callable kept on the heap
    uint64_t id = 0;
    Kind kind = Kind::Callable;
    // The first slot of a run of slots that take the same call: the run's length; 0 elsewhere.
    uint32_t run = 0;
    alignas(void*) unsigned char storage[kInlineBytes] = {};
  };
  struct Scope {
    Event& e;
    explicit Scope(Event& event) : e(event) { ++e.raising_; }
    ~Scope() {
      if (--e.raising_ == 0 && e.dirty_) e.settle();
    }
  };

  template <class Fn>
  static constexpr bool fitsInline() {
    return sizeof(Fn) <= kInlineBytes && alignof(Fn) <= alignof(void*) && std::is_trivially_copyable_v<Fn> &&
           std::is_trivially_destructible_v<Fn>;
  }
  template <class Invoke>
  static const Slot* run(const Slot* p, const Slot* end, const bool* anyDead, Args... args) {
    // Four at a time while the run is long enough: fewer loop steps per listener.
    for (size_t n = size_t(end - p); n >= 4; n -= 4) {
      Invoke::call(p[0], args...);
      if (*anyDead) return p + 1;
      Invoke::call(p[1], args...);
      if (*anyDead) return p + 2;
      Invoke::call(p[2], args...);
      if (*anyDead) return p + 3;
      Invoke::call(p[3], args...);
      p += 4;
      if (*anyDead) return p;
    }
    switch (end - p) {  // the last one to three
      case 3:
        Invoke::call(*p++, args...);
        if (*anyDead) return p;
        [[fallthrough]];
      case 2:
        Invoke::call(*p++, args...);
        if (*anyDead) return p;
        [[fallthrough]];
      case 1:
        Invoke::call(*p++, args...);
        break;
      default:
        break;
    }
    return p;
  }
  template <class Fn>
  struct InlineCall {
    static void call(const Slot& s, Args... args) {
      (*std::launder(reinterpret_cast<Fn*>(const_cast<unsigned char*>(s.storage))))(static_cast<Args>(args)...);
    }
  };
  template <class Fn>
  struct HeapCall {
    static Fn* get(const Slot& s) {
      Fn* f;
      std::memcpy(&f, s.storage, sizeof(f));
      return f;
    }
    static void call(const Slot& s, Args... args) { (*get(s))(static_cast<Args>(args)...); }
  };
  template <class Fn>
  struct FunctionCall {
    static void call(const Slot& s, Args... args) {
      Fn f;
      std::memcpy(&f, s.storage, sizeof(Fn));
      f(static_cast<Args>(args)...);
    }
  };
  template <class C, class Pm>
  struct MethodCall {
    static void call(const Slot& s, Args... args) {
      C* o;
      Pm m;
      std::memcpy(&o, s.storage, sizeof(C*));
      std::memcpy(&m, s.storage + sizeof(C*), sizeof(Pm));
      (o->*m)(static_cast<Args>(args)...);
    }
  };
  static const Slot* dead(const Slot* p, const Slot*, const bool*, Args...) { return p + 1; }
  static void release(Slot& s) {
    if (s.destroy) s.destroy(s);
    s.destroy = nullptr;
  }
  void kill(Slot& s) {
    s.kind = Kind::Dead;
    s.call = &Event::dead;
    dirty_ = true;
    anyDead_ = true;
  }

  // A new registration at the end of the list a raise may not touch; filled in place (a slot
  // built elsewhere and copied in costs more than the rest of an add).
  Slot& place(Kind kind, Call call) {
    Slot* s;
    if (raising_ == 0) {
      const bool joinsRun = !slots_.empty() && slots_.back().call == call;
      if (joinsRun) ++slots_[lastRun()].run;
      s = &slots_.emplace_back();
      if (!joinsRun) {
        lastRun_ = slots_.size() - 1;
        s->run = 1;
      }
    } else {
      s = &pending_.emplace_back();
      dirty_ = true;
    }
    s->call = call;
    s->kind = kind;
    s->id = ++nextId_;
    return *s;
  }

  // The first slot of the last run of slots_ (not empty, no dead slot), found again by a
  // walk back when a removal of the newest lost it.
  size_t lastRun() {
    if (lastRun_ == kUnknown) {
      lastRun_ = slots_.size() - 1;
      while (slots_[lastRun_].run == 0) --lastRun_;
    }
    return lastRun_;
  }
  // Takes the newest registration away (outside a raise).
  void popBack() {
    release(slots_.back());
    if (slots_.back().run == 1)  // a run of its own: the run before it is the last now
      lastRun_ = kUnknown;
    else
      --slots_[lastRun()].run;
    slots_.pop_back();
  }
  // Sets the runs of slots_ afresh (no slot is dead).
  void findRuns() {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (i > 0 && slots_[i].call == slots_[i - 1].call) {
        slots_[i].run = 0;
        ++slots_[lastRun_].run;
      } else {
        slots_[i].run = 1;
        lastRun_ = i;
      }
    }
    if (slots_.empty()) lastRun_ = kUnknown;
  }

  template <class Pred>
  bool removeWhere(Pred match) {
    // The newest registrations first: pending ones are newer than every live one.
    for (size_t i = pending_.size(); i-- > 0;)
      if (match(pending_[i])) {
        release(pending_[i]);
        pending_.erase(pending_.begin() + ptrdiff_t(i));
        return true;
      }
    for (size_t i = slots_.size(); i-- > 0;) {
      Slot& s = slots_[i];
      if (s.kind == Kind::Dead || !match(s)) continue;
      if (raising_ == 0 && i + 1 == slots_.size()) {
        popBack();
      } else if (raising_ == 0) {
        release(s);
        slots_.erase(slots_.begin() + ptrdiff_t(i));
        findRuns();
      } else {
        kill(s);  // released when the raise ends: it may be the listener running now
      }
      return true;
    }
    return false;
  }
  bool removeSame(const Slot& probe, size_t bytes) {
    return removeWhere(
        [&](const Slot& s) { return s.kind == probe.kind && std::memcmp(s.storage, probe.storage, bytes) == 0; });
  }

  // After the outermost raise: drop what was removed, append what was added, in order.
  void settle() {
    dirty_ = false;
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].kind == Kind::Dead) {
        release(slots_[i]);
        continue;
      }
      slots_[kept++] = slots_[i];
    }
    slots_.resize(kept);
    slots_.insert(slots_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    anyDead_ = false;
    findRuns();
  }

  std::vector<Slot> slots_;
  std::vector<Slot> pending_;  // added during a raise
  static constexpr size_t kUnknown = ~size_t(0);
  size_t lastRun_ = kUnknown;  // the first slot of the last run of slots_, or kUnknown
  uint64_t nextId_ = 0;
  uint32_t raising_ = 0;  // nesting depth of raise()
  bool dirty_ = false;    // something was added or removed during a raise
  bool anyDead_ = false;  // a slot of slots_ was removed during a raise (until it is settled)
};

}  // namespace engine
