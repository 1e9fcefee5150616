#pragma once
// Routines: step-wise behaviour written as C++20 coroutines.
//
//   Routine Blink() {
//     for (;;) { setVisible(!visible()); co_await waitSeconds(0.5f); }
//   }
//   startRoutine("Blink", Blink());
//
// A routine runs at once until its first wait, then resumes in the routine phase of a later
// frame (never the frame it waited in, so nothing can spin inside one frame). Waits:
// waitSeconds (scaled time), waitRealSeconds, nextFrame, endOfFrame, waitUntil/waitWhile a
// predicate, an AsyncOperation, or another Routine (runs nested; resumes the caller when done).
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/coroutine.h"
#include "engine/core/fwd.h"

namespace engine {

/// An operation finished by someone else (a loader, a platform service) that routines can wait on.
class AsyncOperation {
 public:
  bool isDone() const { return done_; }
  float progress() const { return done_ ? 1.0f : progress_; }
  int errorCode() const { return error_; }
  void setProgress(float p) { progress_ = p; }
  /// Marks the operation finished and runs the completion callback once.
  void complete(int errorCode = 0);
  /// Runs at completion (at once when already done).
  void onCompleted(std::function<void(const AsyncOperation&)> fn);

 private:
  bool done_ = false;
  float progress_ = 0;
  int error_ = 0;
  std::function<void(const AsyncOperation&)> completed_;
};

namespace detail {
struct RoutineState;

enum class WaitKind : uint8_t { None, ScaledTime, RealTime, NextFrame, EndOfFrame, Until, While, Async };

/// Rounding allowance of a time something is due at, `delay` seconds after it was set: a
/// microsecond plus 2^-22 of the delay. A float delay is off its decimal value by up to half a
/// float step and the clock adds frame times in double, so without it a wait or call due at the
/// very end of a frame (six 1/60 s frames for 0.1 s) could slip to the next frame. It is far
/// below any frame time.
inline double dueSlack(float delay) { return 1e-6 + (delay < 0 ? -double(delay) : double(delay)) / (1 << 22); }

struct Wait {
  WaitKind kind = WaitKind::None;
  double until = 0;  // time for the timed waits
  double slack = 0;  // their rounding allowance (dueSlack)
  std::function<bool()> predicate;
  std::shared_ptr<AsyncOperation> operation;
};
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    detail::RoutineState* state = nullptr;
    std::coroutine_handle<promise_type> parent;  // the routine awaiting this one, if nested

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  bool valid() const { return bool(handle_); }
  /// Hands the coroutine frame over (to the scheduler).
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a routine runs it nested.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  Handle handle_;
};

/// Identifies a started routine; empty (id 0) when nothing was started.
struct RoutineHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend constexpr bool operator==(RoutineHandle, RoutineHandle) = default;
};

/// The awaitable that every wait below returns.
struct WaitFor {
  detail::Wait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};

/// Resumes after `seconds` of scaled game time (slow motion slows it; 0 = the next frame).
WaitFor waitSeconds(float seconds);
/// Resumes after `seconds` of real (unscaled) time.
WaitFor waitRealSeconds(float seconds);
/// Resumes in the next frame's routine phase.
WaitFor nextFrame();
/// Resumes at the end of this frame, after rendering.
WaitFor endOfFrame();
/// Resumes in the first later frame where `predicate` is true.
WaitFor waitUntil(std::function<bool()> predicate);
/// Resumes in the first later frame where `predicate` is false.
WaitFor waitWhile(std::function<bool()> predicate);
/// Resumes once the operation is done.
WaitFor waitFor(std::shared_ptr<AsyncOperation> operation);

}  // namespace engine
