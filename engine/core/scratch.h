#pragma once
// Scratch lists for walks that may re-enter themselves (activating an object wakes components
// that activate others): each walk pushes its items onto one per-thread stack, reads them by
// index and pops them when it ends, so once the stack has grown to the deepest walk no walk
// allocates.
#include <cstddef>
#include <vector>

namespace engine::detail {

template <class T>
class ScratchList {
 public:
  ScratchList() : stack_(stack()), begin_(stack_.size()) {}
  ~ScratchList() { stack_.resize(begin_); }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  /// Adds an item; only before a walk over this list starts (a nested list pushes above it).
  void push(T item) { stack_.push_back(item); }
  std::size_t size() const { return stack_.size() - begin_; }
  /// Items stay in place however deep the walk goes (nested lists end before this one's next read).
  T operator[](std::size_t i) const { return stack_[begin_ + i]; }

 private:
  static std::vector<T>& stack() {
    static thread_local std::vector<T> s;
    return s;
  }
  std::vector<T>& stack_;
  std::size_t begin_;
};

}  // namespace engine::detail
