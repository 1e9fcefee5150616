#include "toolkit/foundation/collections/collections.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

namespace Pelmar::PelmarExtensions {
namespace {

// Runs the repeating timers once a frame, after the per-frame steps and routines.
class CallbackTimers : public engine::Service {
 public:
  struct Timer {
    CancellationTokenSource token;
    double wait = 0;  // seconds (whole milliseconds)
    double due = 0;   // real time
    uint64_t armedFrame = 0;
    std::function<void()> callback;
    std::shared_ptr<Task::State> state;
  };

  void add(Timer timer) { timers_.push_back(std::move(timer)); }

  engine::ServiceOrder order() const override { return {engine::ServicePhase::Update, 30}; }
  void onAfterUpdate() override {
    if (timers_.empty()) return;
    const uint64_t frame = engine::Time::frameCount();
    // Timers started by a callback join the list and wait for a later frame.
    for (size_t i = 0; i < timers_.size(); ++i) {
      Timer& t = timers_[i];
      if (t.token.IsCancellationRequested()) {
        t.state->status = TaskStatus::Canceled;
        continue;
      }
      if (frame <= t.armedFrame || engine::Time::unscaledTime() < t.due) continue;
      try {
        auto callback = t.callback;  // the list may grow inside the call
        callback();
      } catch (const std::exception& e) {
        engine::log::error("Callback task failed: {}", e.what());
        timers_[i].state->status = TaskStatus::Faulted;
        continue;
      }
      Timer& after = timers_[i];
      if (after.token.IsCancellationRequested()) {
        after.state->status = TaskStatus::RanToCompletion;
        continue;
      }
      arm(after);
    }
    std::erase_if(timers_, [](const Timer& t) { return t.state->status != TaskStatus::Running; });
  }

  static void arm(Timer& t) {
    t.due = engine::Time::unscaledTime() + t.wait;
    t.armedFrame = engine::Time::frameCount();
  }

 private:
  std::vector<Timer> timers_;
};

}  // namespace

Task Callback(CancellationTokenSource cToken, float duration, std::function<void()> callback) {
  auto state = std::make_shared<Task::State>();
  if (cToken.IsCancellationRequested()) {
    state->status = TaskStatus::RanToCompletion;
    return Task(state);
  }
  CallbackTimers::Timer timer;
  timer.token = std::move(cToken);
  // Whole milliseconds; a negative, NaN or absurd duration is kept in range rather than overflowing.
  const double ms = std::clamp(double(duration) * 1000.0, 0.0, 1e12);
  timer.wait = std::isnan(ms) ? 0.0 : double(int64_t(ms)) / 1000.0;
  timer.callback = std::move(callback);
  timer.state = state;
  CallbackTimers::arm(timer);
  engine::Runtime::current().service<CallbackTimers>().add(std::move(timer));
  return Task(state);
}

}  // namespace Pelmar::PelmarExtensions
