/*
 * Moves control between nested coroutines and records what a suspended one waits for. Awaiting a
 * Routine links child to parent and hands both the same RoutineState, whose current field names
 * the innermost running frame; when the child ends, control and current go back to the parent.
 * Each wait function only fills a WaitFor, and nothing is recorded until co_await moves it into
 * that state.
 */
#include "engine/core/routine.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/time.h"

namespace engine {

void AsyncOperation::complete(int errorCode) {
  if (done_) return;
  done_ = true;
  error_ = errorCode;
  progress_ = 1;
  if (completed_) {
    // Moved out first, so the callback's captures are released once it returns.
    auto fn = std::move(completed_);
    fn(*this);
  }
}

void AsyncOperation::onCompleted(std::function<void(const AsyncOperation&)> fn) {
  if (done_) {
    if (fn) fn(*this);
  } else {
    // Holds one callback: registering again before completion replaces the earlier one.
    completed_ = std::move(fn);
  }
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  if (p.parent) {
    if (p.state) p.state->current = p.parent;
    // Returning the handle resumes the parent directly, without deepening the call stack.
    return p.parent;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    log::error("Routine stopped by an exception: {0}", e.what());
  } catch (...) {
    log::error("Routine stopped by an exception");
  }
  // Nested routines share this state, so a failure in any of them flags the whole chain.
  if (state) state->stopped = true;
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  // The handle is valid here: await_ready skips suspension for an empty or finished routine.
  promise_type& child = handle_.promise();
  child.state = parent.promise().state;
  child.parent = parent;
  if (child.state) child.state->current = handle_;
  return handle_;
}

void WaitFor::await_suspend(Routine::Handle h) {
  detail::RoutineState* s = h.promise().state;
  if (!s) return;
  s->wait = std::move(wait);
  s->waitFrame = Time::frameCount();
}

static WaitFor makeWait(detail::WaitKind kind, double until = 0, double slack = 0) {
  WaitFor w;
  w.wait.kind = kind;
  w.wait.until = until;
  w.wait.slack = slack;
  return w;
}

// Due at the end of the frame that reaches the time, as delayed calls are (see dueSlack).
WaitFor waitSeconds(float seconds) {
  // At time 10, waitSeconds(0.5f) gives until = 10.5 and slack of about 1.12e-6.
  return makeWait(detail::WaitKind::ScaledTime, Time::time() + seconds, detail::dueSlack(seconds));
}
WaitFor waitRealSeconds(float seconds) {
  return makeWait(detail::WaitKind::RealTime, Time::unscaledTime() + seconds, detail::dueSlack(seconds));
}
WaitFor nextFrame() { return makeWait(detail::WaitKind::NextFrame); }
WaitFor endOfFrame() { return makeWait(detail::WaitKind::EndOfFrame); }

WaitFor waitUntil(std::function<bool()> predicate) {
  WaitFor w = makeWait(detail::WaitKind::Until);
  // The predicate outlives this call, so whatever it captures by reference must last until the
  // wait ends.
  w.wait.predicate = std::move(predicate);
  return w;
}

WaitFor waitWhile(std::function<bool()> predicate) {
  WaitFor w = makeWait(detail::WaitKind::While);
  w.wait.predicate = std::move(predicate);
  return w;
}

WaitFor waitFor(std::shared_ptr<AsyncOperation> operation) {
  WaitFor w = makeWait(detail::WaitKind::Async);
  // Shared ownership keeps the operation alive while it is waited on.
  w.wait.operation = std::move(operation);
  return w;
}

}  // namespace engine
