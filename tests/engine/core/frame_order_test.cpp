#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Points at the fixture's list only while a FrameOrder test runs. Probe::log does not check it for
// null, so no probe hook may run outside such a test.
std::vector<std::string>* g_calls = nullptr;

// Services that write "<name>.<hook>" to the journal; each kind has its own declared place.
template <int Id, ServicePhase Phase, int Order>
class Probe : public Service {
 public:
  // service<T>() takes no arguments, so the name belongs to the type and is set by the fixture. Id
  // keeps two probes distinct types even if their phase and order were the same.
  static inline std::string name;
  std::function<void()> onBegin;  // extra work in its frame begin
  // Within one phase the lower number runs first: animation at 0 comes before tweens at 10.
  ServiceOrder order() const override { return {Phase, Order}; }
  void onFrameBegin() override {
    log("begin");
    if (onBegin) onBegin();
  }
  void onPhysicsStep(float) override { log("physics"); }
  void onAfterUpdate() override { log("after"); }
  void onRender() override { log("render"); }
  void onFrameEnd() override { log("end"); }

 private:
  void log(const char* hook) { g_calls->push_back(name + "." + hook); }
};
using InputProbe = Probe<0, ServicePhase::Input, 0>;
using UiProbe = Probe<1, ServicePhase::Ui, 0>;
using TweensProbe = Probe<2, ServicePhase::Update, 10>;
using AnimationProbe = Probe<3, ServicePhase::Update, 0>;
using RenderProbe = Probe<4, ServicePhase::Render, 0>;
using CommitProbe = Probe<5, ServicePhase::FrameEnd, 100>;

class FrameOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    InputProbe::name = "input";
    UiProbe::name = "ui";
    TweensProbe::name = "tweens";
    AnimationProbe::name = "animation";
    RenderProbe::name = "render";
    CommitProbe::name = "commit";
  }
  void TearDown() override { g_calls = nullptr; }
  // The services called in `hook`, in call order.
  std::vector<std::string> calledIn(const std::string& hook) const {
    // Keeps the entries that end in the hook's name and cuts off the dot as well: "input.begin"
    // has 11 characters, and 11 - 5 - 1 leaves "input". The size check comes first because the
    // subtraction is unsigned and would wrap on a shorter entry.
    std::vector<std::string> out;
    for (const auto& c : calls_)
      if (c.size() > hook.size() && c.compare(c.size() - hook.size(), hook.size(), hook) == 0)
        out.push_back(c.substr(0, c.size() - hook.size() - 1));
    return out;
  }
  std::vector<std::string> calls_;
};

TEST_F(FrameOrder, ServicesRunInTheirDeclaredOrderWhateverOrderTheyWereMadeIn) {
  const std::vector<std::string> declared = {"input", "ui", "animation", "tweens", "render", "commit"};
  // Listed in the declared order, so the making list 0 to 5 creates the services in that order and
  // the other two do not.
  std::vector<std::function<void(Runtime&)>> makers = {
      [](Runtime& rt) { rt.service<InputProbe>(); },     [](Runtime& rt) { rt.service<UiProbe>(); },
      [](Runtime& rt) { rt.service<AnimationProbe>(); }, [](Runtime& rt) { rt.service<TweensProbe>(); },
      [](Runtime& rt) { rt.service<RenderProbe>(); },    [](Runtime& rt) { rt.service<CommitProbe>(); }};
  // Made in order, in reverse, and interleaved.
  for (const std::vector<int>& making : {std::vector<int>{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {4, 0, 5, 3, 1, 2}}) {
    SCOPED_TRACE(::testing::PrintToString(making));
    calls_.clear();
    // A new runtime for each making order, since services left from the previous one would hide
    // the effect.
    Runtime rt;
    for (int i : making) makers[size_t(i)](rt);
    // The physics calls are compared with the declared list too, so this frame time has to give
    // exactly one physics step. Two would name every service twice, none would leave the list
    // empty.
    rt.frame(0.02);
    for (const char* hook : {"begin", "physics", "after", "render", "end"}) {
      SCOPED_TRACE(hook);
      EXPECT_EQ(calledIn(hook), declared);
    }
  }
}

TEST_F(FrameOrder, AServiceMadeDuringAHookTakesItsPlaceAtOnce) {
  Runtime rt;
  auto& ui = rt.service<UiProbe>();
  // The UI makes a later service (it joins this pass) and an earlier one (it waits a frame).
  ui.onBegin = [&rt] {
    rt.service<RenderProbe>();
    rt.service<InputProbe>();
  };
  rt.frame(1.0 / 60);
  EXPECT_EQ(calledIn("begin"), (std::vector<std::string>{"ui", "render"}));
  // The input service missed the begin pass that was already beyond its place, but the later hooks
  // of the same frame include it, in its declared position.
  EXPECT_EQ(calledIn("end"), (std::vector<std::string>{"input", "ui", "render"}));
  calls_.clear();
  ui.onBegin = nullptr;
  rt.frame(1.0 / 60);
  EXPECT_EQ(calledIn("begin"), (std::vector<std::string>{"input", "ui", "render"}));
}

// A component that tries the immediate forms from its update.
class Impatient : public Component {
 public:
  std::function<void()> act;

 protected:
  void onUpdate() override {
    // Empties act before calling it, so an action runs in one update only and the next frame does
    // not repeat it.
    if (act) std::exchange(act, nullptr)();
  }
};

TEST(ImmediateForms, AreRefusedInsideAComponentStepWithTheDeferredFormNamed) {
  Runtime rt;
  int built = 0;
  rt.registerScene(1, {"one", [&] { ++built; }});
  GameObject* victim = GameObject::create("victim");
  // A Ref turns empty when its object is destroyed, which the raw pointer cannot show.
  Ref<GameObject> victimRef = victim;
  auto* actor = GameObject::create("actor")->add<Impatient>();
  // Keeps collecting to the end of the test, so the error counts add up: 1 after the refused
  // destroy, 2 after the refused load, and still 2 after the deferred forms.
  log::Capture capture;

  actor->act = [&] { destroyImmediate(victim); };
  rt.frame(1.0 / 60);
  EXPECT_TRUE(victimRef) << "the object must survive a refused destroyImmediate";
  EXPECT_EQ(capture.count(log::Level::Error), 1);
  EXPECT_TRUE(capture.contains("destroyImmediate('victim') is refused inside a component step"));
  EXPECT_TRUE(capture.contains("use destroy()"));

  actor->act = [&] { rt.loadSceneImmediate(1); };
  rt.frame(1.0 / 60);
  EXPECT_EQ(built, 0);
  // No scene has been loaded yet, and the refused call must not change that.
  EXPECT_EQ(rt.activeSceneIndex(), -1);
  EXPECT_EQ(capture.count(log::Level::Error), 2);
  EXPECT_TRUE(capture.contains("use loadScene(1)"));

  // The deferred forms act at the end of the frame they were asked in.
  actor->act = [&] {
    destroy(victim);
    rt.loadScene(1);
  };
  rt.frame(1.0 / 60);
  EXPECT_FALSE(victimRef);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(capture.count(log::Level::Error), 2);
}

TEST(ImmediateForms, WorkBetweenFrames) {
  Runtime rt;
  int built = 0;
  rt.registerScene(1, {"one", [&] { ++built; }});
  Ref<GameObject> o = GameObject::create("tool-made");
  log::Capture capture;
  // No frame runs between this call and the check, so the object has to be gone on return.
  destroyImmediate(o.get());
  EXPECT_FALSE(o);
  rt.loadSceneImmediate(1);
  EXPECT_EQ(built, 1);
  rt.frame(1.0 / 60);
  EXPECT_EQ(capture.count(log::Level::Error), 0);
}

}  // namespace

// Components that write "<name>.<step>" to the journal; each kind declares its place.
class Stepper : public Component {
 public:
  std::string name;
  std::function<void()> onUpdateOnce;

 protected:
  void onStart() override { log("start"); }
  void onPhysicsStep() override { log("physics"); }
  void onUpdate() override {
    log("update");
    if (onUpdateOnce) std::exchange(onUpdateOnce, nullptr)();
  }
  void onLateUpdate() override { log("late"); }

 private:
  void log(const char* step) { g_calls->push_back(name + "." + step); }
};
template <StepGroup Group, int Order = 0>
class Placed : public Stepper {
  StepOrder stepOrder() const override { return {Group, Order}; }
};
using Reader = Placed<StepGroup::Input>;
using Logic = Stepper;  // declares nothing: the default place
using EarlyMover = Placed<StepGroup::Motion, -5>;
using Mover = Placed<StepGroup::Motion>;
using Follower = Placed<StepGroup::Follow>;

template <class T>
Stepper* addStepper(GameObject* o, const char* name) {
  Stepper* s = o->add<T>();
  s->name = name;
  return s;
}

TEST_F(FrameOrder, ComponentsStepInTheirDeclaredOrderWhateverOrderTheyWereAddedIn) {
  // Declared order: the reader, two logic steps of one place (they keep the order they were
  // added in), the early and the plain mover, the follower.
  const std::vector<std::function<void(GameObject*)>> adders = {[](GameObject* o) { addStepper<Reader>(o, "reader"); },
                                                                [](GameObject* o) { addStepper<Logic>(o, "logicA"); },
                                                                [](GameObject* o) { addStepper<Logic>(o, "logicB"); },
                                                                [](GameObject* o) { addStepper<EarlyMover>(o, "moverEarly"); },
                                                                [](GameObject* o) { addStepper<Mover>(o, "mover"); },
                                                                [](GameObject* o) { addStepper<Follower>(o, "follower"); }};
  for (const std::vector<int>& adding : {std::vector<int>{0, 1, 2, 3, 4, 5}, {5, 4, 3, 1, 2, 0}, {4, 1, 5, 0, 2, 3}}) {
    SCOPED_TRACE(::testing::PrintToString(adding));
    calls_.clear();
    Runtime rt;
    // Across two objects, half added while a scene is being built, half one by one.
    GameObject* a = GameObject::create("A");
    GameObject* b = GameObject::create("B");
    {
      Runtime::ActivationBatch batch;
      for (size_t i = 0; i < 3; ++i) adders[size_t(adding[i])](i % 2 ? b : a);
    }
    for (size_t i = 3; i < adding.size(); ++i) adders[size_t(adding[i])](i % 2 ? b : a);
    rt.frame(0.02);
    const std::vector<std::string> declared = {"reader", "logicA", "logicB", "moverEarly", "mover", "follower"};
    for (const char* step : {"start", "physics", "update", "late"}) {
      SCOPED_TRACE(step);
      std::vector<std::string> expected = declared;
      // logicA and logicB share a place: they run in the order they were added.
      if (std::find(adding.begin(), adding.end(), 2) < std::find(adding.begin(), adding.end(), 1))
        std::swap(expected[1], expected[2]);
      EXPECT_EQ(calledIn(step), expected);
    }
  }
}

TEST_F(FrameOrder, ManyComponentsStepInTheirDeclaredOrderAndTiesInTheOrderTheyWereAdded) {
  // Enough of them to be sorted in merged runs: 70 in four places, added in a scrambled order.
  Runtime rt;
  GameObject* o = GameObject::create("Crowd");
  std::vector<std::string> expected[4];
  for (int k = 0; k < 70; ++k) {
    const int place = (k * 7 + k / 5) % 4;
    const std::string name = "s" + std::to_string(k);
    if (place == 0) addStepper<Follower>(o, name.c_str());
    if (place == 1) addStepper<Logic>(o, name.c_str());
    if (place == 2) addStepper<Reader>(o, name.c_str());
    if (place == 3) addStepper<Mover>(o, name.c_str());
    expected[place].push_back(name);
  }
  rt.frame(0.02);
  std::vector<std::string> declared;
  for (int place : {2, 1, 3, 0}) declared.insert(declared.end(), expected[place].begin(), expected[place].end());
  EXPECT_EQ(calledIn("update"), declared);
  EXPECT_EQ(calledIn("start"), declared);
}

TEST_F(FrameOrder, AComponentThatJoinsLaterTakesItsDeclaredPlaceFromTheNextPass) {
  Runtime rt;
  GameObject* o = GameObject::create("Racer");
  Stepper* logicA = addStepper<Logic>(o, "logicA");
  addStepper<Logic>(o, "logicB");
  Stepper* mover = addStepper<Mover>(o, "mover");
  // Added during the update pass: it waits for the next pass, then runs first.
  mover->onUpdateOnce = [o] { addStepper<Reader>(o, "reader"); };
  rt.frame(0.02);
  EXPECT_EQ(calledIn("update"), (std::vector<std::string>{"logicA", "logicB", "mover"}));
  EXPECT_EQ(calledIn("late"), (std::vector<std::string>{"reader", "logicA", "logicB", "mover"}));
  // Enabled again, a component goes behind the others of its place, not behind everyone.
  logicA->setEnabled(false);
  logicA->setEnabled(true);
  calls_.clear();
  rt.frame(0.02);
  EXPECT_EQ(calledIn("update"), (std::vector<std::string>{"reader", "logicB", "logicA", "mover"}));
}
