#pragma once
// The job system: native arrays, transform access and three kinds of job (single, parallel-for,
// per transform), scheduled from the main thread and completed on it.
//
// - NativeArray<T>: a typed buffer the caller allocates (cleared) and disposes. Handles are
//   plain values (a job record copies them freely); every access is checked, so using an array
//   after Dispose, disposing twice or indexing out of range throws JobError instead of touching
//   freed memory. Costs: allocate/dispose take a lock and one allocation; an element access is a
//   generation check and a bounds check.
// - TransformAccessArray: the transforms a transform job works on. At schedule time each
//   transform's local pose is copied into the array (and its parent's world frame, for
//   transforms that have a parent), by the workers in blocks while the main thread waits when the
//   array is large and known to list each transform once; workers read and write those copies
//   only; complete() writes
//   the changed values back, as if in index order: transforms without children (that nothing
//   else mirrors, and that appear once in the array) are written in blocks on the workers, the
//   rest on the calling thread. So the main thread sees the world as it was before the job
//   until the job is completed. (A transform and its parent in the same array do not see each
//   other's writes during the job.)
// - Jobs run on a oneTBB arena of `workerCount()` worker threads plus the calling thread, which
//   joins in while it waits in complete(). With 0 workers every job runs inline on the calling
//   thread inside complete(). Parallel-for jobs split [0, n) into fixed batches of `batchCount`
//   indices and run each batch on its own copy of the job record, in index order within the
//   batch; which thread runs a batch never changes the result. A parallel-for or transform job
//   of at most kInlineLength indices runs inline in complete(): handing it to a worker and
//   waiting for it costs more than it does.
// - A job record is any copyable type with execute() (single), execute(int) (parallel-for) or
//   execute(int, TransformAccess&) (per transform). A record that declares
//   `static constexpr bool kRunInOrder = true;` is run on one thread in index order.
// Exceptions thrown by a job are rethrown by complete().
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/math/math.h"

namespace engine {

class Transform;

/// Misuse of the job system (a disposed or never-created array, an index out of range, ...).
class JobError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// How long an allocation is meant to live: for the duration of one call or job (Temp) or
/// across frames (Persistent). Both are cleared on allocation and disposed by their owner.
enum class Allocator { Temp, Persistent };

namespace detail {
// Registry of live native allocations. A handle is (slot, generation); disposing bumps the
// slot's generation, so every stale copy of a handle fails its check. Slots live in chunks that
// never move, so workers read generations without a lock.
struct NativeSlot {
  std::atomic<uint32_t> generation{1};
  void* data = nullptr;
  std::size_t length = 0;
  bool owned = true;  // false: a view of memory its caller owns
};
struct NativeId {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0: never created
};
NativeId nativeAllocate(void* data, std::size_t length, bool owned = true);
/// Releases the slot and returns its data pointer (nullptr for a view); throws when `id` is not
/// live.
void* nativeRelease(NativeId id, const char* what);
inline constexpr uint32_t kNativeChunkSize = 4096, kNativeMaxChunks = 1024;
/// The slots in chunks of kNativeChunkSize. A chunk is added under the registry's lock before any
/// handle to its slots exists and is never freed, so a handle's slot is found without a lock.
inline NativeSlot* nativeChunks[kNativeMaxChunks] = {};
inline NativeSlot& nativeSlot(uint32_t slot) { return nativeChunks[slot / kNativeChunkSize][slot % kNativeChunkSize]; }
[[noreturn]] void throwNotLive(NativeId id, const char* what);
[[noreturn]] void throwIndex(std::size_t index, std::size_t length, const char* what);
std::size_t nativeLiveCount();
}  // namespace detail

class TransformAccessArray;
class TransformAccess;
namespace detail {
// Copies the poses in at schedule time (main thread) and writes changed ones back at complete:
// the block-safe ones by writeBackBlock (on any thread, any block order), then the rest in
// index order on the calling thread by writeBackRest.
NativeId captureTransforms(TransformAccessArray& transforms);
void writeBackBlock(NativeId transforms, int begin, int end);
void writeBackRest(NativeId transforms);
/// The array's handle, checked live (throws JobError otherwise).
NativeId liveArrayId(const TransformAccessArray& transforms);
TransformAccess accessAt(NativeId array, uint32_t index);
}  // namespace detail

/// Live native arrays and transform-access arrays (leak checks in tests).
inline std::size_t nativeAllocationCount() { return detail::nativeLiveCount(); }

template <class T>
class NativeArray {
  static_assert(std::is_trivially_copyable_v<T> || std::is_copy_assignable_v<T>, "element must be copyable");

 public:
  NativeArray() = default;
  /// `length` cleared (value-initialised) elements.
  NativeArray(std::size_t length, Allocator allocator) : allocator_(allocator) {
    T* data = new T[length]();
    id_ = detail::nativeAllocate(data, length);
  }
  /// A copy of `source`.
  NativeArray(std::span<const T> source, Allocator allocator) : NativeArray(source.size(), allocator) {
    copyFrom(source);
  }
  NativeArray(const std::vector<T>& source, Allocator allocator) : NativeArray(std::span<const T>(source), allocator) {}
  /// An array over memory the caller owns, without a copy: jobs read and write `memory` itself.
  /// dispose() only ends the handle; the memory must outlive every job that uses the array.
  static NativeArray view(std::span<T> memory) {
    NativeArray a;
    a.id_ = detail::nativeAllocate(memory.data(), memory.size(), false);
    return a;
  }

  /// True while the array exists (created and not yet disposed).
  bool isCreated() const {
    return id_.generation != 0 &&
           detail::nativeSlot(id_.slot).generation.load(std::memory_order_acquire) == id_.generation;
  }
  std::size_t length() const { return slot().length; }
  Allocator allocator() const { return allocator_; }

  T& operator[](std::size_t i) const {
    detail::NativeSlot& s = slot();
    if (i >= s.length) detail::throwIndex(i, s.length, "NativeArray");
    return static_cast<T*>(s.data)[i];
  }
  /// The elements, checked once; valid until Dispose.
  std::span<T> span() const {
    detail::NativeSlot& s = slot();
    return {static_cast<T*>(s.data), s.length};
  }

  /// Copies `source` in; its length must equal the array's.
  void copyFrom(std::span<const T> source) const {
    std::span<T> d = span();
    if (source.size() != d.size())
      throw JobError("NativeArray::copyFrom: source has " + std::to_string(source.size()) + " elements, the array " +
                     std::to_string(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = source[i];
  }
  void copyTo(std::span<T> target) const {
    std::span<T> s = span();
    if (target.size() != s.size())
      throw JobError("NativeArray::copyTo: target has " + std::to_string(target.size()) + " elements, the array " +
                     std::to_string(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i) target[i] = s[i];
  }
  std::vector<T> toVector() const {
    std::span<T> s = span();
    return std::vector<T>(s.begin(), s.end());
  }

  /// Frees the elements. Every copy of this handle then reads as not created.
  void dispose() { delete[] static_cast<T*>(detail::nativeRelease(id_, "NativeArray")); }

 private:
  detail::NativeSlot& slot() const {
    detail::NativeSlot& s = detail::nativeSlot(id_.slot);
    if (id_.generation == 0 || s.generation.load(std::memory_order_acquire) != id_.generation)
      detail::throwNotLive(id_, "NativeArray");
    return s;
  }
  detail::NativeId id_;
  Allocator allocator_ = Allocator::Temp;
};

/// The pose of one transform as a transform job sees it (a copy taken at schedule time).
struct TransformPose {
  Vec3 localPosition{0};
  Quat localRotation{1, 0, 0, 0};
  Vec3 localScale{1};
  int32_t parentFrame = -1;  // index of its parent's frame in the array, -1 for a root
  uint8_t changed = 0;       // bits: 1 position, 2 rotation, 4 scale
};
/// A parent's world frame as the transform jobs of its children see it.
struct ParentFrame {
  Mat4 parentToWorld{1};
  Mat4 worldToParent{1};
  Quat parentRotation{1, 0, 0, 0};
};

/// Access to one transform inside a transform job: a small value (array, index) that may be
/// copied into native arrays. Reading or writing it while its array is not live throws.
class TransformAccess {
 public:
  TransformAccess() = default;
  bool isValid() const;

  Vec3 position() const;
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  Vec3 localPosition() const { return pose().localPosition; }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return pose().localRotation; }
  void setLocalRotation(Quat q);
  Vec3 localScale() const { return pose().localScale; }
  void setLocalScale(Vec3 s);
  /// Index of the transform in its TransformAccessArray.
  int index() const { return static_cast<int>(index_); }

  friend bool operator==(const TransformAccess& a, const TransformAccess& b) {
    return a.array_.slot == b.array_.slot && a.array_.generation == b.array_.generation && a.index_ == b.index_;
  }

 private:
  friend class TransformAccessArray;
  friend TransformAccess detail::accessAt(detail::NativeId, uint32_t);
  TransformAccess(detail::NativeId array, uint32_t index) : array_(array), index_(index) {}
  TransformPose& pose() const;
  const ParentFrame* frame(const TransformPose& p) const;
  detail::NativeId array_;
  uint32_t index_ = 0;
};

/// The transforms of a transform job, by index. Made and disposed on the main thread.
class TransformAccessArray {
 public:
  TransformAccessArray() = default;
  explicit TransformAccessArray(std::span<Transform* const> transforms);
  TransformAccessArray(const TransformAccessArray&) = delete;
  TransformAccessArray& operator=(const TransformAccessArray&) = delete;
  TransformAccessArray(TransformAccessArray&& other) noexcept;
  TransformAccessArray& operator=(TransformAccessArray&& other) noexcept;
  ~TransformAccessArray();

  bool isCreated() const;
  int length() const;
  /// Replaces the transforms with as many others (a JobError when the count differs), reusing
  /// the array's memory. Not while a job on the array is running.
  void setTransforms(std::span<Transform* const> transforms);
  /// The transform at `index` (empty when it has been destroyed).
  Transform* transform(int index) const;
  TransformAccess access(int index) const;
  void dispose();

  struct Data;

 private:
  friend detail::NativeId detail::captureTransforms(TransformAccessArray&);
  friend detail::NativeId detail::liveArrayId(const TransformAccessArray&);
  Data& data() const;
  detail::NativeId id_;
};

/// The job system's size and state.
class JobSystem {
 public:
  /// Worker threads besides the calling thread (0: every job runs inline on the caller).
  static int workerCount();
  /// Sets the worker count; takes effect for jobs scheduled afterwards. Negative: the machine's
  /// cores minus one for the calling thread.
  static void setWorkerCount(int workers);
  /// The default: the machine's cores (as the process may use them) minus the calling thread.
  static int defaultWorkerCount();
};

/// A scheduled job. complete() waits for it on the calling thread (joining the work), writes
/// transform changes back and rethrows the job's exception; it may be called again, and a
/// handle that is dropped without it completes its job on destruction.
class JobHandle {
 public:
  JobHandle() = default;
  void complete();
  bool isCompleted() const;

  struct State;
  explicit JobHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<State> state_;
};

/// Parallel-for and transform jobs of at most this many indices run inline in complete(). A
/// hand-off to a worker and the wait for it cost about 3 to 8 us (bench/toolkit, DoJob on 64
/// elements with and without workers), more than such a job's work unless each index is heavy.
inline constexpr int kInlineLength = 64;

namespace detail {
inline TransformAccess accessAt(NativeId array, uint32_t index) { return TransformAccess(array, index); }

// Runs body(begin, end) over [0, length) in batches of batchCount (inline with 0 workers, at
// complete()); inOrder keeps everything on one thread in index order; `single` marks a
// schedule() job, which always goes to a worker when there are any.
JobHandle scheduleRanges(int length, int batchCount, bool inOrder, std::function<void(int, int)> body,
                         TransformAccessArray* transforms, bool single = false);
// runTransforms' body: the transforms' batches captured, run and written back on the workers.
void runTransformBatches(TransformAccessArray& transforms, int batchCount, std::function<void(int, int)> body);

template <class J>
concept RunsInOrder = requires {
  J::kRunInOrder;
}
&&J::kRunInOrder;
}  // namespace detail

/// Schedules job.execute() once.
template <class Job>
JobHandle schedule(const Job& job) {
  return detail::scheduleRanges(
      1, 1, true, [local = Job(job)](int, int) mutable { local.execute(); }, nullptr, true);
}

/// Schedules job.execute(i) for i in [0, length), in batches of `batchCount` indices.
template <class Job>
JobHandle scheduleParallelFor(const Job& job, int length, int batchCount) {
  return detail::scheduleRanges(
      length, batchCount, detail::RunsInOrder<Job>,
      [job](int begin, int end) {
        Job local = job;  // each batch runs on its own copy of the record
        for (int i = begin; i < end; ++i) local.execute(i);
      },
      nullptr);
}

/// Schedules job.execute(i) for i in [0, length), each index on its own on the workers however
/// few there are: for a handful of heavy indices (a navigation tile is milliseconds), which
/// scheduleParallelFor would run inline.
template <class Job>
JobHandle scheduleEachOnWorkers(const Job& job, int length) {
  return detail::scheduleRanges(
      length, 1, false,
      [job](int begin, int end) {
        Job local = job;
        for (int i = begin; i < end; ++i) local.execute(i);
      },
      nullptr, true);
}

/// Schedules job.execute(i, access) for every transform of `transforms`. The array must stay
/// live until the job is completed.
template <class Job>
JobHandle scheduleTransforms(const Job& job, TransformAccessArray& transforms, int batchCount = 32) {
  const detail::NativeId id = detail::liveArrayId(transforms);
  return detail::scheduleRanges(
      transforms.length(), batchCount, detail::RunsInOrder<Job>,
      [job, id](int begin, int end) {
        Job local = job;
        for (int i = begin; i < end; ++i) {
          TransformAccess access = detail::accessAt(id, static_cast<uint32_t>(i));
          local.execute(i, access);
        }
      },
      &transforms);
}

/// Runs job.execute(i, access) for every transform of `transforms` and returns when it is done:
/// the same changes as scheduleTransforms(job, transforms, batchCount).complete(), made with one
/// pass over the transforms instead of three when the array is large, lists each transform once
/// and there are workers (each batch is read, run and written back by one thread). An execution
/// must touch only the access it is handed. If the job throws, the batches run before the throw
/// keep their changes.
template <class Job>
void runTransforms(const Job& job, TransformAccessArray& transforms, int batchCount = 32) {
  if constexpr (detail::RunsInOrder<Job>) {
    scheduleTransforms(job, transforms, batchCount).complete();
  } else {
    const detail::NativeId id = detail::liveArrayId(transforms);
    detail::runTransformBatches(transforms, batchCount, [job, id](int begin, int end) {
      Job local = job;
      for (int i = begin; i < end; ++i) {
        TransformAccess access = detail::accessAt(id, static_cast<uint32_t>(i));
        local.execute(i, access);
      }
    });
  }
}

}  // namespace engine
