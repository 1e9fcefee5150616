/*
 * Plays small animator controllers on a four-object skeleton, steps a fixed 60 Hz clock and reads
 * back state info and bone positions. Each test makes the Runtime first, then a Rig, then a
 * controller that is filled in before setController hands it to the animator. The three stock
 * clips hold the hips at 0, 10 and -10, so the hips' x tells which state shows, and a value
 * between them tells how far a blend has got. Parameters, triggers, play and crossFade drive the
 * changes, and frame counts stand for exact times.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/core.h"

using namespace engine;

namespace {

// With the 1 s clips used in most tests, n frames move normalised time on by n/60.
constexpr double kFrame = 1.0 / 60;

void runFrames(Runtime& rt, int n) {
  for (int i = 0; i < n; ++i) rt.frame(kFrame);
}

// A clip that holds the hips at `x` on the x axis for `length` seconds.
std::shared_ptr<const AnimationClip> hipsAt(std::string name, float x, bool loop = false, float length = 1) {
  // A single key at time 0 gives the same pose at any moment, so a test can compare the hips
  // without allowing for how long the state has played.
  return AnimationClipBuilder(std::move(name)).loop(loop).length(length).position("Hips", 0, Vec3(x, 0, 0)).build();
}

// Rider -> Hips -> Spine -> Head, with an animator on the rider.
struct Rig {
  // The initialisers run in declaration order and each child takes the transform made before it,
  // so these members cannot be reordered. The object names are also the path parts that clips bind
  // to, as in "Hips/Spine/Head".
  GameObject* root = GameObject::create("Rider");
  Transform* hips = GameObject::create("Hips", root->transform())->transform();
  Transform* spine = GameObject::create("Spine", hips)->transform();
  Transform* head = GameObject::create("Head", spine)->transform();
  Animator* animator = root->add<Animator>();

  float hipsX() const { return hips->localPosition().x; }
};

// Tests reach these states by index: 0 is Idle, 1 is Cheering and 2 is Defeat. Idle is added first
// and is the state the layer starts in, so a new state belongs at the end. The controller has no
// parameters or transitions until a test adds them.
std::shared_ptr<AnimatorController> twoStates(bool loop = false) {
  auto c = std::make_shared<AnimatorController>("Rider");
  auto& base = c->addLayer("Base Layer");
  base.addState("Idle", hipsAt("IdleClip", 0, loop));
  base.addState("Cheering", hipsAt("CheerClip", 10, loop));
  base.addState("Defeat", hipsAt("DefeatClip", -10, loop));
  return c;
}

TEST(Animator, ParametersSwitchStatesWhenTheirConditionHolds) {
  // Each row declares one parameter, then applies a value that must not fire the transition and
  // one that must.
  struct Case {
    const char* label;
    // Plain function pointers suffice because the lambdas in the table capture nothing.
    void (*declare)(AnimatorController&);
    AnimatorCondition condition;
    void (*miss)(Animator&);
    void (*hit)(Animator&);
  };
  // The comparisons are strict, so most misses sit right on the threshold: 0.5 is not greater than
  // 0.5, while 0.6 is. The "less" rows and the "bool false" row declare a default that fails the
  // condition, for example 1 against "less than 0.5". One row sets its value through nameHash to
  // cover that overload as well.
  const Case cases[] = {
      {"float greater", [](AnimatorController& c) { c.addFloat("Speed"); }, AnimatorCondition::greater("Speed", 0.5f),
       [](Animator& a) { a.setFloat("Speed", 0.5f); }, [](Animator& a) { a.setFloat("Speed", 0.6f); }},
      {"float less", [](AnimatorController& c) { c.addFloat("Speed", 1); }, AnimatorCondition::less("Speed", 0.5f),
       [](Animator& a) { a.setFloat("Speed", 0.5f); }, [](Animator& a) { a.setFloat(nameHash("Speed"), 0.4f); }},
      {"int equals", [](AnimatorController& c) { c.addInt("Place"); }, AnimatorCondition::equals("Place", 2),
       [](Animator& a) { a.setInteger("Place", 3); }, [](Animator& a) { a.setInteger("Place", 2); }},
      {"int greater", [](AnimatorController& c) { c.addInt("Place"); }, AnimatorCondition::greater("Place", 3),
       [](Animator& a) { a.setInteger("Place", 3); }, [](Animator& a) { a.setInteger("Place", 4); }},
      {"int less", [](AnimatorController& c) { c.addInt("Place", 5); }, AnimatorCondition::less("Place", 2),
       [](Animator& a) { a.setInteger("Place", 2); }, [](Animator& a) { a.setInteger("Place", 1); }},
      {"bool true", [](AnimatorController& c) { c.addBool("Won"); }, AnimatorCondition::isTrue("Won"),
       [](Animator& a) { a.setBool("Won", false); }, [](Animator& a) { a.setBool("Won", true); }},
      {"bool false", [](AnimatorController& c) { c.addBool("Riding", true); }, AnimatorCondition::isFalse("Riding"),
       [](Animator& a) { a.setBool("Riding", true); }, [](Animator& a) { a.setBool("Riding", false); }},
      {"trigger", [](AnimatorController& c) { c.addTrigger("Win"); }, AnimatorCondition::trigger("Win"),
       [](Animator& a) { a.resetTrigger("Win"); }, [](Animator& a) { a.setTrigger("Win"); }},
  };
  // Every row gets its own runtime, rig and controller, so no parameter or state carries over to
  // the next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Runtime rt;
    Rig rig;
    auto controller = twoStates();
    c.declare(*controller);
    // The parameter is declared first, and the transition is complete before the animator receives
    // the controller.
    controller->layers()[0].states()[0].addTransition("Cheering").when(c.condition).blend(0);
    rig.animator->setController(controller);
    c.miss(*rig.animator);
    // Several frames pass with the missing value, so a transition that fires late is caught too.
    runFrames(rt, 3);
    EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Idle"));
    c.hit(*rig.animator);
    rt.frame(kFrame);
    EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Cheering"));
    EXPECT_FLOAT_EQ(rig.hipsX(), 10);  // a zero-time transition shows the new pose the same frame
  }
}

TEST(Animator, ATriggerIsConsumedByTheTransitionItFires) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  controller->addTrigger("Next");
  auto& states = controller->layers()[0].states();
  // Both steps of the chain test the same trigger. If firing the first left it set, the second
  // would fire as well and the animator would end in Defeat.
  states[0].addTransition("Cheering").when(AnimatorCondition::trigger("Next")).blend(0);
  states[1].addTransition("Defeat").when(AnimatorCondition::trigger("Next")).blend(0);
  rig.animator->setController(controller);

  rig.animator->setTrigger("Next");
  // The first transition needs one frame, which leaves four in which a trigger still set would
  // show itself.
  runFrames(rt, 5);
  // One trigger, one transition: Idle -> Cheering, never on to Defeat.
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Cheering"));
  EXPECT_FALSE(rig.animator->isTriggerSet("Next"));

  // A trigger no transition tests stays set until reset.
  rig.animator->play("Defeat");
  // Defeat has no outgoing transition here, so nothing consumes the trigger during the next three
  // frames.
  rig.animator->setTrigger("Next");
  runFrames(rt, 3);
  EXPECT_TRUE(rig.animator->isTriggerSet("Next"));
  rig.animator->resetTrigger("Next");
  EXPECT_FALSE(rig.animator->isTriggerSet("Next"));
}

// A trigger set before the animator's pass takes effect in that frame: the state it leads to
// has played the frame's time when the frame ends, with or without a blend.
TEST(Animator, ATriggerSwitchesInTheFrameItIsSetAndTheNewStatePlaysThatFrame) {
  // Zero switches at once, while 0.05 s keeps the blend running for three frames. The two take
  // different paths to the same timing.
  for (float blend : {0.0f, 0.05f}) {
    SCOPED_TRACE(blend);
    Runtime rt;
    Rig rig;
    auto controller = twoStates();
    controller->addTrigger("Cheer");
    // The transition belongs to the layer rather than to Idle, so it can fire from whichever state
    // is current.
    controller->layers()[0].addAnyStateTransition("Cheering").when(AnimatorCondition::trigger("Cheer")).blend(blend);
    rig.animator->setController(controller);
    runFrames(rt, 3);
    rig.animator->setTrigger("Cheer");
    rt.frame(kFrame);
    // While a blend runs, the target is reported as the next state and the source stays current.
    // Without a blend the target is current already.
    const AnimatorStateInfo cheering = blend > 0 ? rig.animator->nextStateInfo(0) : rig.animator->currentStateInfo(0);
    EXPECT_TRUE(cheering.isName("Cheering"));
    // The clip is 1 s long, so one frame of play is a normalised time of 1/60.
    EXPECT_NEAR(cheering.normalizedTime, kFrame, 1e-6);
    // Together with the frame above this makes 60 frames, or 1 s. The three-frame blend is long
    // over, and its end must not have restarted Cheering's time.
    runFrames(rt, 59);
    EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Cheering"));
    EXPECT_NEAR(rig.animator->currentStateInfo(0).normalizedTime, 1, 1e-4) << "a 1 s state ends 60 frames on";
  }
}

TEST(Animator, NormalisedTimeRepeatsPastOneOnALoopAndStopsAtOneOtherwise) {
  struct Case {
    bool loop;
    float speed;
    float seconds;
    float expected;
  };
  // The expected value is seconds * speed / 2, held at 1 when the clip does not loop. Looping for
  // 3 s at speed 2 gives 3 * 2 / 2 = 3, while 5 s at speed 2 without a loop would give 5 and stops
  // at 1.
  const Case cases[] = {
      {true, 1, 0.5f, 0.25f},  // clips are 2 s long
      {true, 1, 3, 1.5f},     {true, 2, 3, 3}, {false, 1, 1, 0.5f}, {false, 1, 3, 1}, {false, 2, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " speed " << c.speed << " after " << c.seconds << " s");
    Runtime rt;
    Rig rig;
    auto controller = std::make_shared<AnimatorController>();
    controller->addLayer("Base Layer").addState("Ride", hipsAt("RideClip", 1, c.loop, 2)).speed = c.speed;
    rig.animator->setController(controller);
    // Rounding keeps a product that lands just below a whole number from losing a frame, which
    // would shift the expected time.
    runFrames(rt, int(std::lround(c.seconds * 60)));
    AnimatorStateInfo info = rig.animator->currentStateInfo(0);
    EXPECT_NEAR(info.normalizedTime, c.expected, 1e-3f);
    EXPECT_EQ(info.loop, c.loop);
    // The reported length is the clip's own and does not shrink with speed: it is 2 in the rows
    // with speed 2 as well.
    EXPECT_FLOAT_EQ(info.length, 2);
  }
}

TEST(Animator, ExitTimeOnALoopFiresWhenThePassCrossesIt) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates(true);
  controller->addBool("Done");
  // The exit time and the condition must both be met. Done is set from the start, so in the first
  // half of the test only the exit time holds the transition back.
  controller->layers()[0]
      .states()[0]
      .addTransition("Cheering")
      .when(AnimatorCondition::isTrue("Done"))
      .exitAt(0.5f)
      .blend(0);
  rig.animator->setController(controller);
  rig.animator->setBool("Done", true);
  runFrames(rt, 29);  // 0.483 of a pass
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Idle"));
  // Frame 30 brings the time to 30/60 = 0.5, which is the crossing itself.
  runFrames(rt, 1);
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Cheering"));

  // Conditions met only after the crossing wait for the next pass.
  rig.animator->play("Idle");
  // play has put Idle back at time zero, so the counts below start afresh. Done is cleared before
  // the crossing at 0.5 and set again at 0.6, too late for that pass.
  rig.animator->setBool("Done", false);
  runFrames(rt, 36);  // 0.6
  rig.animator->setBool("Done", true);
  runFrames(rt, 50);  // 1.43
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Idle"));
  // 36 + 50 + 6 = 92 frames, or 1.53, which takes in the second crossing at 1.5 on frame 90.
  runFrames(rt, 6);  // 1.53
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Cheering"));
}

TEST(Animator, PlayByNameSetsThePoseInTheSameCall) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  // The head is animated only by Cheering: other states put it back to its rest pose.
  auto cheer = AnimationClipBuilder("CheerClip")
                   .position("Hips", 0, Vec3(10, 0, 0))
                   .euler("Hips/Spine/Head", 0, {0, 90, 0})
                   .build();
  // The clip is swapped before setController, so the animator first sees the controller with the
  // head already animated by one state.
  controller->layers()[0].states()[1].clip = cheer;
  // This position is not the default and no clip has a position key for the head, so any write to
  // that channel would show up below.
  rig.head->setLocalPosition(Vec3(0, 0.5f, 0));
  rig.animator->setController(controller);
  rt.frame(kFrame);

  // No frame runs between this call and the checks, so the pose can only come from play itself.
  rig.animator->play("Cheering");
  EXPECT_FLOAT_EQ(rig.hipsX(), 10);
  EXPECT_NEAR(rig.head->localEulerAngles().y, 90, 1e-3f);
  // isName accepts the name with its layer in front as well as the bare state name, and play below
  // does the same.
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Base Layer.Cheering"));

  rig.animator->play("Base Layer.Defeat");
  EXPECT_FLOAT_EQ(rig.hipsX(), -10);
  // Defeat has no key for the head. Without the return to rest, the 90 degrees from Cheering would
  // stay on the bone.
  EXPECT_NEAR(angleBetween(rig.head->localRotation(), identityQuat()), 0, 1e-3f);
  EXPECT_EQ(rig.head->localPosition(), Vec3(0, 0.5f, 0));  // a channel no clip animates is never touched

  log::Capture capture;
  // An unknown name logs one warning and leaves the current state playing.
  rig.animator->play("NoSuchState");
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Defeat"));
  EXPECT_EQ(capture.count(log::Level::Warning), 1);
}

TEST(Animator, CrossFadeBlendsHalfwayAtHalfTheBlendTime) {
  Runtime rt;
  Rig rig;
  rig.animator->setController(twoStates());
  rt.frame(kFrame);
  EXPECT_FLOAT_EQ(rig.hipsX(), 0);

  // The blend lasts 0.5 s, or 30 frames, and both states are reported from the moment of the call.
  rig.animator->crossFade("Cheering", 0.5f);
  EXPECT_TRUE(rig.animator->isInTransition(0));
  EXPECT_TRUE(rig.animator->nextStateInfo(0).isName("Cheering"));
  runFrames(rt, 15);
  // 15 of 30 frames are done: 0 + (10 - 0) * 0.5 = 5.
  EXPECT_NEAR(rig.hipsX(), 5, 1e-3f);
  // The source stays the current state until the blend is complete, even past the point where the
  // target weighs more.
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Idle"));
  EXPECT_EQ(rig.animator->nextStateName(0), "Cheering");

  // Interrupted halfway: the new blend starts from the pose reached, with no jump.
  rig.animator->crossFade("Defeat", 0.5f);
  rt.frame(kFrame);
  // One thirtieth of the way from 5 to -10 is 4.5. A blend that started from Cheering's full pose
  // would give about 9.33 instead.
  EXPECT_NEAR(rig.hipsX(), 5 + (-10 - 5) / 30.0f, 1e-3f);
  // With the frame above, this completes the 30 frames of the second blend.
  runFrames(rt, 29);
  EXPECT_FALSE(rig.animator->isInTransition(0));
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Defeat"));
  EXPECT_FLOAT_EQ(rig.hipsX(), -10);
  // With no transition running there is no next state, and the info says so through valid().
  EXPECT_FALSE(rig.animator->nextStateInfo(0).valid());
}

TEST(Animator, UpperLayerOverridesOnlyWhatItAnimatesByItsWeight) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  auto& upper = controller->addLayer("Arms");
  // At half weight the hips land midway between the layers: 0 + (20 - 0) * 0.5 = 10.
  upper.defaultWeight = 0.5f;
  upper.addState("Wave", AnimationClipBuilder("WaveClip").position("Hips", 0, Vec3(20, 0, 0)).build());
  // A state without a clip animates nothing, so its layer has nothing to override with, whatever
  // its weight.
  upper.addState("Empty");
  // The base clip also moves the spine, which the upper layer does not animate. That value must
  // come through unchanged at both weights.
  controller->layers()[0].states()[0].clip =
      AnimationClipBuilder("IdleClip").position("Hips", 0, Vec3(0)).position("Hips/Spine", 0, Vec3(0, 1, 0)).build();
  rig.animator->setController(controller);
  rt.frame(kFrame);
  EXPECT_FLOAT_EQ(rig.hipsX(), 10);
  EXPECT_EQ(rig.spine->localPosition(), Vec3(0, 1, 0));
  rig.animator->setLayerWeight(1, 1);
  rt.frame(kFrame);
  EXPECT_FLOAT_EQ(rig.hipsX(), 20);
  rig.animator->play("Empty", 1);
  // The upper layer's weight is still 1 here. The hips fall back to the base layer's 0 within the
  // play call, with no frame in between.
  EXPECT_FLOAT_EQ(rig.hipsX(), 0);
}

// Writes every notification it receives to a shared list.
class StateRecorder : public StateBehaviour {
 public:
  // The list is borrowed, so it has to outlive every notification the animator may still send.
  StateRecorder(std::vector<std::string>* out, std::string name) : out_(out), name_(std::move(name)) {}
  void onStateEnter(Animator&, const AnimatorStateInfo& s, int layer) override {
    // The info passed in must describe the state this behaviour sits on, both on entering and on
    // leaving, even while another state is current or next.
    EXPECT_TRUE(s.isName(name_));
    out_->push_back("enter " + name_ + " " + std::to_string(layer));
  }
  void onStateExit(Animator&, const AnimatorStateInfo& s, int) override {
    EXPECT_TRUE(s.isName(name_));
    out_->push_back("exit " + name_);
  }
  // The per-frame notifications are only counted and not added to the list, so the list holds
  // nothing but enters and exits and can be compared whole.
  void onStateUpdate(Animator&, const AnimatorStateInfo&, int) override { ++updates; }
  void onStateMove(Animator&, const AnimatorStateInfo&, int) override { ++moves; }
  void onStateIK(Animator&, const AnimatorStateInfo&, int) override { ++iks; }
  int updates = 0, moves = 0, iks = 0;

 private:
  std::vector<std::string>* out_;
  std::string name_;
};

// Plays another state as soon as its own state starts.
class Redirect : public StateBehaviour {
 public:
  explicit Redirect(std::string to) : to_(std::move(to)) {}
  // This changes state while the animator is still announcing an entry, so play has to work when
  // called from inside a notification.
  void onStateEnter(Animator& animator, const AnimatorStateInfo&, int) override { animator.play(to_); }

 private:
  std::string to_;
};

TEST(Animator, StateBehavioursHearEnterAndExitInOrder) {
  // Declared before the runtime and therefore destroyed after it, as the recorders keep a pointer
  // to it.
  std::vector<std::string> log;
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  auto& base = controller->layers()[0];
  base.ikPass = true;
  // The recorders are attached before Bounce is added, so Bounce has none. Its own entry and exit
  // do not appear in the log, and three recorders are found at the end.
  for (auto& s : base.states()) s.addBehaviour<StateRecorder>(&log, s.name());
  base.addState("Bounce").addBehaviour<Redirect>("Idle");
  rig.animator->setController(controller);

  rt.frame(kFrame);
  rig.animator->crossFade("Cheering", 0.1f);
  // The blend takes 0.1 s, or six frames, so Idle's exit falls within these ten.
  runFrames(rt, 10);
  rig.animator->play("Defeat");
  rig.animator->play("Bounce");  // redirected to Idle from inside the notification
  EXPECT_TRUE(rig.animator->currentStateInfo(0).isName("Idle"));

  // A cross-fade enters the new state at its start and leaves the old one at its end, so
  // Cheering's enter comes before Idle's exit. play switches at once and leaves the old state
  // before entering the new one.
  const std::vector<std::string> expected{"enter Idle 0",   "enter Cheering 0", "exit Idle",   "exit Cheering",
                                          "enter Defeat 0", "exit Defeat",      "enter Idle 0"};
  EXPECT_EQ(log, expected);

  auto* idle = rig.animator->behaviour<StateRecorder>();
  ASSERT_NE(idle, nullptr);
  EXPECT_GT(idle->updates, 0);
  // Each update of the state brings exactly one move and one IK notification.
  EXPECT_EQ(idle->moves, idle->updates);
  EXPECT_EQ(idle->iks, idle->updates);
  EXPECT_EQ(rig.animator->behaviours<StateRecorder>().size(), 3u);
}

TEST(Animator, ADisabledAnimatorLeavesTheBonesAlone) {
  Runtime rt;
  Rig rig;
  rig.animator->setController(twoStates());
  rt.frame(kFrame);
  rig.animator->setEnabled(false);
  // 3 is not the value of any clip, so a single write by the animator would be visible.
  rig.hips->setLocalPosition(Vec3(3, 0, 0));  // physics or code owns the bones now
  runFrames(rt, 5);
  // Both calls would normally write a pose or start a blend. While the animator is disabled they
  // must leave the bones as they are.
  rig.animator->play("Cheering");
  rig.animator->crossFade("Defeat", 0.1f);
  EXPECT_FLOAT_EQ(rig.hipsX(), 3);
  rig.animator->update(0.1f);  // a direct call too
  runFrames(rt, 5);
  EXPECT_FLOAT_EQ(rig.hipsX(), 3);

  rig.animator->setEnabled(true);
  rig.animator->play("Cheering");
  // Once the animator is enabled again, play writes its pose within the call as before.
  EXPECT_FLOAT_EQ(rig.hipsX(), 10);
}

TEST(Animator, UnscaledModeKeepsTimeWhileTheGameIsPaused) {
  Runtime rt;
  Rig a, b;
  auto controller = twoStates(true);
  // Both animators share one controller but must keep separate times, so playback state cannot
  // live in the controller.
  a.animator->setController(controller);
  b.animator->setController(controller);
  b.animator->setUpdateMode(AnimatorUpdateMode::UnscaledTime);
  Time::setTimeScale(0);
  runFrames(rt, 30);
  EXPECT_FLOAT_EQ(a.animator->currentStateInfo(0).normalizedTime, 0);
  // Frames still carry 1/60 s of unscaled time at scale 0, and 30 of them are half of the 1 s
  // clip.
  EXPECT_NEAR(b.animator->currentStateInfo(0).normalizedTime, 0.5f, 1e-3f);
}

TEST(Animator, HashesResolveToStateLayerParameterAndClipNames) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  controller->addInt("Place");
  rig.animator->setController(controller);
  // States, full state paths, layers, parameters and clips are all looked up through the same
  // call, so one hash value has to be enough to find any of them.
  for (const char* name : {"Idle", "Base Layer.Idle", "Base Layer", "Place", "CheerClip"})
    EXPECT_EQ(rig.animator->resolveHash(nameHash(name)), name);
  EXPECT_EQ(rig.animator->resolveHash(nameHash("Nobody")), "");
  EXPECT_EQ(rig.animator->currentStateName(0), "Idle");
  EXPECT_EQ(rig.animator->currentStateInfo(0).fullPathHash, nameHash("Base Layer.Idle"));
  EXPECT_EQ(rig.animator->clips().size(), 3u);
  EXPECT_FLOAT_EQ(controller->clipLength("CheerClip"), 1);
  // An unknown clip has length 0 rather than being an error, so a caller that divides by the
  // length must check it first.
  EXPECT_FLOAT_EQ(controller->clipLength("Missing"), 0);
}

TEST(Animator, WrongOrMissingParametersAreReportedOnceAndChangeNothing) {
  Runtime rt;
  Rig rig;
  auto controller = twoStates();
  controller->addInt("Place", 4);
  rig.animator->setController(controller);
  // Started after the setup, so the count below covers only the messages from the loop.
  log::Capture capture;
  for (int i = 0; i < 3; ++i) {
    rig.animator->setFloat("Place", 1.5f);
    rig.animator->setTrigger("Typo");
  }
  EXPECT_EQ(rig.animator->getInteger("Place"), 4);
  // Six bad calls give two warnings, one for the wrong type and one for the unknown name.
  // Repeating a mistake each frame does not flood the log.
  EXPECT_EQ(capture.count(log::Level::Warning), 2);
  EXPECT_FALSE(controller->addFloat("Place"));  // a clashing name is refused
}

TEST(Animator, ACopyAnimatesItsOwnBones) {
  Runtime rt;
  Rig rig;
  rig.animator->setController(twoStates());
  // The original has played a frame before it is copied, so its bones are already in use. A copy
  // that took over those references would move the original's hips.
  rt.frame(kFrame);
  GameObject* copy = instantiate(rig.root);
  auto* copyAnimator = copy->component<Animator>();
  ASSERT_NE(copyAnimator, nullptr);
  copyAnimator->play("Cheering");
  EXPECT_FLOAT_EQ(copy->transform()->find("Hips")->localPosition().x, 10);
  EXPECT_FLOAT_EQ(rig.hipsX(), 0);
  // Whatever the copy still held of the template would dangle from here on, and the frames below
  // would use it.
  destroyImmediate(rig.root);
  runFrames(rt, 3);  // the copy must not reach for the destroyed template's bones
  EXPECT_FLOAT_EQ(copy->transform()->find("Hips")->localPosition().x, 10);
}

}  // namespace
