#pragma once
// A move-only callable with inline storage, so the tween pool can hold callbacks without a heap
// allocation per tween.
//
// A callable of up to `Capacity` bytes (a lambda capturing `this` and a few values, or a plain
// function pointer) lives inside the object. A larger one is moved to the heap once, when it is
// stored; that keeps big captures working, at the price of one allocation for that tween.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace engine::tween {

template <class Signature, size_t Capacity = 24>
class InlineFunction;

template <class R, class... Args, size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
 public:
  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}

  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, Args...>>>
  InlineFunction(F&& f) {
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
      if (!f) return;
    }
    if constexpr (fitsInline<D>()) {
      ::new (static_cast<void*>(storage_)) D(std::forward<F>(f));
      ops_ = &inlineOps<D>;
      call_ = ops_->call;
    } else {
      D* heap = new D(std::forward<F>(f));
      std::memcpy(storage_, &heap, sizeof heap);
      ops_ = &heapOps<D>;
      call_ = ops_->call;
    }
  }

  InlineFunction(InlineFunction&& other) noexcept { takeFrom(other); }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      reset();
      takeFrom(other);
    }
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  /// Calls the stored callable; calling an empty one is a programming error.
  R operator()(Args... args) const { return call_(const_cast<unsigned char*>(storage_), std::forward<Args>(args)...); }

  void reset() {
    if (ops_ && ops_->destroy) ops_->destroy(storage_);
    ops_ = nullptr;
    call_ = nullptr;
  }

  /// True when a callable of type F is kept inside the object (no heap allocation).
  template <class F>
  static constexpr bool fitsInline() {
    return sizeof(F) <= Capacity && alignof(F) <= alignof(void*) && std::is_nothrow_move_constructible_v<F>;
  }

 private:
  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* to, void* from);  // nullptr: the bytes can be copied as they are
    void (*destroy)(void*);              // nullptr: nothing to release
  };

  template <class D>
  static constexpr Ops inlineOps = {
      [](void* p, Args&&... a) -> R { return (*static_cast<D*>(p))(std::forward<Args>(a)...); },
      std::is_trivially_copyable_v<D> ? nullptr
                                      : +[](void* to, void* from) {
                                          ::new (to) D(std::move(*static_cast<D*>(from)));
                                          static_cast<D*>(from)->~D();
                                        },
      std::is_trivially_destructible_v<D> ? nullptr : +[](void* p) { static_cast<D*>(p)->~D(); },
  };

  template <class D>
  static D* heapPointer(void* p) {
    D* heap;
    std::memcpy(&heap, p, sizeof heap);
    return heap;
  }
  template <class D>
  static constexpr Ops heapOps = {
      [](void* p, Args&&... a) -> R { return (*heapPointer<D>(p))(std::forward<Args>(a)...); },
      nullptr,
      [](void* p) { delete heapPointer<D>(p); },
  };

  void takeFrom(InlineFunction& other) noexcept {
    ops_ = other.ops_;
    call_ = other.call_;
    if (!ops_) return;
    if (ops_->move)
      ops_->move(storage_, other.storage_);
    else
      std::memcpy(storage_, other.storage_, Capacity);
    other.ops_ = nullptr;
    other.call_ = nullptr;
  }

  alignas(void*) unsigned char storage_[Capacity];
  R (*call_)(void*, Args&&...) = nullptr;  // kept beside the storage: one load less per call
  const Ops* ops_ = nullptr;
};

}  // namespace engine::tween
