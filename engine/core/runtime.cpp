#include "engine/core/runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/object_table.h"
#include "engine/core/scheduler.h"
#include "engine/core/scratch.h"

namespace engine {

namespace {
Runtime* g_current = nullptr;
}

Runtime::Runtime() : scheduler_(std::make_unique<Scheduler>()) {
  if (g_current) {
    std::fprintf(stderr, "engine: a second Runtime was made while one exists\n");
    std::abort();
  }
  g_current = this;
  memory::keepThresholdsFixed();
}

Runtime::~Runtime() {
  // Objects go first (their components may still talk to services), then routines, then services.
  for (GameObject* root : roots())
    if (root) destroyObjectTree(root);
  scheduler_.reset();
  // Services go in the reverse order of their making: a later one may use an earlier one.
  std::sort(services_.begin(), services_.end(),
            [](const ServiceEntry& a, const ServiceEntry& b) { return a.made < b.made; });
  while (!services_.empty()) services_.pop_back();
  // Cleared last, because destructors and callbacks run above may still call current().
  g_current = nullptr;
}

Runtime& Runtime::current() {
  if (!g_current) {
    std::fprintf(stderr, "engine: no Runtime exists (make one before creating objects)\n");
    std::abort();
  }
  return *g_current;
}

bool Runtime::exists() { return g_current != nullptr; }

// ---- roots -------------------------------------------------------------------------------

void Runtime::registerRoot(GameObject* o) {
  // The object remembers its slot, so unregisterRoot needs no search.
  o->rootIndex_ = int32_t(roots_.size());
  roots_.push_back(o);
}

void Runtime::unregisterRoot(GameObject* o) {
  if (o->rootIndex_ < 0) return;
  // A hole instead of an erase keeps the other roots' indices and their creation order valid;
  // frame() closes the holes once there are many.
  roots_[size_t(o->rootIndex_)] = nullptr;
  o->rootIndex_ = -1;
  ++rootHoles_;
}

// Returns a copy without the holes, so a caller can destroy or add roots while it walks the
// result.
std::vector<GameObject*> Runtime::roots() const {
  std::vector<GameObject*> out;
  out.reserve(roots_.size() - rootHoles_);
  for (GameObject* o : roots_)
    if (o) out.push_back(o);
  return out;
}

// ---- component life ----------------------------------------------------------------------

Runtime::ActivationBatch::ActivationBatch() { ++Runtime::current().batchDepth_; }

Runtime::ActivationBatch::~ActivationBatch() {
  Runtime& rt = Runtime::current();
  // Only the outermost batch wakes anything; an inner one leaves its components in the shared
  // queue.
  if (--rt.batchDepth_ > 0) return;
  std::vector<Ref<Component>> queue;
  // Swapped out because a wake may open another batch, which would append to the queue being
  // walked. With the depth back at 0, components attached by a wake outside such a batch wake at
  // once.
  queue.swap(rt.batchQueue_);
  for (auto& ref : queue)
    if (Component* c = ref.get())
      if (c->owner_->activeInHierarchy() && !c->isDestroyRequested()) rt.wake(c);
}

void Runtime::componentAttached(Component* c) {
  if (batchDepth_ > 0) {
    batchQueue_.emplace_back(c);
    return;
  }
  if (c->owner_->activeInHierarchy()) wake(c);
}

// Counts hooks on the stack, so a destroy requested from inside one (between frames) waits
// instead of freeing the component whose hook is still running.
struct Runtime::HookScope {
  Runtime& rt;
  explicit HookScope(Runtime& r) : rt(r) { ++rt.hookDepth_; }
  ~HookScope() { --rt.hookDepth_; }
};

void Runtime::wake(Component* c) {
  if (c->woken_) return;
  HookScope hook(*this);
  // Set before onWake, so a nested activation cannot wake the component twice.
  c->woken_ = true;
  c->onWake();
  // onWake may have destroyed the component or deactivated its object; neither may start receiving
  // steps.
  if (c->isDestroyRequested() || !c->owner_->activeInHierarchy()) return;
  if (c->enabled_) startReceivingSteps(c);
}

namespace {
bool before(StepOrder a, StepOrder b) { return std::pair(int(a.group), a.order) < std::pair(int(b.group), b.order); }
}  // namespace

void Runtime::startReceivingSteps(Component* c) {
  if (c->stepIndex_ >= 0) return;
  HookScope hook(*this);
  if (!c->stepOrderRead_) {
    c->stepOrder_ = c->stepOrder();
    c->stepOrderRead_ = true;
  }
  // Appending keeps the list in order unless this one's place comes before the last's; the
  // list is then put in order before the next pass (never during one).
  if (before(c->stepOrder_, lastStepOrder_))
    stepsUnsorted_ = true;
  else
    lastStepOrder_ = c->stepOrder_;
  c->stepIndex_ = int32_t(steps_.size());
  steps_.push_back(c);
  if (!c->started_ && !c->startQueued_) {
    c->startQueued_ = true;
    startQueue_.emplace_back(c);
  }
  c->onEnable();
}

void Runtime::stopReceivingSteps(Component* c) {
  if (c->stepIndex_ < 0) return;
  HookScope hook(*this);
  // The slot is emptied rather than erased: forEachStepping may be walking steps_ by index at this
  // moment, and an erase would make it skip a component.
  steps_[size_t(c->stepIndex_)] = nullptr;
  c->stepIndex_ = -1;
  stepsDirty_ = true;
  c->onDisable();
}

void Runtime::componentEnabledChanged(Component* c) {
  if (!c->owner_->activeInHierarchy() || c->isDestroyRequested()) return;
  if (c->enabled_) {
    if (!c->woken_) {
      // Within a batch the wake is left to the end of the batch, when the builder has set the
      // fields.
      if (batchDepth_ == 0) wake(c);
      return;
    }
    startReceivingSteps(c);
  } else {
    stopReceivingSteps(c);
  }
}

void Runtime::objectActivated(GameObject* o) {
  // Copy: a wake may add components to this object.
  detail::ScratchList<Component*> comps;
  for (auto& c : o->components_) comps.push(c.get());
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i];
    if (c->isDestroyRequested()) continue;
    if (!c->woken_) {
      if (batchDepth_ > 0)
        batchQueue_.emplace_back(c);
      else
        wake(c);
    } else if (c->enabled_) {
      startReceivingSteps(c);
    }
  }
}

void Runtime::objectDeactivated(GameObject* o) {
  // Routines stop before onDisable runs.
  scheduler_->stopForObject(o);
  for (auto& c : o->components_) stopReceivingSteps(c.get());
}

template <class F>
void Runtime::forEachStepping(F&& f) {
  tidySteps();
  // Components that start receiving steps during the pass wait for the next pass.
  ++stepDepth_;
  const size_t n = steps_.size();
  for (size_t i = 0; i < n; ++i)
    if (Component* c = steps_[i]) f(c);
  --stepDepth_;
}

void Runtime::addService(std::type_index type, std::unique_ptr<Service> service) {
  // Read once and stored in the entry, so the list stays sorted even if order() would later answer
  // differently.
  const ServiceOrder order = service->order();
  // Pairs compare by phase first, then by order: Input with order 10 gives (1, 10), which goes
  // after (1, 0) and before Ui's (2, 0).
  auto key = [](ServiceOrder o) { return std::pair(int(o.phase), o.order); };
  // After every service of the same or an earlier place, so ties keep the order of making.
  auto at = std::find_if(services_.begin(), services_.end(),
                         [&](const ServiceEntry& e) { return key(order) < key(e.order); });
  services_.insert(at, ServiceEntry{type, std::move(service), order, servicesMade_++});
}

// Keeps its place by service, not by index. If B at index 1 of [A, B] makes N, which sorts first,
// the list becomes [N, A, B]; the search finds B at 2 and the walk goes on from 3, so B is not
// called twice and N waits for the next hook.
template <class F>
void Runtime::forEachService(F&& f) {
  for (size_t i = 0; i < services_.size(); ++i) {
    Service* s = services_[i].service.get();
    f(*s);
    // A service made during the call took its place in the list: carry on after this one.
    if (services_[i].service.get() != s)
      for (size_t j = 0; j < services_.size(); ++j)
        if (services_[j].service.get() == s) i = j;
  }
}

namespace {
// The order of a stable sort (ties keep their order) without the standard one's temporary
// buffer: runs of 16 sorted by insertion, then merged through a buffer kept from call to call.
template <class T, class Less>
void stableSort(std::vector<T>& v, Less less) {
  constexpr size_t kRun = 16;
  const size_t n = v.size();
  for (size_t lo = 0; lo < n; lo += kRun)
    for (size_t i = lo + 1; i < std::min(n, lo + kRun); ++i) {
      T x = std::move(v[i]);
      size_t j = i;
      for (; j > lo && less(x, v[j - 1]); --j) v[j] = std::move(v[j - 1]);
      v[j] = std::move(x);
    }
  if (n <= kRun) return;
  static thread_local std::vector<T> buffer;
  // Grown with the sorted vector's own room, so a sort allocates only when that vector did.
  if (buffer.capacity() < v.capacity()) buffer.reserve(v.capacity());
  buffer.resize(n);
  for (size_t width = kRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width);
      std::merge(std::make_move_iterator(v.begin() + lo), std::make_move_iterator(v.begin() + mid),
                 std::make_move_iterator(v.begin() + mid), std::make_move_iterator(v.begin() + hi), buffer.begin() + lo,
                 less);
    }
    v.swap(buffer);
  }
  buffer.clear();
}
}  // namespace

void Runtime::tidySteps() {
  if (!stepsDirty_ && !stepsUnsorted_) return;
  std::erase(steps_, nullptr);
  if (stepsUnsorted_)  // stable: a place's components keep the order they began stepping in
    stableSort(steps_, [](const Component* a, const Component* b) { return before(a->stepOrder_, b->stepOrder_); });
  for (size_t i = 0; i < steps_.size(); ++i) steps_[i]->stepIndex_ = int32_t(i);
  lastStepOrder_ = steps_.empty() ? StepOrder{StepGroup::Input, INT_MIN} : steps_.back()->stepOrder_;
  stepsDirty_ = stepsUnsorted_ = false;
}

void Runtime::runStarts() {
  static thread_local std::vector<Ref<Component>> starting;
  while (!startQueue_.empty()) {
    starting.swap(startQueue_);
    // In declared order as the steps are (a destroyed one, read as empty, sorts last).
    stableSort(starting, [](const Ref<Component>& a, const Ref<Component>& b) {
      const Component* x = a.get();
      const Component* y = b.get();
      return x && (!y || before(x->stepOrder_, y->stepOrder_));
    });
    for (auto& ref : starting) {
      Component* c = ref.get();
      if (!c) continue;
      c->startQueued_ = false;
      if (c->stepIndex_ >= 0 && !c->started_) {
        c->started_ = true;
        c->onStart();
      }
    }
    starting.clear();
  }
}

// ---- destroy -----------------------------------------------------------------------------

// Marks the whole tree, so lookups stop finding what is about to go.
static void markTreeDestroyRequested(GameObject* g) {
  g->markDestroyRequested();
  for (Transform* ch : g->transform()->children()) markTreeDestroyRequested(ch->gameObject());
}

void Runtime::requestDestroy(Object* o, float delay) {
  if (!o) return;
  // A transform is part of its game object, so destroying it means destroying the whole object.
  if (o->kind() == ObjectKind::Transform) o = static_cast<Transform*>(o)->gameObject();
  if (delay <= 0) {
    // A second immediate request adds nothing. A delayed request does not set the flag, so the
    // object stays in normal use until its time comes.
    if (o->destroyRequested_) return;
    o->destroyRequested_ = true;
    if (o->kind() == ObjectKind::GameObject) markTreeDestroyRequested(static_cast<GameObject*>(o));
  }
  // Stores a handle, not a pointer, because the object may be gone before the request is due. A
  // delay of 2 at time 3 is due at 5, while -1 is due at the next flush.
  pendingDestroys_.push_back({o->handle(), delay <= 0 ? -1.0 : clock_.time + delay});
  // Between frames, with no hook on the stack, there is nothing to wait for, so the destroy
  // happens at once.
  if (!inFrame_ && hookDepth_ == 0 && delay <= 0) flushDestroys();
}

void Runtime::flushDestroys() {
  // A destroy callback may request more destroys: keep going until none is due.
  for (;;) {
    std::vector<PendingDestroy> due;  // local: a destroy callback may flush again
    if (pendingDestroys_.empty()) return;
    // Moves the requests that are not yet due to the front: at time 5, one due at 7 stays while
    // those at -1 and 5 go. std::partition does not keep order, so destroys in one batch must not
    // rely on the order of their requests.
    auto keep = std::partition(pendingDestroys_.begin(), pendingDestroys_.end(),
                               [&](const PendingDestroy& p) { return p.at > clock_.time; });
    due.assign(keep, pendingDestroys_.end());
    pendingDestroys_.erase(keep, pendingDestroys_.end());
    if (due.empty()) return;
    for (auto& p : due)
      if (Object* o = detail::resolve(p.handle)) destroyNow(o);
  }
}

void Runtime::destroyNow(Object* o) {
  if (!o) return;
  switch (o->kind()) {
    case ObjectKind::Transform:
      destroyObjectTree(static_cast<Transform*>(o)->gameObject());
      break;
    case ObjectKind::GameObject:
      destroyObjectTree(static_cast<GameObject*>(o));
      break;
    case ObjectKind::Component:
      destroyComponent(static_cast<Component*>(o));
      break;
    case ObjectKind::Other:
      break;
  }
}

void Runtime::destroyComponent(Component* c) {
  // The callbacks below may ask to destroy this component again; the flag ends that nested call.
  if (c->dying_) return;
  c->dying_ = true;
  c->destroyRequested_ = true;
  stopReceivingSteps(c);
  // onDestroy pairs with onWake: a component that never woke gets neither.
  if (c->woken_) c->onDestroy();
  GameObject* owner = c->owner_;
  auto& list = owner->components_;
  // Searched only after the callbacks, which may have changed the list.
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
  if (it != list.end()) list.erase(it);  // deletes the component
}

void Runtime::collectTree(GameObject* g, std::vector<GameObject*>& out) {
  // A subtree already being destroyed by an outer call is left to that call, so no object is
  // collected or deleted twice.
  if (g->dying_) return;
  g->dying_ = true;
  g->destroyRequested_ = true;
  out.push_back(g);
  for (Transform* ch : g->transform_.children()) collectTree(ch->gameObject(), out);
}

// Works in passes over the whole tree: collect and mark, stop routines and steps, call onDestroy,
// unlink the root, then delete. Each onDestroy therefore runs while the tree's objects still exist
// and none of their components receives steps.
void Runtime::destroyObjectTree(GameObject* root) {
  if (root->dying_) return;
  // Scratch lists are reused (a destroy callback may destroy again, hence one per depth).
  if (treeScratch_.size() <= treeDepth_) treeScratch_.emplace_back();
  std::vector<GameObject*>& tree = treeScratch_[treeDepth_++];  // pre-order
  tree.clear();
  collectTree(root, tree);
  for (GameObject* g : tree) {
    if (!scheduler_->routines.empty()) scheduler_->stopForObject(g);
    // By index with the size read again on each turn, because onDisable may add components and
    // reallocate the list.
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      c->destroyRequested_ = true;
      stopReceivingSteps(c);
    }
  }
  for (GameObject* g : tree)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (c->woken_ && !c->dying_) {
        c->dying_ = true;
        c->onDestroy();
      }
    }
  // Components added by destroy callbacks to a dying object never woke; they go with it.
  if (root->transform_.parent())
    root->transform_.detachFromParent();
  else
    unregisterRoot(root);
  // Pre-order puts a parent before its children, so the reverse walk deletes children first. The
  // child list is cleared before the delete because its pointers already lead to deleted objects.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    GameObject* g = *it;
    g->transform_.children_.clear();
    g->transform_.parent_ = nullptr;
    delete g;
  }
  tree.clear();
  // Releases this depth's scratch list only now: a nested destroy from a callback had to take the
  // next one.
  --treeDepth_;
}

// ---- frame -------------------------------------------------------------------------------

const char* const FrameTiming::kNames[FrameTiming::kPhases] = {
    "input", "physics", "update", "timers, routines, tweens", "late update", "render", "end of frame"};

// Each done() charges the time since the previous done(), or since construction, to the given
// phase. With a null target it never reads the clock.
struct Runtime::PhaseClock {
  using clock = std::chrono::steady_clock;
  FrameTiming* out;
  clock::time_point last;
  explicit PhaseClock(FrameTiming* t) : out(t) {
    if (out) last = clock::now();
  }
  void done(int phase) {
    if (!out) return;
    const clock::time_point now = clock::now();
    out->seconds[phase] = std::chrono::duration<double>(now - last).count();
    last = now;
  }
};

void Runtime::setPhaseTiming(bool on) {
  timingPhases_ = on;
  // Zeroed so that lastFrameTiming() does not go on showing the last timed frame.
  if (!on) timing_ = {};
}

// Turns variable frame time into fixed steps and carries the rest over: 0.005 left plus 0.05 new
// makes two steps of 0.02 and leaves 0.015. fixedDeltaTime must be above zero for the loop to end.
void Runtime::runPhysicsSteps() {
  Clock& c = clock_;
  c.physicsAccumulator += c.scaledDelta;
  const double step = c.fixedDeltaTime;
  // The tolerance keeps rounding in the accumulator from dropping a step.
  while (c.physicsAccumulator + 1e-9 >= step) {
    c.physicsAccumulator -= step;
    // A step taken through the tolerance can leave a tiny negative rest, which is dropped.
    if (c.physicsAccumulator < 0) c.physicsAccumulator = 0;
    c.fixedTime += step;
    ++c.physicsStepCount;
    c.inPhysicsStep = true;
    forEachStepping([](Component* comp) { comp->onPhysicsStep(); });
    forEachService([&](Service& s) { s.onPhysicsStep(c.fixedDeltaTime); });
    c.inPhysicsStep = false;
  }
}

void Runtime::frame(double realDeltaSeconds) {
  inFrame_ = true;
  Clock& c = clock_;
  c.unscaledDeltaTime = float(realDeltaSeconds);
  c.unscaledDelta = realDeltaSeconds;
  const double scaled = std::min(realDeltaSeconds, double(c.maximumDeltaTime)) * double(c.timeScale);
  c.scaledDelta = scaled;
  c.deltaTime = float(scaled);
  c.time += scaled;
  c.unscaledTime += realDeltaSeconds;
  ++c.frameCount;

  // Phase times only while someone reads them (the developer overlay): a clock read per phase.
  PhaseClock phase(timingPhases_ ? &timing_ : nullptr);
  forEachService([](Service& s) { s.onFrameBegin(); });
  phase.done(0);
  runStarts();  // first-frame steps come before a component's first physics step too
  runPhysicsSteps();
  phase.done(1);
  runStarts();
  forEachStepping([](Component* comp) { comp->onUpdate(); });
  phase.done(2);
  scheduler_->runDelayed(c.time);
  scheduler_->runRoutines(false);
  forEachService([](Service& s) { s.onAfterUpdate(); });
  phase.done(3);
  forEachStepping([](Component* comp) { comp->onLateUpdate(); });
  phase.done(4);
  forEachService([](Service& s) { s.onRender(); });
  phase.done(5);
  scheduler_->runRoutines(true);
  flushDestroys();
  if (pendingScene_ >= 0) {
    int index = std::exchange(pendingScene_, -1);
    doLoadScene(index);
  }
  tidySteps();
  if (rootHoles_ > 64 && rootHoles_ * 2 > roots_.size()) {
    size_t w = 0;
    for (GameObject* o : roots_)
      if (o) {
        o->rootIndex_ = int32_t(w);
        roots_[w++] = o;
      }
    roots_.resize(w);
    rootHoles_ = 0;
  }
  forEachService([](Service& s) { s.onFrameEnd(); });
  phase.done(6);
  inFrame_ = false;
}

// ---- scenes ------------------------------------------------------------------------------

void Runtime::registerScene(int buildIndex, SceneDefinition definition) {
  // Registering a known index replaces its definition, so an index appears once in scenes_.
  for (auto& [index, def] : scenes_)
    if (index == buildIndex) {
      def = std::move(definition);
      return;
    }
  scenes_.emplace_back(buildIndex, std::move(definition));
}

bool Runtime::hasScene(int buildIndex) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](auto& e) { return e.first == buildIndex; });
}

const std::string& Runtime::activeSceneName() const {
  // Gives the returned reference something lasting to point to when no scene is active.
  static const std::string none;
  for (auto& [index, def] : scenes_)
    if (index == activeScene_) return def.name;
  return none;
}

void Runtime::loadScene(int buildIndex) {
  if (!hasScene(buildIndex)) {
    log::error("Scene with build index {0} is not registered", buildIndex);
    return;
  }
  // One request is held: the last loadScene of a frame wins.
  pendingScene_ = buildIndex;
}

void Runtime::loadSceneImmediate(int buildIndex) {
  if (inComponentStep()) {
    log::error(
        "loadSceneImmediate({0}) is refused inside a component step, where it would change the world "
        "under the running frame; use loadScene({0}), which loads at the end of the frame",
        buildIndex);
    return;
  }
  if (!hasScene(buildIndex)) {
    log::error("Scene with build index {0} is not registered", buildIndex);
    return;
  }
  doLoadScene(buildIndex);
}

void Runtime::doLoadScene(int buildIndex) {
  forEachService([](Service& s) { s.onSceneUnloading(); });
  for (GameObject* root : roots())
    if (!root->survivesLoads_) destroyObjectTree(root);
  flushDestroys();
  activeScene_ = buildIndex;
  sceneHistory_.push(buildIndex);
  const SceneDefinition* def = nullptr;
  for (auto& [index, d] : scenes_)
    if (index == buildIndex) def = &d;
  {
    ActivationBatch batch;
    if (def && def->build) def->build();
  }
  forEachService([&](Service& s) { s.onSceneLoaded(buildIndex); });
}

void Runtime::setApplicationPaused(bool paused) {
  // Only a change is reported, so repeated calls do not repeat the callbacks.
  if (paused_ == paused) return;
  paused_ = paused;
  // Gathered before the first callback, so objects made by a callback do not disturb the walk.
  std::vector<Component*> all;
  for (GameObject* root : roots()) {
    auto part = root->componentsInChildren<Component>(false);
    all.insert(all.end(), part.begin(), part.end());
  }
  for (Component* c : all)
    if (c->woken_ && c->enabled_) c->onApplicationPause(paused);
  forEachService([&](Service& s) { s.onApplicationPause(paused); });
}

}  // namespace engine
