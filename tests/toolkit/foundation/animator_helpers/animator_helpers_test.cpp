#include "toolkit/foundation/animator_helpers/animator_helpers.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60;

std::shared_ptr<const AnimationClip> clip(std::string name, float length, bool loop) {
  return AnimationClipBuilder(std::move(name)).loop(loop).length(length).position("Hips", 0, Vec3(0)).build();
}

// Idle loops (1 s); trigger "Go" or integer "Pose" == 2 switch at once to Act (0.5 s, once);
// trigger "Fade" blends to Act over 0.5 s; trigger "Back" switches to Rest (0.5 s, once).
struct Rig {
  Runtime rt;
  GameObject* root = GameObject::create("Rider");
  Animator* animator = root->add<Animator>();
  Rig() {
    GameObject::create("Hips", root->transform());
    auto c = std::make_shared<AnimatorController>("Rider");
    c->addTrigger("Go");
    c->addTrigger("Fade");
    c->addTrigger("Back");
    c->addInt("Pose");
    auto& base = c->addLayer("Base Layer");
    base.addState("Idle", clip("IdleClip", 1, true));
    base.addState("Act", clip("ActClip", 0.5f, false));
    base.addState("Rest", clip("RestClip", 0.5f, false));
    base.addAnyStateTransition("Act").when(AnimatorCondition::trigger("Go")).blend(0);
    base.addAnyStateTransition("Act").when(AnimatorCondition::equals("Pose", 2)).blend(0);
    base.addAnyStateTransition("Act").when(AnimatorCondition::trigger("Fade")).blend(0.5f);
    base.addAnyStateTransition("Rest").when(AnimatorCondition::trigger("Back")).blend(0);
    animator->setController(c);
  }
  void run(double seconds) {
    for (int i = 0, n = int(seconds / kFrame + 0.5); i < n; ++i) rt.frame(kFrame);
  }
};

TEST(AnimatorExtend, CallsBackOnePauseAfterTheStateReachedTheTime) {
  struct Case {
    const char* label;
    double idleFirst;  // seconds Idle has looped before the call
    float normalizedTime;
    bool integer;             // through SetInteger rather than SetTrigger
    double earliest, latest;  // seconds from the call to the callback
  };
  // Act lasts 0.5 s: the state reaches the point, a snapshot sees it, one 0.03 s pause follows.
  const Case cases[] = {
      {"defaults: one whole pass", 0, 1, false, 0.53, 0.62},
      {"half way", 0, 0.5f, false, 0.28, 0.37},
      {"by integer", 0, 1, true, 0.53, 0.62},
      // Idle is at 2.5 when the watcher starts: the first check skips it (else it would call
      // back after the first 0.1 s pause) and the watch goes on with Act.
      {"looping state past its end first", 2.5, 0.5f, false, 0.28, 0.37},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.run(c.idleFirst);
    double calledAt = -1;
    const double start = Time::time();
    auto callback = [&] { calledAt = Time::time(); };
    if (c.integer)
      Pelmar::AnimatorExtend::SetInteger(rig.animator, "Pose", 2, callback, c.normalizedTime);
    else
      Pelmar::AnimatorExtend::SetTrigger(rig.animator, "Go", callback, c.normalizedTime);
    rig.run(1.5);
    ASSERT_GE(calledAt, 0) << c.label;
    EXPECT_GE(calledAt - start, c.earliest - 1e-6) << c.label;
    EXPECT_LE(calledAt - start, c.latest) << c.label;
    EXPECT_EQ(rig.root->component<Pelmar::AnimatorOverCallback>(), nullptr) << c.label;  // gone after calling
  }
}

TEST(AnimatorExtend, ASecondCallWhileWatchingIsDroppedWithALogLine) {
  Rig rig;
  int first = 0, second = 0, chained = 0;
  Pelmar::AnimatorExtend::SetTrigger(rig.animator, nameHash("Go"), [&] {
    ++first;
    // The watcher is already on its way out: the callback can start the next one.
    Pelmar::AnimatorExtend::SetTrigger(rig.animator, "Back", [&] { ++chained; });
  });
  {
    log::Capture capture;
    Pelmar::AnimatorExtend::SetTrigger(rig.animator, "Go", [&] { ++second; });
    EXPECT_TRUE(capture.contains("already have callback"));
  }
  rig.run(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(chained, 1);
}

TEST(AnimatorExtensions, StateNamesHashesAndClipLengths) {
  Rig rig;
  rig.run(0.1);
  EXPECT_EQ(AnimatorExtensions::GetCurrentStateName(rig.animator, 0), "Idle");
  EXPECT_EQ(AnimatorExtensions::GetNextStateName(rig.animator, 0), "");
  rig.animator->setTrigger("Fade");
  rig.run(0.1);
  EXPECT_EQ(AnimatorExtensions::GetCurrentStateName(rig.animator, 0), "Idle");
  EXPECT_EQ(AnimatorExtensions::GetNextStateName(rig.animator, 0), "Act");
  EXPECT_EQ(AnimatorExtensions::ResolveHash(rig.animator, int(nameHash("Act"))), "Act");
  EXPECT_FLOAT_EQ(AnimatorExtensions::GetLength(rig.animator, "ActClip"), 0.5f);
  EXPECT_EQ(AnimatorExtensions::GetLength(rig.animator, "Act"), 0);  // a state's name is not a clip's
  EXPECT_EQ(AnimatorExtensions::GetLength(rig.animator, "Missing"), 0);
}

TEST(AnimatorExtensions, BindingAnUnknownLookupOrAnotherResultTypeFails) {
  auto message = [](auto bind) -> std::string {
    try {
      bind();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message([] { AnimatorExtensions::BuildFastOpenMemberDelegate<Animator, int, std::string>("Play"); }),
            "Can't find method engine::Animator.Play(int)");
  EXPECT_EQ(
      message([] { AnimatorExtensions::BuildFastOpenMemberDelegate<Animator, float, std::string>("ResolveHash"); }),
      "Can't find method engine::Animator.ResolveHash(float)");
  EXPECT_EQ(message([] { AnimatorExtensions::BuildFastOpenMemberDelegate<Animator, int, int>("ResolveHash"); }),
            "Expected engine::Animator.ResolveHash(int) to have return type of string but was std::string");
}

}  // namespace
