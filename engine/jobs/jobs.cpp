#include "engine/jobs/jobs.h"

#if CRANKSET_JOBS_THREADS
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

#include <exception>
#include <mutex>

#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

namespace detail {
namespace {

// Live generations are even; a released slot holds an odd one until it is reused.
struct Registry {
  std::mutex mutex;
  uint32_t used = 0;  // slots handed out at least once
  std::vector<uint32_t> free;
  std::size_t live = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

NativeId nativeAllocate(void* data, std::size_t length, bool owned) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  uint32_t slot;
  if (!r.free.empty()) {
    slot = r.free.back();
    r.free.pop_back();
  } else {
    if (r.used == kNativeChunkSize * kNativeMaxChunks) throw JobError("too many native allocations alive at once");
    slot = r.used++;
    NativeSlot*& chunk = nativeChunks[slot / kNativeChunkSize];
    if (!chunk) chunk = new NativeSlot[kNativeChunkSize];  // lives as long as the program
  }
  NativeSlot& s = nativeSlot(slot);
  s.data = data;
  s.length = length;
  s.owned = owned;
  uint32_t g = s.generation.load(std::memory_order_relaxed) + 1;
  if (g == 0) g = 2;
  s.generation.store(g, std::memory_order_release);
  ++r.live;
  return {slot, g};
}

void* nativeRelease(NativeId id, const char* what) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (id.generation == 0) throw JobError(std::string(what) + ": dispose of an array that was never created");
  NativeSlot& s = nativeSlot(id.slot);
  if (s.generation.load(std::memory_order_relaxed) != id.generation)
    throw JobError(std::string(what) + ": disposed twice (this handle's array was already disposed)");
  s.generation.store(id.generation + 1, std::memory_order_release);
  void* data = s.owned ? s.data : nullptr;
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

namespace detail {
// What the job system may do to a transform beyond its public interface.
struct TransformJobAccess {
  static uint32_t& mark(Transform& t) { return t.jobMark_; }
  /// The local pose as one change (one dirty walk instead of three).
  static void setLocalPose(Transform& t, Vec3 p, Quat q, Vec3 s) {
    t.localPosition_ = p;
    t.localRotation_ = q;
    t.localScale_ = s;
    t.markDirty();
  }
};
}  // namespace detail

struct TransformAccessArray::Data {
  std::vector<Ref<Transform>> transforms;
  std::vector<TransformPose> poses;
  std::vector<ParentFrame> frames;  // the parents' world frames at capture
  // Per index: may be written back in blocks on any thread (no children, not watched, once in
  // the array); cleared by a block that finds otherwise, leaving the index to writeBackRest.
  std::vector<uint8_t> blockSafe;
  // Whether some transform is listed twice: found by a capture on one thread, kept until the
  // transforms are replaced by others. Only an array known to list each once is captured in
  // blocks on the workers.
  enum class Listing : uint8_t { Unknown, EachOnce, Repeats } listing = Listing::Unknown;
  std::vector<uint8_t> batchWaits;   // runTransforms: per batch, whether it waits for parents' frames
  std::vector<Transform*> captured;  // captureBlock: each index's transform (valid until complete)
};

namespace {
constexpr uint8_t kPosition = 1, kRotation = 2, kScale = 4;

TransformAccessArray::Data* liveData(detail::NativeId id, const char* what) {
  detail::NativeSlot& s = detail::nativeSlot(id.slot);
  if (id.generation == 0 || s.generation.load(std::memory_order_acquire) != id.generation)
    detail::throwNotLive(id, what);
  return static_cast<TransformAccessArray::Data*>(s.data);
}

TransformAccessArray::Data* dataIfLive(detail::NativeId id) {
  detail::NativeSlot& s = detail::nativeSlot(id.slot);
  if (id.generation == 0 || s.generation.load(std::memory_order_acquire) != id.generation) return nullptr;
  return static_cast<TransformAccessArray::Data*>(s.data);
}

bool blockSafeNow(const Transform& t) { return t.childCount() == 0 && !t.watched(); }

// Unchanged parts keep the transform's current values (the main thread may have set them).
void writeBack(Transform& t, TransformPose& p) {
  const Vec3 position = (p.changed & kPosition) ? p.localPosition : t.localPosition();
  const Quat rotation = (p.changed & kRotation) ? glm::normalize(p.localRotation) : t.localRotation();
  const Vec3 scale = (p.changed & kScale) ? p.localScale : t.localScale();
  detail::TransformJobAccess::setLocalPose(t, position, rotation, scale);
  p.changed = 0;
}
}  // namespace

TransformAccessArray::TransformAccessArray(std::span<Transform* const> transforms) {
  auto d = std::make_unique<Data>();
  d->transforms.assign(transforms.begin(), transforms.end());
  d->poses.resize(transforms.size());
  d->blockSafe.resize(transforms.size());
  d->captured.resize(transforms.size());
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

void TransformAccessArray::setTransforms(std::span<Transform* const> transforms) {
  Data& d = data();
  if (transforms.size() != d.transforms.size())
    throw JobError("TransformAccessArray::setTransforms: " + std::to_string(transforms.size()) +
                   " transforms for an array of " + std::to_string(d.transforms.size()));
  bool same = true;
  for (size_t i = 0; i < transforms.size(); ++i) {
    // Handles are never reused, so equal handles are the same object without a lookup.
    const detail::Handle h = transforms[i] ? static_cast<const Object*>(transforms[i])->handle() : detail::Handle{};
    if (d.transforms[i].handle() != h) {
      d.transforms[i] = transforms[i];
      same = false;
    }
  }
  if (!same) d.listing = Data::Listing::Unknown;
}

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
NativeId liveArrayId(const TransformAccessArray& transforms) {
  transforms.data();  // throws when not live
  return transforms.id_;
}

NativeId captureTransforms(TransformAccessArray& transforms) {
  TransformAccessArray::Data& d = transforms.data();
  d.frames.clear();
  const Transform* lastParent = nullptr;
  bool repeats = false;
  for (size_t i = 0; i < d.transforms.size(); ++i) {
    TransformPose& p = d.poses[i];
    p = TransformPose{};
    d.blockSafe[i] = 0;
    Transform* t = d.transforms[i].get();
    if (!t) continue;
    p.localPosition = t->localPosition();
    p.localRotation = t->localRotation();
    p.localScale = t->localScale();
    if (Transform* parent = t->parent()) {
      if (parent != lastParent) {  // siblings side by side share their parent's frame
        d.frames.push_back({parent->localToWorldMatrix(), parent->worldToLocalMatrix(), parent->rotation()});
        lastParent = parent;
      }
      p.parentFrame = static_cast<int32_t>(d.frames.size() - 1);
    }
    // A transform listed twice is written back in index order on the calling thread.
    uint32_t& mark = TransformJobAccess::mark(*t);
    if (mark != 0) {
      d.blockSafe[mark - 1] = 0;
      repeats = true;
    } else {
      d.blockSafe[i] = blockSafeNow(*t) ? 1 : 0;
    }
    mark = static_cast<uint32_t>(i + 1);
  }
  for (auto& r : d.transforms)
    if (Transform* t = r.get()) TransformJobAccess::mark(*t) = 0;
  using Listing = TransformAccessArray::Data::Listing;
  d.listing = repeats ? Listing::Repeats : Listing::EachOnce;
  return transforms.id_;
}

#if CRANKSET_JOBS_THREADS
namespace {
constexpr int32_t kFrameLater = -2;  // a parentFrame to fill in: the transform has a parent

// The capture spread over the workers, for arrays that list each transform once: the poses in
// blocks on any thread (the main thread waits, so the scene holds still), then the parents'
// frames in index order on the calling thread (reading a world matrix may update its cache).
bool capturableInBlocks(const TransformAccessArray& transforms) {
  return liveData(liveArrayId(transforms), "TransformAccessArray")->listing ==
         TransformAccessArray::Data::Listing::EachOnce;
}

// Returns whether some transform of the block has a parent (its frame is still to be found).
bool captureBlock(NativeId id, int begin, int end) {
  TransformAccessArray::Data& d = *liveData(id, "TransformAccessArray");
  bool parented = false;
  for (int i = begin; i < end; ++i) {
    const size_t k = static_cast<size_t>(i);
    TransformPose& p = d.poses[k];
    p = TransformPose{};
    d.blockSafe[k] = 0;
    Transform* t = d.transforms[k].get();
    d.captured[k] = t;
    if (!t) continue;
    p.localPosition = t->localPosition();
    p.localRotation = t->localRotation();
    p.localScale = t->localScale();
    if (t->parent()) {
      p.parentFrame = kFrameLater;
      parented = true;
    }
    d.blockSafe[k] = blockSafeNow(*t) ? 1 : 0;
  }
  return parented;
}

// runTransforms' write-back of a batch right after its run: nothing can have changed since
// captureBlock, so the transforms it found are still the ones to write.
void writeBackCaptured(NativeId id, int begin, int end) {
  TransformAccessArray::Data& d = *liveData(id, "TransformAccessArray");
  for (int i = begin; i < end; ++i) {
    const size_t k = static_cast<size_t>(i);
    TransformPose& p = d.poses[k];
    if (d.blockSafe[k] && p.changed) writeBack(*d.captured[k], p);
  }
}

void captureParentFrames(NativeId id) {
  TransformAccessArray::Data& d = *liveData(id, "TransformAccessArray");
  d.frames.clear();
  const Transform* lastParent = nullptr;
  for (size_t i = 0; i < d.transforms.size(); ++i) {
    TransformPose& p = d.poses[i];
    if (p.parentFrame != kFrameLater) continue;
    Transform* parent = d.transforms[i].get()->parent();
    if (parent != lastParent) {
      d.frames.push_back({parent->localToWorldMatrix(), parent->worldToLocalMatrix(), parent->rotation()});
      lastParent = parent;
    }
    p.parentFrame = static_cast<int32_t>(d.frames.size() - 1);
  }
}
}  // namespace
#endif

void writeBackBlock(NativeId id, int begin, int end) {
  TransformAccessArray::Data* d = dataIfLive(id);
  if (!d) return;  // disposed early
  for (int i = begin; i < end; ++i) {
    const size_t k = static_cast<size_t>(i);
    TransformPose& p = d->poses[k];
    if (!d->blockSafe[k] || !p.changed) continue;
    Transform* t = d->transforms[k].get();
    if (!t) continue;
    // Children or a watcher gained since the capture: the calling thread writes it.
    if (!blockSafeNow(*t)) {
      d->blockSafe[k] = 0;
      continue;
    }
    writeBack(*t, p);
  }
}

void writeBackRest(NativeId id) {
  TransformAccessArray::Data* d = dataIfLive(id);
  if (!d) return;
  for (size_t i = 0; i < d->transforms.size(); ++i) {
    TransformPose& p = d->poses[i];
    if (d->blockSafe[i] || !p.changed) continue;
    if (Transform* t = d->transforms[i].get()) writeBack(*t, p);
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

const ParentFrame* TransformAccess::frame(const TransformPose& p) const {
  if (p.parentFrame < 0) return nullptr;
  return &liveData(array_, "TransformAccess")->frames[static_cast<size_t>(p.parentFrame)];
}

Vec3 TransformAccess::position() const {
  const TransformPose& p = pose();
  const ParentFrame* f = frame(p);
  return f ? Vec3(f->parentToWorld * Vec4(p.localPosition, 1.0f)) : p.localPosition;
}

void TransformAccess::setPosition(Vec3 world) {
  TransformPose& p = pose();
  const ParentFrame* f = frame(p);
  p.localPosition = f ? Vec3(f->worldToParent * Vec4(world, 1.0f)) : world;
  p.changed |= kPosition;
}

Quat TransformAccess::rotation() const {
  const TransformPose& p = pose();
  const ParentFrame* f = frame(p);
  return f ? f->parentRotation * p.localRotation : p.localRotation;
}

void TransformAccess::setRotation(Quat world) {
  TransformPose& p = pose();
  const ParentFrame* f = frame(p);
  p.localRotation = f ? glm::inverse(f->parentRotation) * world : world;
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

#if CRANKSET_JOBS_THREADS
// Transforms captured and written back per block when a transform job is spread over the workers.
constexpr int kTransformBlock = 1024;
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

// The poses of a transform job at schedule time: in blocks on the workers when the job will be
// spread over them, else on the calling thread.
detail::NativeId capture(TransformAccessArray& transforms, Arena* arena) {
#if CRANKSET_JOBS_THREADS
  const int n = transforms.length();  // throws when the array is not live
  if (arena && n > kTransformBlock && detail::capturableInBlocks(transforms)) {
    const detail::NativeId id = detail::liveArrayId(transforms);
    std::atomic<bool> parented{false};
    arena->execute([id, n, &parented] {
      tbb::parallel_for(tbb::blocked_range<int>(0, n, kTransformBlock),
                        [id, &parented](const tbb::blocked_range<int>& r) {
                          if (detail::captureBlock(id, r.begin(), r.end()))
                            parented.store(true, std::memory_order_relaxed);
                        });
    });
    if (parented.load(std::memory_order_relaxed)) detail::captureParentFrames(id);
    return id;
  }
#else
  (void)arena;
#endif
  return detail::captureTransforms(transforms);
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
    completed = true;
    std::exception_ptr error;
    try {
      if (arena)
        arena->execute([this] { group.wait(); });
      else
        run();
    } catch (...) {
      error = std::current_exception();
    }
    if (transforms.generation != 0 && !error) writeBackPoses();
    if (error) std::rethrow_exception(error);
  }

  // Changed poses go back to the scene before complete() returns: the block-safe ones spread over
  // the workers, then the rest in index order on the calling thread.
  void writeBackPoses() {
#if CRANKSET_JOBS_THREADS
    if (arena && length > kTransformBlock) {
      const detail::NativeId id = transforms;
      const int n = length;
      arena->execute([id, n] {
        tbb::parallel_for(tbb::blocked_range<int>(0, n, kTransformBlock),
                          [id](const tbb::blocked_range<int>& r) { detail::writeBackBlock(id, r.begin(), r.end()); });
      });
    } else {
      detail::writeBackBlock(transforms, 0, length);
    }
#else
    detail::writeBackBlock(transforms, 0, length);
#endif
    detail::writeBackRest(transforms);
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
                         TransformAccessArray* transforms, bool single) {
  if (length < 0) throw JobError("schedule: negative length " + std::to_string(length));
  auto s = std::make_shared<JobHandle::State>();
  s->body = std::move(body);
  s->length = length;
  s->batchCount = batchCount > 0 ? batchCount : 1;
  s->inOrder = inOrder;
  s->arena = currentArena();
  if (!single && length <= kInlineLength) s->arena = nullptr;      // runs in complete()
  if (transforms) s->transforms = capture(*transforms, s->arena);  // throws when the array is not live
  if (s->arena) {
    JobHandle::State* raw = s.get();
    s->arena->execute([raw] { raw->group.run([raw] { raw->run(); }); });
  }
  return JobHandle(std::move(s));
}

void runTransformBatches(TransformAccessArray& transforms, int batchCount, std::function<void(int, int)> body) {
  Arena* arena = currentArena();
  const int n = transforms.length();  // throws when the array is not live
#if CRANKSET_JOBS_THREADS
  if (arena && n > kInlineLength && capturableInBlocks(transforms)) {
    const NativeId id = liveArrayId(transforms);
    const int batch = batchCount > 0 ? batchCount : 1;
    const int batches = (n + batch - 1) / batch;
    // Each batch is captured, run and written back by the thread that takes it, while it is in
    // that thread's cache. A batch with a child in it waits for its parents' frames, which the
    // calling thread finds in index order after the first pass (a world matrix may be computed on
    // reading it); transforms with children or a watcher are written back in index order last.
    std::vector<uint8_t>& waiting = liveData(id, "TransformAccessArray")->batchWaits;
    waiting.assign(size_t(batches), 0);
    std::atomic<bool> anyWaiting{false};
    auto runBatch = [&body, id, batch, n](int b) {
      const int begin = b * batch, end = std::min(n, begin + batch);
      body(begin, end);
      writeBackCaptured(id, begin, end);
    };
    arena->execute([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, batches), [&](const tbb::blocked_range<int>& r) {
        for (int b = r.begin(); b != r.end(); ++b) {
          if (captureBlock(id, b * batch, std::min(n, (b + 1) * batch))) {
            waiting[size_t(b)] = 1;
            anyWaiting.store(true, std::memory_order_relaxed);
            continue;
          }
          runBatch(b);
        }
      });
    });
    if (anyWaiting.load(std::memory_order_relaxed)) {
      captureParentFrames(id);
      arena->execute([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, batches), [&](const tbb::blocked_range<int>& r) {
          for (int b = r.begin(); b != r.end(); ++b)
            if (waiting[size_t(b)]) runBatch(b);
        });
      });
    }
    writeBackRest(id);
    return;
  }
#endif
  (void)arena;
  scheduleRanges(n, batchCount, false, std::move(body), &transforms).complete();
}

}  // namespace detail

}  // namespace engine
