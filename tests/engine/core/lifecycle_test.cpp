/*
 * Pins down when the runtime calls a component's hooks and when objects, components and the
 * references to them cease to exist. A typical test builds a Runtime, adds a Recorder that writes
 * lines such as "a.wake" into a Journal, steps frames by hand and compares the lines or their
 * positions. GameObject::create takes no runtime argument, so each test constructs its Runtime
 * before making objects. The Journal is declared ahead of the Runtime, so it is still alive while
 * the Runtime is torn down.
 */
#include <gtest/gtest.h>

#include "recorder.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60;

TEST(Lifecycle, AddedComponentWakesAtOnceAndStartsBeforeItsFirstUpdate) {
  Journal j;
  Runtime rt;
  auto* o = GameObject::create("a");
  o->add<Recorder>(&j, "a");
  EXPECT_EQ(j.lines, (std::vector<std::string>{"a.wake", "a.enable"}));
  rt.frame(kFrame);
  EXPECT_LT(j.index("a.start"), j.index("a.update"));
  EXPECT_LT(j.index("a.update"), j.index("a.late"));
}

// Adds a recorder from inside its own update, once.
class Spawner : public Component {
 public:
  Journal* journal = nullptr;

 protected:
  void onUpdate() override {
    if (done) return;
    done = true;
    GameObject::create("b")->add<Recorder>(journal, "b");
    journal->lines.push_back("spawned");
  }

 private:
  bool done = false;
};

TEST(Lifecycle, ComponentAddedDuringAFrameStepsFromTheNextFrame) {
  Journal j;
  Runtime rt;
  // The add call has already run the wake by the time the journal is set; that is fine here
  // because Spawner reads it only in its update.
  GameObject::create("s")->add<Spawner>()->journal = &j;
  rt.frame(kFrame);
  // Wake and enable run inside the add call, so they precede "spawned". The late step of the same
  // frame already reaches the new component, while its start and update wait for the next frame.
  EXPECT_EQ(j.lines, (std::vector<std::string>{"b.wake", "b.enable", "spawned", "b.late"}));
  j.lines.clear();
  rt.frame(kFrame);
  // Start comes first because the journal was cleared between the frames.
  EXPECT_EQ(j.index("b.start"), 0);
  EXPECT_LT(j.index("b.start"), j.index("b.update"));
}

TEST(Lifecycle, InactiveObjectWakesAtFirstActivationOnlyOnce) {
  Journal j;
  Runtime rt;
  auto* o = GameObject::create("a");
  o->setActive(false);
  o->add<Recorder>(&j, "a");
  rt.frame(kFrame);
  EXPECT_TRUE(j.lines.empty());
  o->setActive(true);
  rt.frame(kFrame);
  // Off and on again with no frame between gives one disable and a second enable, but neither a
  // second wake nor a second start. Updates come only from the second and third frames, hence 2.
  o->setActive(false);
  o->setActive(true);
  rt.frame(kFrame);
  EXPECT_EQ(j.count("a.wake"), 1);
  EXPECT_EQ(j.count("a.start"), 1);
  EXPECT_EQ(j.count("a.enable"), 2);
  EXPECT_EQ(j.count("a.disable"), 1);
  EXPECT_EQ(j.count("a.update"), 2);
}

TEST(Lifecycle, DisabledComponentGetsNoStepsAndStartsWhenFirstEnabled) {
  Journal j;
  Runtime rt;
  auto* r = GameObject::create("a")->add<Recorder>(&j, "a");
  // The add call has already run wake and enable, but start is still pending, so disabling now
  // holds it back until the component is enabled again.
  r->setEnabled(false);
  rt.frame(kFrame);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"a.wake", "a.enable", "a.disable"}));
  r->setEnabled(true);
  rt.frame(kFrame);
  EXPECT_EQ(j.count("a.start"), 1);
  EXPECT_EQ(j.count("a.update"), 1);
}

TEST(Lifecycle, DeactivatingAParentStopsTheChildrensSteps) {
  Journal j;
  Runtime rt;
  auto* parent = GameObject::create("p");
  auto* child = GameObject::create("c", parent->transform());
  child->add<Recorder>(&j, "c");
  parent->setActive(false);
  // Activity is inherited: the child's own flag stays true while the inactive parent makes it
  // inactive in the hierarchy.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  rt.frame(kFrame);
  EXPECT_EQ(j.count("c.update"), 0);
  EXPECT_TRUE(j.has("c.disable"));
}

// While a scene's builder runs, wakes are held back, unlike an add outside a load. That is what
// lets the builder fill in fields after add; a wake inside add would find the second recorder
// without its journal.
TEST(Lifecycle, SceneLoadWakesEveryObjectBeforeAnyStart) {
  Journal j;
  Runtime rt;
  rt.registerScene(1, {"one", [&] {
                         auto* a = GameObject::create("a");
                         a->add<Recorder>(&j, "a");
                         auto* b = GameObject::create("b");
                         auto* rb = b->add<Recorder>();
                         rb->journal = &j;  // fields set by the builder before the wake
                         rb->who = "b";
                         auto* hidden = GameObject::create("hidden");
                         hidden->setActive(false);
                         hidden->add<Recorder>(&j, "hidden");
                       }});
  rt.loadSceneImmediate(1);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"a.wake", "a.enable", "b.wake", "b.enable"}));
  rt.frame(kFrame);
  // Index 4 is the line right after the four wake and enable lines, so no start slipped in between
  // them.
  EXPECT_EQ(j.index("a.start"), 4);
  EXPECT_FALSE(j.has("hidden.wake"));
}

TEST(Lifecycle, SceneLoadKeepsSurvivorsAndEmptiesReferencesIntoTheOldScene) {
  Journal j;
  Runtime rt;
  // Declared outside the builder, which fills them by reference when scene 0 loads, so the test
  // can watch both objects across the next load.
  Ref<GameObject> survivor, local;
  rt.registerScene(0, {"boot", [&] {
                         survivor = GameObject::create("keeper");
                         survivor->markSurvivesLoads();
                         // Not marked itself: it has to survive through its parent.
                         GameObject::create("child", survivor->transform());
                         local = GameObject::create("local");
                         local->add<Recorder>(&j, "local");
                       }});
  rt.registerScene(1, {"next", [] { GameObject::create("fresh"); }});
  rt.loadSceneImmediate(0);
  rt.frame(kFrame);
  // Only requests the load, whereas loadSceneImmediate has built the scene by the time it returns.
  rt.loadScene(1);
  EXPECT_TRUE(local);  // the load waits for the end of the frame
  rt.frame(kFrame);
  EXPECT_FALSE(local);
  ASSERT_TRUE(survivor);
  EXPECT_NE(survivor->transform()->find("child"), nullptr);
  EXPECT_TRUE(j.has("local.destroy"));
  EXPECT_EQ(rt.loadedScenes(), (std::vector<int>{0, 1}));
  EXPECT_NE(GameObject::find("fresh"), nullptr);
}

// A run that never ends loads scenes without end: the history keeps the latest and counts all.
TEST(Lifecycle, TheSceneHistoryKeepsTheLatestLoadsAndCountsThemAll) {
  Runtime rt;
  rt.registerScene(0, {"a", [] {}});
  rt.registerScene(1, {"b", [] {}});
  const int loads = int(kReportKept) + 3;
  // Ids alternate 0, 1, 0, 1, so an entry's parity tells which load it was. The three oldest loads
  // (0, 1 and 2) drop out; load 3 has id 1 and the last, load 1002, has id 0.
  for (int i = 0; i < loads; ++i) rt.loadSceneImmediate(i % 2);
  const std::vector<int> kept = rt.loadedScenes();
  ASSERT_EQ(kept.size(), kReportKept);
  EXPECT_EQ(kept.front(), 1);  // load 3 of 0..1002
  EXPECT_EQ(kept.back(), 0);
  EXPECT_EQ(rt.loadedSceneCount(), uint64_t(loads));
}

TEST(Lifecycle, DeferredDestroyWaitsForTheFrameEndImmediateDoesNot) {
  Journal j;
  Runtime rt;
  auto* o = GameObject::create("a");
  GameObject::create("child", o->transform())->add<Recorder>(&j, "child");
  Ref<GameObject> ref(o);
  // Watches a component on the child, to show that destroying the parent empties references to
  // everything below it as well.
  Ref<Recorder> rec(o->transform()->child(0)->gameObject()->component<Recorder>());

  class Killer : public Component {
   public:
    Ref<GameObject> victim;
    bool aliveAfterDestroy = false;

   protected:
    void onUpdate() override {
      if (!victim) return;
      destroy(victim.get());
      // Inside a frame destroy only marks the object, so the reference must still hold right after
      // the call; it empties at the end of the frame.
      aliveAfterDestroy = bool(victim);
    }
  };
  auto* killer = GameObject::create("k")->add<Killer>();
  killer->victim = o;
  rt.frame(kFrame);
  EXPECT_TRUE(killer->aliveAfterDestroy);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(rec);
  EXPECT_TRUE(j.has("child.disable"));
  EXPECT_TRUE(j.has("child.destroy"));

  auto* b = GameObject::create("b");
  Ref<GameObject> rb(b);
  destroyImmediate(b);
  EXPECT_FALSE(rb);
}

TEST(Lifecycle, DestroyingOneComponentKeepsItsObject) {
  Journal j;
  Runtime rt;
  auto* o = GameObject::create("a");
  auto* r = o->add<Recorder>(&j, "a");
  rt.frame(kFrame);
  destroy(r);  // outside a frame: at once
  EXPECT_EQ(o->component<Recorder>(), nullptr);
  EXPECT_TRUE(j.has("a.destroy"));
  EXPECT_TRUE(Ref<GameObject>(o));
}

}  // namespace

namespace {

// Destroys its own object from its wake, as a duplicate singleton does.
class SelfDestroyer : public engine::Component {
 protected:
  void onWake() override { engine::destroy(gameObject()); }
};

// Between frames destroy normally acts at once, as DestroyingOneComponentKeepsItsObject shows. A
// running hook is the exception: the add call that triggered the wake still has to return the
// component.
TEST(Lifecycle, DestroyFromAHookBetweenFramesWaitsForTheFrameEnd) {
  engine::Runtime rt;
  auto* o = engine::GameObject::create("dup");
  engine::Ref<engine::GameObject> ref(o);
  auto* c = o->add<SelfDestroyer>();  // the hook's component must outlive the hook
  EXPECT_TRUE(ref);
  EXPECT_TRUE(c->isDestroyRequested());
  rt.frame(1.0 / 60);
  EXPECT_FALSE(ref);
}

}  // namespace
