/*
 * Checks three singleton bases on how an instance is found, created, kept and rid of duplicates.
 * Instance() returns an existing component or makes an object named after the class; a second
 * component that activates takes its whole object down. SingletonDontDestroy instances outlive
 * scene loads, while a Singleton goes with its scene and is looked up anew. Scenes are registered
 * as functions that build objects, so the tests control creation and wake order.
 */
#include "toolkit/foundation/singleton/singleton.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"

using namespace engine;

namespace {

class Keeper : public SingletonDontDestroy<Keeper> {
 public:
  // Set on the boot instance, so a test can see that its state is kept across loads.
  int value = 0;
};

class SceneOnly : public Pelmar::Singleton<SceneOnly> {};

class WithDefaults : public Pelmar::SingletonHasDefault<WithDefaults> {
 protected:
  void SetDefault() override {}
};

// Asks for Keeper::Instance() in its own activation step.
class EagerAsker : public Component {
 public:
  // Records what the lookup returned at wake time, for comparison once the scene is up.
  Keeper* seen = nullptr;

 protected:
  void onWake() override { seen = Keeper::Instance(); }
};

TEST(Singleton, LookupCreatesOneObjectNamedAfterTheClassAndReusesIt) {
  Runtime rt;
  SceneOnly* a = SceneOnly::Instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->gameObject()->name(), "SceneOnly");
  EXPECT_EQ(SceneOnly::I(), a);
  // Two lookups have left a single object in the Runtime, so the second one created nothing.
  EXPECT_EQ(rt.objectCount(), 1u);
  EXPECT_EQ(WithDefaults::Instance()->gameObject()->name(), "WithDefaults");
}

TEST(Singleton, SecondCopyDestroysItsWholeObjectAtActivation) {
  struct Case {
    const char* what;
    std::function<Component*(GameObject*)> add;
    std::function<Component*()> instance;
  };
  const Case cases[] = {
      {"dont-destroy", [](GameObject* o) -> Component* { return o->add<Keeper>(); },
       []() -> Component* { return Keeper::Instance(); }},
      {"scene", [](GameObject* o) -> Component* { return o->add<SceneOnly>(); },
       []() -> Component* { return SceneOnly::Instance(); }},
      {"has-default", [](GameObject* o) -> Component* { return o->add<WithDefaults>(); },
       []() -> Component* { return WithDefaults::Instance(); }},
  };
  for (const Case& c : cases) {
    // A Runtime of its own for each case keeps an instance from one case out of the next.
    Runtime rt;
    Ref<GameObject> first, second;
    Component* firstComponent = nullptr;
    rt.registerScene(0, {"s", [&] {
                           first = GameObject::create("first");
                           firstComponent = c.add(first.get());
                           second = GameObject::create("second");
                           c.add(second.get());
                           GameObject::create("extra", second->transform());
                         }});
    rt.loadSceneImmediate(0);
    // The duplicate's object is expected to be gone once a frame has run; the Ref then tests
    // false, where a raw pointer would dangle.
    rt.frame(1.0 / 60);
    EXPECT_TRUE(first) << c.what;
    EXPECT_FALSE(second) << c.what;
    // The lookup still gives the first component, so removing the duplicate did not unset the
    // instance.
    EXPECT_EQ(c.instance(), firstComponent) << c.what;
  }
}

TEST(Singleton, SceneSingletonIsFoundAgainAfterASceneChange) {
  Runtime rt;
  rt.registerScene(0, {"a", [] { GameObject::create("holder")->add<SceneOnly>(); }});
  rt.registerScene(1, {"b", [] {}});
  rt.loadSceneImmediate(0);
  Ref<SceneOnly> old = SceneOnly::Instance();
  EXPECT_EQ(old->gameObject()->name(), "holder");
  rt.loadSceneImmediate(1);
  EXPECT_FALSE(old);
  // Scene "b" holds no SceneOnly, so the lookup must make one. The object's name tells the two
  // apart: "holder" came from the scene, "SceneOnly" from the lookup.
  SceneOnly* fresh = SceneOnly::Instance();
  EXPECT_EQ(fresh->gameObject()->name(), "SceneOnly");
}

TEST(Singleton, DontDestroyInstanceSurvivesLoadsAndLaterCopiesGo) {
  Runtime rt;
  Ref<GameObject> copyObject;
  // Loading this scene again builds a second "sdk" object, so the boot scene also tests the
  // duplicate rule.
  rt.registerScene(0, {"boot", [] { GameObject::create("sdk")->add<Keeper>()->value = 7; }});
  rt.registerScene(1, {"room", [&] {
                         copyObject = GameObject::create("copy");
                         copyObject->add<Keeper>();
                         copyObject->add<EagerAsker>();
                       }});
  rt.loadSceneImmediate(0);
  Ref<Keeper> boot = Keeper::Instance();
  // Covers a load of another scene, a return to the boot scene and a further load, with a fresh
  // duplicate Keeper in each.
  for (int scene : {1, 0, 1}) {
    rt.loadSceneImmediate(scene);
    rt.frame(1.0 / 60);
    ASSERT_TRUE(boot);
    EXPECT_EQ(Keeper::Instance(), boot.get());
    EXPECT_EQ(boot->value, 7);
  }
  EXPECT_FALSE(copyObject);  // destroyed with its other components
}

TEST(Singleton, LookupBeforeTheInstanceActivatesFindsItAndItStays) {
  Runtime rt;
  Ref<GameObject> holder;
  EagerAsker* asker = nullptr;
  rt.registerScene(0, {"s", [&] {
                         // The asker wakes first and looks the singleton up before its own wake.
                         asker = GameObject::create("asker")->add<EagerAsker>();
                         holder = GameObject::create("holder");
                         holder->add<Keeper>();
                       }});
  rt.loadSceneImmediate(0);
  rt.frame(1.0 / 60);
  ASSERT_TRUE(holder);
  EXPECT_EQ(asker->seen, holder->component<Keeper>());
  // Being found early must not skip the holder's own activation, which still has to mark it as
  // surviving loads, nor make it look like a duplicate of itself.
  EXPECT_TRUE(holder->survivesLoads());
  // Just the asker and the holder: the early lookup did not create a third object.
  EXPECT_EQ(rt.objectCount(), 2u);
}

}  // namespace
