#pragma once
// Collection and random extensions: random picks, seeded shuffles, filtering, queue rotation,
// membership tests and a repeating timer task. Operations take the collection they act on first
// (`using namespace Pelmar::PelmarExtensions;` makes them read like methods).
//
// Lists are std::vector, arrays std::array or std::span, queues std::queue. Random picks use the
// engine's global generator (engine::Random); Shuffle uses its own generator per call, seeded
// with `seed` (1987 unless told) so the same input gives the same order on every run.
//
// Costs: Rand, RandToEnd, Inside/Outside on a list and GetToLast are O(1) or O(n) without heap
// allocations; Shuffle of an array shuffles in place (no allocation), the list form allocates
// its result; RandWithOut, ListToQueue and the sequence forms of Inside/Outside allocate a list.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/math/math.h"

namespace Pelmar {

// ---------------------------------------------------------------------------------------------
// Cancellation and tasks (the repeating timer's handles)

/// Owns a cancellation request; copies share it. Cancel to stop the timers that watch it.
class CancellationTokenSource {
 public:
  CancellationTokenSource() : cancelled_(std::make_shared<bool>(false)) {}
  void Cancel() { *cancelled_ = true; }
  bool IsCancellationRequested() const { return *cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_;
};

enum class TaskStatus { Running, RanToCompletion, Canceled, Faulted };

/// A running timer task; copies share its state.
class Task {
 public:
  TaskStatus Status() const { return state_ ? state_->status : TaskStatus::RanToCompletion; }
  bool IsCompleted() const { return Status() != TaskStatus::Running; }
  bool IsCanceled() const { return Status() == TaskStatus::Canceled; }

  struct State {
    TaskStatus status = TaskStatus::Running;
  };
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

namespace PelmarExtensions {

/// The default seed of Shuffle.
inline constexpr int kShuffleSeed = 1987;

namespace detail {
template <class T>
const T& at(std::span<const T> items, int index) {
  if (index < 0 || size_t(index) >= items.size()) throw std::out_of_range("Index was out of range.");
  return items[size_t(index)];
}
template <class T>
const T& rand(std::span<const T> items, int start) {
  const int n = int(items.size());
  if (start >= n) start = n - 1;
  return at(items, engine::Random::range(start, n));
}
template <class T>
const T& randToEnd(std::span<const T> items, int end) {
  const int n = int(items.size());
  if (end >= n) end = n;
  return at(items, engine::Random::range(0, end));
}
template <class T>
void shuffle(std::span<T> items, int seed, bool mix) {
  engine::RandomStream generator(mix ? uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())
                                     : uint64_t(uint32_t(seed)));
  const int n = int(items.size());
  for (int i = 0; i < n - 1; ++i) std::swap(items[size_t(i)], items[size_t(generator.range(i, n))]);
}
// A cell counts as empty when it is a null pointer or an empty reference (anything testable as false
// that is not a number or a bool); plain values are never empty.
template <class T>
bool emptyCell(const T& cell) {
  if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    return cell == nullptr;
  } else if constexpr (std::is_constructible_v<bool, const T&> && !std::is_arithmetic_v<T> && !std::is_enum_v<T>) {
    return !static_cast<bool>(cell);
  } else {
    return false;
  }
}
}  // namespace detail

// Random picks ---------------------------------------------------------------------------------

/// An element at a random index from `start` to the end; a `start` past the end picks the last
/// element. Throws std::out_of_range on an empty list.
template <class T>
const T& Rand(const std::vector<T>& list, int start = 0) {
  return detail::rand(std::span<const T>(list), start);
}
template <class T, size_t N>
const T& Rand(const std::array<T, N>& array, int start = 0) {
  return detail::rand(std::span<const T>(array), start);
}
template <class T>
const T& Rand(std::span<const T> array, int start = 0) {
  return detail::rand(array, start);
}

/// An element at a random index below `end` (capped at the count); the default `end` of 0 gives
/// the first element. Throws std::out_of_range on an empty list.
template <class T>
const T& RandToEnd(const std::vector<T>& list, int end = 0) {
  return detail::randToEnd(std::span<const T>(list), end);
}
template <class T, size_t N>
const T& RandToEnd(const std::array<T, N>& array, int end = 0) {
  return detail::randToEnd(std::span<const T>(array), end);
}
template <class T>
const T& RandToEnd(std::span<const T> array, int end = 0) {
  return detail::randToEnd(array, end);
}

/// A float from x to y, both included.
inline float Rand(engine::Vec2 range) { return engine::Random::range(range.x, range.y); }
inline float RandomBetween(engine::Vec2 range) { return engine::Random::range(range.x, range.y); }

/// The elements of `list` that do not occur in `withOut`, in order, repeats kept (no randomness).
template <class T>
std::vector<T> RandWithOut(std::span<const T> list, std::span<const T> withOut) {
  std::vector<T> out;
  for (const T& item : list)
    if (std::find(withOut.begin(), withOut.end(), item) == withOut.end()) out.push_back(item);
  return out;
}
template <class T>
std::vector<T> RandWithOut(const std::vector<T>& list, const std::vector<T>& withOut) {
  return RandWithOut(std::span<const T>(list), std::span<const T>(withOut));
}

// Shuffles -------------------------------------------------------------------------------------

/// Shuffles the array in place (i from 0 to n - 2 swaps with a draw in [i, n)); `mix` seeds from
/// the clock instead of `seed`. Returns the array.
template <class T, size_t N>
std::array<T, N>& Shuffle(std::array<T, N>& array, int seed = kShuffleSeed, bool mix = false) {
  detail::shuffle(std::span<T>(array), seed, mix);
  return array;
}
template <class T>
std::span<T> Shuffle(std::span<T> array, int seed = kShuffleSeed, bool mix = false) {
  detail::shuffle(array, seed, mix);
  return array;
}
/// A new list with the list's elements shuffled as the array form does; the list is unchanged.
template <class T>
[[nodiscard]] std::vector<T> Shuffle(const std::vector<T>& list, int seed = kShuffleSeed, bool mix = false) {
  std::vector<T> copy = list;
  detail::shuffle(std::span<T>(copy), seed, mix);
  return copy;
}

// Lists and queues -----------------------------------------------------------------------------

/// The last element; also removes the first element equal to it. Throws std::out_of_range when empty.
template <class T>
T GetOutLast(std::vector<T>& list) {
  if (list.empty()) throw std::out_of_range("Index was out of range.");
  T last = list.back();
  list.erase(std::find(list.begin(), list.end(), last));
  return last;
}

/// Takes the front element off, puts it at the back and returns it. Throws std::out_of_range
/// ("Queue empty.") on an empty queue.
template <class T>
T GetToLast(std::queue<T>& queue) {
  if (queue.empty()) throw std::out_of_range("Queue empty.");
  T front = std::move(queue.front());
  queue.pop();
  queue.push(front);
  return front;
}
template <class T>
T LastOne(std::queue<T>& queue) {
  return GetToLast(queue);
}

/// A new queue of the list's elements in list order; a null or empty list gives an empty queue.
template <class T>
std::queue<T> ListToQueue(const std::vector<T>* list) {
  std::queue<T> out;
  if (list)
    for (const T& item : *list) out.push(item);
  return out;
}
template <class T>
std::queue<T> ListToQueue(const std::vector<T>& list) {
  return ListToQueue(&list);
}

/// Whether the value occurs in the list.
template <class T>
bool Inside(const T& value, const std::vector<T>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
template <class T>
bool Outside(const T& value, const std::vector<T>& list) {
  return !Inside(value, list);
}
/// The same on any sequence (copied into a list first).
template <class T, class Sequence>
bool Inside(const T& value, const Sequence& sequence) {
  std::vector<T> list(std::begin(sequence), std::end(sequence));
  return Inside(value, list);
}
template <class T, class Sequence>
bool Outside(const T& value, const Sequence& sequence) {
  return !Inside(value, sequence);
}

/// The first (row, column), rows outer and columns inner, whose cell is not empty and equals the
/// value; (-1, -1) when none.
template <class T, class V>
std::pair<int, int> IndexOf(const std::vector<std::vector<T>>& grid, const V& value) {
  for (size_t r = 0; r < grid.size(); ++r)
    for (size_t c = 0; c < grid[r].size(); ++c)
      if (!detail::emptyCell(grid[r][c]) && grid[r][c] == value) return {int(r), int(c)};
  return {-1, -1};
}

/// index / length as a float.
inline float Progress(int length, int index) { return float(index) / float(length); }

// The repeating timer --------------------------------------------------------------------------

/// Calls `callback` every `duration` seconds of real time, on the main thread (from the frame
/// loop, after the per-frame steps), until `cToken` is cancelled. Each wait lasts duration x 1000
/// whole milliseconds and always ends on a later frame, so a duration under a millisecond calls
/// back once a frame rather than spinning. Cancelled before a wait, the task ends normally
/// (RanToCompletion); cancelled during a wait, it ends Canceled without another call. A callback
/// that throws ends the task Faulted (logged). Needs a current engine runtime.
Task Callback(CancellationTokenSource cToken, float duration, std::function<void()> callback);

}  // namespace PelmarExtensions
}  // namespace Pelmar
