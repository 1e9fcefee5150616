/*
 * Keeps the delayed calls and the coroutine routines of components, and advances them when the
 * frame loop asks. Both are tied to an owner held by a reference that turns null once the
 * component is gone, and work whose owner has died is dropped at the next pass. Cancelling and
 * stopping merely mark an entry. The marked ones are erased at the end of a pass, because a
 * callback or routine body may add or cancel work while the list is being walked.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace engine {

// ---- delayed calls -----------------------------------------------------------------------

Runtime::Scheduler::~Scheduler() {
  // The routines hold bare coroutine handles, so frames still suspended at shutdown have to be
  // destroyed by hand.
  for (auto& s : routines)
    if (s->root) s->root.destroy();
}

// A negative delay counts as 0. A call added while runDelayed() is running is not in that pass's
// due list, so even with no delay it waits for the next pass.
void Runtime::Scheduler::addDelayed(Component* owner, uint32_t hash, float delay, float rate,
                                    std::function<void()> fn) {
  if (!fn) return;
  Delayed d;
  d.owner = owner;
  d.nameHash = hash;
  d.due = Time::time() + std::max(0.0f, delay);
  d.slack = detail::dueSlack(delay);
  d.rate = rate;
  d.sequence = nextSequence++;
  d.fn = std::move(fn);
  delayed.push_back(std::move(d));
}

// A null hash matches all of the owner's calls. The entry stays in place until runDelayed() erases
// it, which keeps the indices of a running pass valid.
void Runtime::Scheduler::cancelDelayed(const Component* owner, const uint32_t* hash) {
  for (auto& d : delayed)
    if (!d.done && d.owner.get() == owner && (!hash || d.nameHash == *hash)) {
      d.done = true;
      delayedDirty = true;
    }
}

bool Runtime::Scheduler::hasDelayed(const Component* owner, const uint32_t* hash) const {
  for (auto& d : delayed)
    if (!d.done && d.owner.get() == owner && (!hash || d.nameHash == *hash)) return true;
  return false;
}

void Runtime::Scheduler::runDelayed(double now) {
  dueScratch.clear();
  for (size_t i = 0; i < delayed.size(); ++i) {
    Delayed& d = delayed[i];
    if (d.done) continue;
    if (!d.owner) {  // died with its component
      d.done = true;
      delayedDirty = true;
      continue;
    }
    if (d.due <= now + d.slack) dueScratch.push_back(i);
  }
  // Calls run by due time, and those due at the same time run in the order they were added.
  std::sort(dueScratch.begin(), dueScratch.end(), [&](size_t a, size_t b) {
    const Delayed &x = delayed[a], &y = delayed[b];
    return x.due != y.due ? x.due < y.due : x.sequence < y.sequence;
  });
  // The state is checked again here since an earlier call in this pass may have cancelled this one
  // or destroyed its owner.
  for (size_t i : dueScratch) {
    // Calls may add entries (the vector may grow), so work on a moved-out callable.
    if (delayed[i].done || !delayed[i].owner) continue;
    std::function<void()> fn = std::move(delayed[i].fn);
    bool repeating = delayed[i].rate > 0;
    if (repeating) {
      // The next due time counts from the last due time, not from now, so lateness does not add
      // up: due 1.0 at rate 0.5 and run at 1.1, it is next due at 1.5. After a long frame it
      // catches up by one call per pass.
      delayed[i].due += delayed[i].rate;
      delayed[i].slack = detail::dueSlack(delayed[i].rate);
    } else {
      delayed[i].done = true;
      delayedDirty = true;
    }
    fn();
    // The callable goes back for the next repeat unless the call cancelled itself while it ran.
    if (repeating && !delayed[i].done) delayed[i].fn = std::move(fn);
  }
  if (delayedDirty) {
    std::erase_if(delayed, [](const Delayed& d) { return d.done; });
    delayedDirty = false;
  }
}

// ---- routines ----------------------------------------------------------------------------

RoutineHandle Runtime::Scheduler::start(Component* owner, const uint32_t* hash, Routine routine) {
  if (!routine.valid()) return {};
  if (!owner || !owner->gameObject() || !owner->gameObject()->activeInHierarchy()) {
    log::warning("Routine could not be started: \"{0}\" is inactive",
                 owner && owner->gameObject() ? owner->gameObject()->name() : std::string("?"));
    return {};
  }
  auto state = std::make_unique<detail::RoutineState>();
  state->id = nextRoutineId++;
  state->owner = owner;
  state->named = hash != nullptr;
  state->nameHash = hash ? *hash : 0;
  state->root = routine.release();
  state->root.promise().state = state.get();
  state->current = state->root;
  detail::RoutineState& s = *state;
  // Listed before its first resume, so that a stop() made from inside the routine's first part
  // finds it. The state lives on the heap, so `s` stays valid when the vector grows.
  routines.push_back(std::move(state));
  RoutineHandle handle{s.id};
  resume(s);  // runs at once until its first wait
  return handle;
}

// Zero for the id and null for the hash each mean no filter, so with neither given all of the
// owner's routines stop.
void Runtime::Scheduler::stop(const Component* owner, const uint32_t* hash, uint32_t id) {
  for (auto& s : routines) {
    if (s->owner.get() != owner) continue;
    if (id && s->id != id) continue;
    if (hash && (!s->named || s->nameHash != *hash)) continue;
    s->stopped = true;
  }
}

// Routines whose owner is already gone are stopped along with those of the object.
void Runtime::Scheduler::stopForObject(const GameObject* object) {
  for (auto& s : routines) {
    Component* c = s->owner.get();
    if (!c || c->gameObject() == object) s->stopped = true;
  }
}

// The running flag keeps sweep() from destroying a coroutine frame that is still executing.
void Runtime::Scheduler::resume(detail::RoutineState& s) {
  s.wait = {};
  s.running = true;
  s.current.resume();
  s.running = false;
}

// An end-of-frame wait can finish in the frame it began. The other kinds need a later frame, even
// if their time or condition is already met: with waitFrame 10, the earliest is frame 11.
bool Runtime::Scheduler::ready(const detail::RoutineState& s, bool endOfFramePass) const {
  const uint64_t frame = Time::frameCount();
  const detail::Wait& w = s.wait;
  if (w.kind == detail::WaitKind::EndOfFrame) return endOfFramePass;
  if (endOfFramePass || frame <= s.waitFrame) return false;
  switch (w.kind) {
    case detail::WaitKind::None:
    case detail::WaitKind::NextFrame:
    case detail::WaitKind::EndOfFrame:
      return true;
    case detail::WaitKind::ScaledTime:
      return Time::time() + w.slack >= w.until;
    case detail::WaitKind::RealTime:
      return Time::unscaledTime() + w.slack >= w.until;
    case detail::WaitKind::Until:
      return w.predicate();
    case detail::WaitKind::While:
      return !w.predicate();
    case detail::WaitKind::Async:
      return !w.operation || w.operation->isDone();
  }
  return true;
}

void Runtime::Scheduler::runRoutines(bool endOfFramePass) {
  // Routines started during the pass run their first part at start and wait for the next pass.
  const size_t n = routines.size();
  for (size_t i = 0; i < n; ++i) {
    detail::RoutineState& s = *routines[i];
    if (s.stopped || s.root.done()) continue;
    if (!s.owner) {
      s.stopped = true;
      continue;
    }
    if (ready(s, endOfFramePass)) resume(s);
  }
  sweep();
}

void Runtime::Scheduler::sweep() {
  std::erase_if(routines, [](const std::unique_ptr<detail::RoutineState>& s) {
    if (s->running) return false;
    if (!(s->stopped || s->root.done() || !s->owner)) return false;
    s->root.destroy();
    return true;
  });
}

}  // namespace engine
