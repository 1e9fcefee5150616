#pragma once
// A record that a long run cannot grow without end: the latest `keep` entries in order, and a
// count of every entry added. The run report's lists (events, scenes, races, paintings) use it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace engine {

template <class T>
class Latest {
 public:
  /// Keeps at most `keep` entries (at least one).
  explicit Latest(size_t keep) : keep_(keep > 0 ? keep : 1) {}

  void push(T value) {
    kept_.push_back(std::move(value));
    if (kept_.size() > keep_) kept_.pop_front();
    ++total_;
  }
  /// The latest entries, oldest first.
  const std::deque<T>& kept() const { return kept_; }
  /// Every entry added since the last clear(), the dropped ones included.
  uint64_t total() const { return total_; }
  size_t capacity() const { return keep_; }
  void clear() {
    kept_.clear();
    total_ = 0;
  }

 private:
  size_t keep_;
  std::deque<T> kept_;
  uint64_t total_ = 0;
};

/// How many entries the run report's lists keep.
inline constexpr size_t kReportKept = 1000;

}  // namespace engine
