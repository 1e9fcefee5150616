#pragma once
// The runtime: owns every object, runs the frame loop and loads scenes.
//
// One frame, in order:
//   1. frame begin: services read input (Service::onFrameBegin)
//   2. physics steps: as many fixed steps as the scaled elapsed time needs; each runs the
//      components' onPhysicsStep, then Service::onPhysicsStep (simulation and contact calls)
//   3. onStart for components that have not started (also before step 2), then onUpdate
//   4. delayed calls, then routines, then Service::onAfterUpdate (tweens)
//   5. onLateUpdate
//   6. Service::onRender
//   7. routines waiting for the end of the frame
//   8. deferred destroys, then a pending scene load
//   9. Service::onFrameEnd (the preference store commits here)
//
// Every service hook (frame begin, physics step, after update, render, frame end, scene and
// pause calls) visits the services by their declared phase, then by their order within it
// (lower first), then in the order they were made; so no service's place depends on who
// happened to use it first. A service made during a hook takes its place at once: it runs in
// that hook if its place comes after the service being called.
//
//   phase       order  service                   what depends on the place
//   FrameStart      0  AudioSystem               mixes up to this frame's time before it starts sounds
//   Input           0  InputService              this frame's touches, before anyone reads them
//   Input          10  SdkService                callbacks asked for in an earlier frame
//   Ui              0  ui::EventSystem           pointer events after the input; the UI draw list
//                                                before the renderer draws it
//   Physics         0  physics World             the simulation, its contact and particle hit calls
//   Physics        10  picking::PickingService   pointer presses on colliders, after the input (frame begin)
//   Update          0  AnimationSystem           animators after the components' updates
//   Update         10  TweenSystem               tweens after the animators (they win on a shared field)
//   Update         20  NavigationService         agents after the updates that set their goals
//   Update         30  CallbackTimers (toolkit)  repeating timer tasks
//   Render          0  render::Renderer          cameras, then the UI list over them; shows the frame
//   FrameEnd        0  GameSounds (game)         sounds for what the frame moved
//   FrameEnd      100  PrefsService              commits what the whole frame saved
//
// Components take part in each step (first-frame onStart, onPhysicsStep, onUpdate,
// onLateUpdate) by their declared StepOrder (component.h): by group, then by order within it
// (lower first), then in the order they began receiving steps; so a component's place never
// depends on the order a builder added it in. One that starts receiving steps during a pass
// joins at its place from the next pass.
//
//   group   components (game)          what depends on the place
//   Input   PlayerCtr, AIRacerCtr      a tap or a strategy becomes the racer's force this frame
//   Logic   everything that says nothing
//   Motion  Racer                      speed and position from this frame's force; the places
//   Follow  BikeCtr, UI_RaceBarCtr     the pedalling bike and the progress bar show this frame's move
//
// Component steps must not change the world at once: loadSceneImmediate() and
// destroyImmediate() are refused inside them (an error names loadScene() and destroy(), which
// act at the frame end); tools and tests call them between frames.
//
// There is one current runtime per process at a time (tests make a fresh one per case). Making
// one also fixes the C allocator's thresholds for a long run (engine/core/memory.h).
#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/latest.h"

namespace engine {

/// Where a service's hooks run among the other services' (see the table above).
enum class ServicePhase { FrameStart, Input, Ui, Physics, Update, Render, FrameEnd };
struct ServiceOrder {
  ServicePhase phase = ServicePhase::Update;
  int order = 0;  // within the phase, lower first
};

/// An engine facility that takes part in the frame (physics, tweens, input, rendering, ...).
/// Made on first use by Runtime::service<T>() and destroyed with the runtime, after its objects,
/// in the reverse order of their making.
class Service {
 public:
  virtual ~Service() = default;
  /// Its place in every hook; read once, when the service is made.
  virtual ServiceOrder order() const = 0;
  virtual void onFrameBegin() {}
  virtual void onPhysicsStep(float fixedDeltaTime) { (void)fixedDeltaTime; }
  virtual void onAfterUpdate() {}
  virtual void onRender() {}
  virtual void onFrameEnd() {}
  /// Before the objects of the old scene are destroyed by a scene load.
  virtual void onSceneUnloading() {}
  /// After a scene has been built and its objects woken.
  virtual void onSceneLoaded(int buildIndex) { (void)buildIndex; }
  /// Runs when the application pauses or resumes.
  virtual void onApplicationPause(bool paused) { (void)paused; }
};

/// A scene as code: a builder that makes the scene's objects.
struct SceneDefinition {
  std::string name;
  std::function<void()> build;
};

/// Clock state; read it through Time (time.h).
struct Clock {
  double time = 0;              // scaled seconds since start
  double unscaledTime = 0;      // real seconds since start (simulated headless)
  double fixedTime = 0;         // scaled time of the last physics step
  float deltaTime = 0;          // scaled duration of this frame
  double scaledDelta = 0;       // the same in double, for the clocks and the physics accumulator
  float unscaledDeltaTime = 0;  // real duration of this frame
  double unscaledDelta = 0;     // the same in double, as a recording keeps it
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;  // longest scaled frame the physics catches up on
  int targetFrameRate = -1;              // -1: as fast as the platform allows
  uint64_t frameCount = 0;
  bool inPhysicsStep = false;
  double physicsAccumulator = 0;
  uint64_t physicsStepCount = 0;
};

/// How long each part of the last frame took, in seconds (all 0 unless phase timing is on).
struct FrameTiming {
  static constexpr int kPhases = 7;
  static const char* const kNames[kPhases];  // input, physics, update, ... end of frame
  double seconds[kPhases] = {};
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The current runtime; aborts with a clear message when there is none.
  static Runtime& current();
  static bool exists();

  /// Runs one whole frame that took `realDeltaSeconds` of real time.
  void frame(double realDeltaSeconds);

  Clock& clock() { return clock_; }

  /// Times the phases of every frame (for the developer overlay); off by default, costing nothing.
  void setPhaseTiming(bool on);
  const FrameTiming& lastFrameTiming() const { return timing_; }

  /// The service of type S, made on first use.
  template <class S>
  S& service() {
    if (auto* s = findService<S>()) return *s;
    auto owned = std::make_unique<S>();
    S* raw = owned.get();
    addService(std::type_index(typeid(S)), std::move(owned));
    return *raw;
  }
  template <class S>
  S* findService() const {
    for (auto& e : services_)
      if (e.type == std::type_index(typeid(S))) return static_cast<S*>(e.service.get());
    return nullptr;
  }

  // Scenes.
  void registerScene(int buildIndex, SceneDefinition definition);
  bool hasScene(int buildIndex) const;
  /// Loads a scene at the end of this (or, between frames, the next) frame, replacing every
  /// object that does not survive loads.
  void loadScene(int buildIndex);
  /// Loads at once (boot, tools and tests, between frames). Refused with an error from inside a
  /// component step, where it would change the world under the running frame: use loadScene().
  void loadSceneImmediate(int buildIndex);
  int activeSceneIndex() const { return activeScene_; }
  const std::string& activeSceneName() const;
  /// The latest build indices loaded (at most kReportKept), oldest first.
  std::vector<int> loadedScenes() const { return {sceneHistory_.kept().begin(), sceneHistory_.kept().end()}; }
  /// How many scenes were loaded in all, the ones loadedScenes() no longer lists included.
  uint64_t loadedSceneCount() const { return sceneHistory_.total(); }

  void setApplicationPaused(bool paused);
  bool applicationPaused() const { return paused_; }

  /// True while a component step (onPhysicsStep, onUpdate, onLateUpdate) runs.
  bool inComponentStep() const { return stepDepth_ > 0; }

  /// Asks the main loop to stop after this frame.
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  /// Roots of the loaded scenes in creation order.
  std::vector<GameObject*> roots() const;
  size_t objectCount() const { return objectCount_; }

  /// Collects components added while a scene is being built, and wakes them together when the
  /// outermost batch ends, so a builder can set their fields first (as a scene file would).
  class ActivationBatch {
   public:
    ActivationBatch();
    ~ActivationBatch();
    ActivationBatch(const ActivationBatch&) = delete;
  };

  // Internal entry points for objects, components and schedulers.
  void registerRoot(GameObject* o);
  void unregisterRoot(GameObject* o);
  void componentAttached(Component* c);
  void objectActivated(GameObject* o);    // became active in hierarchy
  void objectDeactivated(GameObject* o);  // stopped being active in hierarchy
  void componentEnabledChanged(Component* c);
  void requestDestroy(Object* o, float delay);
  void destroyNow(Object* o);
  struct Scheduler;
  Scheduler& scheduler() { return *scheduler_; }

 private:
  friend class GameObject;
  struct ServiceEntry {
    std::type_index type;
    std::unique_ptr<Service> service;
    ServiceOrder order;
    uint64_t made;  // creation sequence: ties in order, and the reverse order of destruction
  };
  void addService(std::type_index type, std::unique_ptr<Service> service);
  template <class F>
  void forEachService(F&& f);
  void wake(Component* c);
  void startReceivingSteps(Component* c);
  void stopReceivingSteps(Component* c);
  void runPhysicsSteps();
  void runStarts();
  void tidySteps();
  void flushDestroys();
  void destroyObjectTree(GameObject* o);
  void collectTree(GameObject* g, std::vector<GameObject*>& out);
  void destroyComponent(Component* c);
  void doLoadScene(int buildIndex);
  template <class F>
  void forEachStepping(F&& f);

  Clock clock_;
  std::vector<ServiceEntry> services_;
  std::vector<GameObject*> roots_;  // nullptr where a root left; compacted lazily
  size_t rootHoles_ = 0;
  size_t objectCount_ = 0;
  std::vector<Component*> steps_;                       // components receiving steps; nullptr where one left
  bool stepsDirty_ = false;                             // holes to close
  bool stepsUnsorted_ = false;                          // one was added out of its declared order
  StepOrder lastStepOrder_{StepGroup::Input, INT_MIN};  // the place of the last one added
  std::vector<Ref<Component>> startQueue_;
  std::vector<Ref<Component>> batchQueue_;
  int batchDepth_ = 0;
  struct PendingDestroy {
    detail::Handle handle;
    double at;  // scaled time; <= 0 = end of this frame
  };
  std::vector<PendingDestroy> pendingDestroys_;
  std::vector<std::pair<int, SceneDefinition>> scenes_;
  int activeScene_ = -1;
  int pendingScene_ = -1;
  Latest<int> sceneHistory_{kReportKept};
  std::unique_ptr<Scheduler> scheduler_;
  bool paused_ = false;
  bool quitRequested_ = false;
  bool inFrame_ = false;
  int hookDepth_ = 0;
  int stepDepth_ = 0;  // component steps (onUpdate, onPhysicsStep, ...) on the stack
  uint64_t servicesMade_ = 0;
  std::deque<std::vector<GameObject*>> treeScratch_;  // deque: references stay valid as it grows
  size_t treeDepth_ = 0;
  struct HookScope;
  struct PhaseClock;
  FrameTiming timing_;
  bool timingPhases_ = false;
};

}  // namespace engine
