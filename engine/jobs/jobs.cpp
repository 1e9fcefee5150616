/*
 * Gives jobs checked memory and transform copies, and runs them on a oneTBB arena or inline. A
 * generation-counted registry stands behind the native handles, TransformAccessArray's included. A
 * job goes through scheduleRanges(), which copies poses in and starts the work if there is an
 * arena, and then State::finish(), which waits or runs it inline, writes changed poses back and
 * rethrows an exception. The registry changes under a mutex while its generations are read without
 * one; the worker pool has no lock, so it belongs to the scheduling thread.
 */
#include "engine/jobs/jobs.h"

#if CRANKSET_JOBS_THREADS
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

#include <array>
#include <exception>
#include <mutex>

#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

namespace detail {
namespace {

// Live generations are even; a released slot holds an odd one until it is reused.
constexpr uint32_t kChunkSize = 4096;
// Room for 4096 * 1024 = 4,194,304 slots; slot 5000 is entry 904 of chunk 1.
constexpr uint32_t kMaxChunks = 1024;

struct Registry {
  std::mutex mutex;
  std::array<std::unique_ptr<NativeSlot[]>, kMaxChunks> chunks;
  uint32_t used = 0;  // slots handed out at least once
  std::vector<uint32_t> free;
  std::size_t live = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

NativeSlot& nativeSlot(uint32_t slot) {
  // Chunks are only ever added, and a handle's slot was allocated before the handle existed.
  return registry().chunks[slot / kChunkSize][slot % kChunkSize];
}

NativeId nativeAllocate(void* data, std::size_t length) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  uint32_t slot;
  if (!r.free.empty()) {
    slot = r.free.back();
    r.free.pop_back();
  } else {
    if (r.used == kChunkSize * kMaxChunks) throw JobError("too many native allocations alive at once");
    slot = r.used++;
    if (!r.chunks[slot / kChunkSize]) r.chunks[slot / kChunkSize] = std::make_unique<NativeSlot[]>(kChunkSize);
  }
  NativeSlot& s = nativeSlot(slot);
  s.data = data;
  s.length = length;
  // A new slot goes from 1 to 2, a slot released at 3 goes to 4. On wrap-around 0 is skipped,
  // since it marks a handle that was never created.
  uint32_t g = s.generation.load(std::memory_order_relaxed) + 1;
  if (g == 0) g = 2;
  // Stored after data and length with release order, so a thread that sees the new generation with
  // an acquire load also sees both.
  s.generation.store(g, std::memory_order_release);
  ++r.live;
  return {slot, g};
}

// Ends the handle and gives the pointer back for the caller to delete, because the registry does
// not know its type. The check runs under the lock, so of two threads disposing the same handle
// one gets the pointer and the other an exception.
void* nativeRelease(NativeId id, const char* what) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (id.generation == 0) throw JobError(std::string(what) + ": dispose of an array that was never created");
  NativeSlot& s = nativeSlot(id.slot);
  if (s.generation.load(std::memory_order_relaxed) != id.generation)
    throw JobError(std::string(what) + ": disposed twice (this handle's array was already disposed)");
  // A handle with generation 2 stops matching at 3 and still does not match when the slot is
  // reused at 4.
  s.generation.store(id.generation + 1, std::memory_order_release);
  void* data = s.data;
  s.data = nullptr;
  s.length = 0;
  r.free.push_back(id.slot);
  --r.live;
  return data;
}

void throwNotLive(NativeId id, const char* what) {
  if (id.generation == 0) throw JobError(std::string(what) + ": used before it was created");
  throw JobError(std::string(what) + ": used after dispose");
}

void throwIndex(std::size_t index, std::size_t length, const char* what) {
  throw JobError(std::string(what) + ": index " + std::to_string(index) + " out of range (length " +
                 std::to_string(length) + ")");
}

std::size_t nativeLiveCount() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.live;
}

}  // namespace detail

// ---- transform access ------------------------------------------------------------------

struct TransformAccessArray::Data {
  std::vector<Ref<Transform>> transforms;
  std::vector<TransformPose> poses;
};

namespace {
constexpr uint8_t kPosition = 1, kRotation = 2, kScale = 4;

TransformAccessArray::Data* liveData(detail::NativeId id, const char* what) {
  detail::NativeSlot& s = detail::nativeSlot(id.slot);
  if (id.generation == 0 || s.generation.load(std::memory_order_acquire) != id.generation)
    detail::throwNotLive(id, what);
  return static_cast<TransformAccessArray::Data*>(s.data);
}
}  // namespace

TransformAccessArray::TransformAccessArray(std::span<Transform* const> transforms) {
  auto d = std::make_unique<Data>();
  d->transforms.assign(transforms.begin(), transforms.end());
  d->poses.resize(transforms.size());
  // The unique_ptr keeps ownership until registration has succeeded, so an exception frees the
  // data. The length goes into the slot, where isValid() reads it.
  id_ = detail::nativeAllocate(d.get(), transforms.size());
  d.release();
}

TransformAccessArray::TransformAccessArray(TransformAccessArray&& other) noexcept : id_(other.id_) { other.id_ = {}; }

TransformAccessArray& TransformAccessArray::operator=(TransformAccessArray&& other) noexcept {
  if (this != &other) {
    // dispose() throws on a dead handle and this function is noexcept, hence the test. The self
    // check above stops a self-move from disposing its own array.
    if (isCreated()) dispose();
    id_ = other.id_;
    other.id_ = {};
  }
  return *this;
}

TransformAccessArray::~TransformAccessArray() {
  if (isCreated()) dispose();
}

bool TransformAccessArray::isCreated() const {
  return id_.generation != 0 &&
         detail::nativeSlot(id_.slot).generation.load(std::memory_order_acquire) == id_.generation;
}

TransformAccessArray::Data& TransformAccessArray::data() const { return *liveData(id_, "TransformAccessArray"); }

int TransformAccessArray::length() const { return static_cast<int>(data().transforms.size()); }

Transform* TransformAccessArray::transform(int index) const {
  Data& d = data();
  if (index < 0 || static_cast<size_t>(index) >= d.transforms.size())
    detail::throwIndex(static_cast<size_t>(index), d.transforms.size(), "TransformAccessArray");
  return d.transforms[static_cast<size_t>(index)].get();
}

TransformAccess TransformAccessArray::access(int index) const {
  Data& d = data();
  if (index < 0 || static_cast<size_t>(index) >= d.transforms.size())
    detail::throwIndex(static_cast<size_t>(index), d.transforms.size(), "TransformAccessArray");
  return TransformAccess(id_, static_cast<uint32_t>(index));
}

void TransformAccessArray::dispose() { delete static_cast<Data*>(detail::nativeRelease(id_, "TransformAccessArray")); }

namespace detail {
NativeId captureTransforms(TransformAccessArray& transforms) {
  TransformAccessArray::Data& d = transforms.data();
  for (size_t i = 0; i < d.transforms.size(); ++i) {
    TransformPose& p = d.poses[i];
    // Clears leftovers from an earlier job, the changed bits included, and leaves identity parent
    // matrices for a transform without a parent.
    p = TransformPose{};
    Transform* t = d.transforms[i].get();
    if (!t) continue;
    p.localPosition = t->localPosition();
    p.localRotation = t->localRotation();
    p.localScale = t->localScale();
    if (Transform* parent = t->parent()) {
      p.parentToWorld = parent->localToWorldMatrix();
      p.worldToParent = parent->worldToLocalMatrix();
      p.parentRotation = parent->rotation();
    }
  }
  return transforms.id_;
}

// Writes only components whose bit is set: changed = 5 writes position and scale and leaves the
// rotation the scene has now. Destroyed transforms are skipped.
void writeBackTransforms(NativeId id) {
  NativeSlot& s = nativeSlot(id.slot);
  if (id.generation == 0 || s.generation.load(std::memory_order_acquire) != id.generation) return;  // disposed early
  auto& d = *static_cast<TransformAccessArray::Data*>(s.data);
  for (size_t i = 0; i < d.transforms.size(); ++i) {
    TransformPose& p = d.poses[i];
    Transform* t = d.transforms[i].get();
    if (!t || !p.changed) continue;
    if (p.changed & kPosition) t->setLocalPosition(p.localPosition);
    if (p.changed & kRotation) t->setLocalRotation(p.localRotation);
    if (p.changed & kScale) t->setLocalScale(p.localScale);
    p.changed = 0;
  }
}
}  // namespace detail

bool TransformAccess::isValid() const {
  detail::NativeSlot& s = detail::nativeSlot(array_.slot);
  return array_.generation != 0 && s.generation.load(std::memory_order_acquire) == array_.generation &&
         index_ < s.length;
}

// The accessors go through here, so each call checks the array and index again. `poses` keeps its
// size after construction, so workers on different indices use separate elements.
TransformPose& TransformAccess::pose() const {
  TransformAccessArray::Data* d = liveData(array_, "TransformAccess");
  if (index_ >= d->poses.size()) detail::throwIndex(index_, d->poses.size(), "TransformAccess");
  return d->poses[index_];
}

Vec3 TransformAccess::position() const {
  const TransformPose& p = pose();
  return Vec3(p.parentToWorld * Vec4(p.localPosition, 1.0f));
}

// Inverse of position(). With an unrotated, unscaled parent at (10, 0, 0), local (2, 0, 0) reads
// as world (12, 0, 0), and setting world (15, 0, 0) stores local (5, 0, 0).
void TransformAccess::setPosition(Vec3 world) {
  TransformPose& p = pose();
  p.localPosition = Vec3(p.worldToParent * Vec4(world, 1.0f));
  p.changed |= kPosition;
}

Quat TransformAccess::rotation() const {
  const TransformPose& p = pose();
  return p.parentRotation * p.localRotation;
}

void TransformAccess::setRotation(Quat world) {
  TransformPose& p = pose();
  // World rotation is parent * local, so the parent's inverse goes on the left; the order matters
  // for quaternions.
  p.localRotation = glm::inverse(p.parentRotation) * world;
  p.changed |= kRotation;
}

void TransformAccess::setLocalPosition(Vec3 v) {
  TransformPose& p = pose();
  p.localPosition = v;
  p.changed |= kPosition;
}

void TransformAccess::setLocalRotation(Quat q) {
  TransformPose& p = pose();
  p.localRotation = q;
  p.changed |= kRotation;
}

void TransformAccess::setLocalScale(Vec3 s) {
  TransformPose& p = pose();
  p.localScale = s;
  p.changed |= kScale;
}

// ---- scheduling ------------------------------------------------------------------------

namespace {

#if CRANKSET_JOBS_THREADS
using Arena = tbb::task_arena;
using TaskGroup = tbb::task_group;
#else
// Built without threads (the browser build): there are no workers, so no arena is ever made and
// every job runs inline in complete(), exactly as with --workers 0.
struct Arena {
  template <class F>
  void execute(F&&) {}
};
struct TaskGroup {
  template <class F>
  void run(F&&) {}
  void wait() {}
};
#endif

// `arena` is null when the count is 0, and that null is what sends jobs down the inline path.
struct Pool {
  int workers = -1;  // -1: not set yet, use the default
  std::unique_ptr<Arena> arena;
};

Pool& pool() {
  static Pool p;
  return p;
}

Arena* currentArena() {
  Pool& p = pool();
  if (p.workers < 0) JobSystem::setWorkerCount(JobSystem::defaultWorkerCount());
  return p.arena.get();
}

}  // namespace

int JobSystem::defaultWorkerCount() {
#if CRANKSET_JOBS_THREADS
  int cores = tbb::info::default_concurrency();  // follows the process's CPU affinity
  return cores > 1 ? cores - 1 : 0;
#else
  return 0;
#endif
}

int JobSystem::workerCount() {
  Pool& p = pool();
  return p.workers < 0 ? defaultWorkerCount() : p.workers;
}

void JobSystem::setWorkerCount(int workers) {
  Pool& p = pool();
  if (workers < 0) workers = defaultWorkerCount();
#if !CRANKSET_JOBS_THREADS
  workers = 0;
#endif
  if (workers == p.workers) return;
  p.arena.reset();
  p.workers = workers;
#if CRANKSET_JOBS_THREADS
  if (workers > 0) {
    // One slot kept for the thread that schedules, so it joins the work while it waits.
    p.arena = std::make_unique<Arena>(workers + 1, 1);
    p.arena->initialize();
  }
#endif
}

// Shared by the copies of a JobHandle; the running task has just a raw pointer to it, so it must
// outlive the task.
struct JobHandle::State {
  std::function<void(int, int)> body;
  int length = 0;
  int batchCount = 1;
  bool inOrder = false;
  detail::NativeId transforms;
  Arena* arena = nullptr;  // null: run inline in complete()
  TaskGroup group;
  bool completed = false;

  void run() const {
    if (length <= 0) return;
    if (inOrder || arena == nullptr) {
      // Same batches as the parallel path: length 10 with batchCount 4 gives [0, 4), [4, 8) and
      // [8, 10).
      for (int begin = 0; begin < length; begin += batchCount) body(begin, std::min(length, begin + batchCount));
      return;
    }
    int batches = (length + batchCount - 1) / batchCount;
    if (batches == 1) {
      body(0, length);
      return;
    }
#if CRANKSET_JOBS_THREADS
    // Fixed batch boundaries keep results independent of how the batches are spread.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, batches),
        [this](const tbb::blocked_range<int>& r) {
          for (int b = r.begin(); b != r.end(); ++b) body(b * batchCount, std::min(length, (b + 1) * batchCount));
        },
        tbb::auto_partitioner());
#endif
  }

  void finish() {
    if (completed) return;
    // Set before waiting, so after an exception a second complete() returns quietly and ~State
    // does not run the job again.
    completed = true;
    std::exception_ptr error;
    try {
      // Waiting inside the arena lets this thread run batches, and wait() rethrows what the task
      // threw. Poses are written back after it, when the workers are done with them, and not at
      // all after an error.
      if (arena)
        arena->execute([this] { group.wait(); });
      else
        run();
    } catch (...) {
      error = std::current_exception();
    }
    // Changed poses go back to the scene on the calling thread.
    if (transforms.generation != 0 && !error) detail::writeBackTransforms(transforms);
    if (error) std::rethrow_exception(error);
  }

  // Dropping the last handle still finishes the job, which also keeps this object alive until the
  // task is done. An exception is swallowed, since leaving a destructor with it would end the
  // program.
  ~State() {
    if (!completed) {
      try {
        finish();
      } catch (...) {
      }
    }
  }
};

void JobHandle::complete() {
  if (state_) state_->finish();
}

bool JobHandle::isCompleted() const { return !state_ || state_->completed; }

namespace detail {

JobHandle scheduleRanges(int length, int batchCount, bool inOrder, std::function<void(int, int)> body,
                         TransformAccessArray* transforms) {
  if (length < 0) throw JobError("schedule: negative length " + std::to_string(length));
  auto s = std::make_shared<JobHandle::State>();
  s->body = std::move(body);
  s->length = length;
  // A batchCount of 0 would make run()'s inline loop endless and its batch count divide by zero.
  s->batchCount = batchCount > 0 ? batchCount : 1;
  s->inOrder = inOrder;
  // Poses must be copied before the task starts, since workers read them.
  if (transforms) s->transforms = captureTransforms(*transforms);  // throws when the array is not live
  s->arena = currentArena();
  if (s->arena) {
    JobHandle::State* raw = s.get();
    s->arena->execute([raw] { raw->group.run([raw] { raw->run(); }); });
  }
  return JobHandle(std::move(s));
}

}  // namespace detail

}  // namespace engine
