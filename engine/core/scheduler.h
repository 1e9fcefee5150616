/*
 * Drives two lists: calls that fire at a due time, and coroutines parked on a wait. runDelayed
 * fires due calls in order of due time, and runRoutines resumes the routines whose wait is met.
 * Cancelling or stopping only sets a flag; the entries are erased at the end of a pass, so a
 * callback may add or cancel while the lists are being walked.
 */
#pragma once
// Delayed calls and routines of the runtime (internal to the core).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"

namespace engine {

namespace detail {
struct RoutineState {
  uint32_t id = 0;
  Ref<Component> owner;
  uint32_t nameHash = 0;
  bool named = false;
  Routine::Handle root;
  std::coroutine_handle<Routine::promise_type> current;
  Wait wait;
  uint64_t waitFrame = 0;
  bool stopped = false;
  // Set while resume() is inside the coroutine; sweep() skips such a routine because a coroutine
  // frame may only be destroyed while suspended.
  bool running = false;
};
}  // namespace detail

struct Runtime::Scheduler {
  struct Delayed {
    Ref<Component> owner;
    uint32_t nameHash = 0;
    double due = 0;
    double slack = 0;  // rounding allowance of `due` (see addDelayed)
    float rate = 0;    // > 0: repeating
    uint64_t sequence = 0;
    std::function<void()> fn;
    bool done = false;
  };
  std::vector<Delayed> delayed;
  // Indices into `delayed`, not pointers, since a fired call may add entries and move the vector's
  // storage.
  std::vector<size_t> dueScratch;
  uint64_t nextSequence = 0;
  bool delayedDirty = false;

  // Held by pointer so that each state keeps its address when the vector grows: the coroutine's
  // promise points back to it.
  std::vector<std::unique_ptr<detail::RoutineState>> routines;
  // Starts at 1 because stop() takes id 0 as "any id".
  uint32_t nextRoutineId = 1;

  ~Scheduler();
  void addDelayed(Component* owner, uint32_t hash, float delay, float rate, std::function<void()> fn);
  void cancelDelayed(const Component* owner, const uint32_t* hash);
  bool hasDelayed(const Component* owner, const uint32_t* hash) const;
  void runDelayed(double now);

  RoutineHandle start(Component* owner, const uint32_t* hash, Routine routine);
  void stop(const Component* owner, const uint32_t* hash, uint32_t id);
  /// Stops every routine of the components on this object.
  void stopForObject(const GameObject* object);
  void runRoutines(bool endOfFramePass);

 private:
  void resume(detail::RoutineState& s);
  bool ready(const detail::RoutineState& s, bool endOfFramePass) const;
  void sweep();
};

}  // namespace engine
