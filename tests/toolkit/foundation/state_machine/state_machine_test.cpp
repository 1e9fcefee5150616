/*
 * Checks state machines whose states are classes found by name: a prefix plus the name of an
 * enumeration value. ToClass() builds the table of states, Init() enters the initial one, and
 * CurrentState(value) exits the old state and enters the new. The test states append to one shared
 * trace, which the tests compare with the expected calls, so order matters as much as content. The
 * same machine is run as a plain object, nested inside a state, and as a component driven by
 * frames and contacts. The last tests cover the animator behaviours that report entered and left
 * animation states.
 */
#include "toolkit/foundation/state_machine/state_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/core.h"
#include "engine/serialize/serialize.h"

namespace fsmtest {

// Shared by the states in all the tests below; the fixture clears it before a test, and tests
// clear it between steps to look at one change alone.
std::vector<std::string> trace;

struct Rider {
  std::string name = "rider";
};

// Fly has no state class under any prefix used here, which gives the tests a value that is
// registered but cannot be entered.
enum class Gait { Walk, Jump, Rest, Fly };
CRANKSET_REGISTER_ENUM(Gait, Walk, Jump, Rest, Fly);
enum class Sub { Doze, Nap };
CRANKSET_REGISTER_ENUM(Sub, Doze, Nap);

// A state that writes what reaches it, with its owner when the owner is a Rider.
class Recorder : public StateNormalBase<Rider> {
 public:
  virtual std::string name() const = 0;
  void StateEnter(StateOwner owner) override {
    // The base call comes first because SelfPtr() is read right after it to name the owner.
    StateNormalBase::StateEnter(owner);
    trace.push_back("enter " + name() + (SelfPtr() ? " by " + SelfPtr()->name : ""));
  }
  void StateExit(StateOwner owner) override {
    // The base call ends the subscription made on entry; without it an exited state would go on
    // hearing StateEvent.
    StateNormalBase::StateExit(owner);
    trace.push_back("exit " + name());
  }
  void StateUpdate(StateOwner) override { trace.push_back("update " + name()); }
  void TriggerEnter(engine::physics::Collider*) override { trace.push_back("trigger " + name()); }
  void ControllerHit(const engine::physics::ControllerColliderHit&) override { trace.push_back("hit " + name()); }
  void StateEnable() override { trace.push_back("enable " + name()); }
  void StateEventCall(const std::string& method, const std::any&) override {
    trace.push_back(name() + " heard " + method);
  }
  // Exposes the listener count, so tests can see a subscription that is left over or doubled.
  size_t subscriptions() const { return StateEvent.listenerCount(); }
};

class GaitWalk : public Recorder {
  // The prefix "fsmtest::Gait" and the value name "Walk" together give this class's full name,
  // which is how the table finds it.
  std::string name() const override { return "Walk"; }
};
CRANKSET_REGISTER_STATE(GaitWalk, "com.pelmar.tools");  // found by the first pass
class GaitJump : public Recorder {
  std::string name() const override { return "Jump"; }
};
CRANKSET_REGISTER_STATE(GaitJump, "com.pelmar");  // found by the second pass only

class SubDoze : public Recorder {
  std::string name() const override { return "Doze"; }
};
CRANKSET_REGISTER_STATE(SubDoze, "com.pelmar");

// A nested machine: a state of Gait that runs its own machine of Sub.
class GaitRest : public StateMachineBase<Sub, StateBase, Rider> {
 public:
  void StateEnter(StateOwner owner) override {
    StateMachineBase::StateEnter(owner);
    trace.push_back("enter Rest");
    // Current stays set when the outer machine leaves this state, so Init runs on the first entry
    // only. On a later entry the inner state is kept and is not entered again.
    if (!Current) Init("fsmtest::Sub");
  }
  size_t subscriptions() const { return StateEvent.listenerCount(); }
};
CRANKSET_REGISTER_STATE(GaitRest, "com.pelmar");

// Classes that a table cannot use.
class SpecialState : public StateBase {
 public:
  // Nothing derives from this class, so any class found for a table of SpecialState has the wrong
  // type.
  void StateEnter(StateOwner) override {}
};
class BadWalk : public StateBase {
 public:
  void StateEnter(StateOwner) override {}
};
CRANKSET_REGISTER_STATE(BadWalk, "com.pelmar");
class ArgWalk : public StateBase {
 public:
  // Without a default constructor the table has no way to make an object of this class.
  explicit ArgWalk(int) {}
  void StateEnter(StateOwner) override {}
};
CRANKSET_REGISTER_STATE(ArgWalk, "com.pelmar");

class Machine : public StateMachineBase<Gait, StateBase, Rider> {
 public:
  // The owner has to be set before Init(), which enters the first state and passes the owner on to
  // it.
  explicit Machine(Rider* rider) { Self = rider; }
};

}  // namespace fsmtest

// A state outside any namespace, found with an empty prefix by the bare value name.
class Jump : public StateBase {
 public:
  void StateEnter(StateOwner) override { fsmtest::trace.push_back("bare Jump"); }
};
CRANKSET_REGISTER_STATE(Jump, "com.pelmar");

namespace {

using namespace fsmtest;

enum class Twin { Walk };
CRANKSET_REGISTER_ENUM(Twin, Walk);
class TwinWalk : public StateBase {
 public:
  void StateEnter(StateOwner) override { trace.push_back("game module's TwinWalk"); }
};
CRANKSET_REGISTER_STATE(TwinWalk, "com.pelmar");
using Pelmar::PelmarExtensions::ToClass;
using Pelmar::PelmarExtensions::ToDictionary;
using Strings = std::vector<std::string>;

class StateMachines : public ::testing::Test {
 protected:
  void SetUp() override { trace.clear(); }
};

TEST_F(StateMachines, TheTableHoldsOneObjectPerValueWithAClassFoundInEitherPass) {
  auto table = ToClass<Gait, StateBase>("fsmtest::Gait");
  // Gait has four values and Fly has no class, so three entries are made and the missing one is
  // left out without an error. An entry can be looked up by value or by name.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_NE(dynamic_cast<GaitWalk*>(table.find(Gait::Walk)), nullptr);
  EXPECT_NE(dynamic_cast<GaitJump*>(table.find("Jump")), nullptr);
  EXPECT_NE(dynamic_cast<GaitRest*>(table.find(Gait::Rest)), nullptr);
  EXPECT_EQ(table.find(Gait::Fly), nullptr);
  EXPECT_FALSE(table.contains("Fly"));

  // A full name known in both places (one class per translation unit, each in its own
  // anonymous namespace): the game module's class wins.
  ASSERT_EQ(engine::types::find("TwinWalk", "com.pelmar.tools").size(), 1u);
  // The prefix is taken from the type itself, because Twin lives in an anonymous namespace and its
  // full name is not written out here.
  auto twins = ToClass<Twin, StateBase>(engine::qualifiedTypeName<Twin>());
  ASSERT_NE(twins.find(Twin::Walk), nullptr);
  twins.find(Twin::Walk)->StateEnter({});
  EXPECT_EQ(trace, (Strings{"game module's TwinWalk"}));

  // With no prefix the class name is the bare value name, and of the four values just Jump has a
  // class outside a namespace.
  auto bare = ToClass<Gait, StateBase>("");
  EXPECT_EQ(bare.size(), 1u);
  EXPECT_NE(dynamic_cast<::Jump*>(bare.find(Gait::Jump)), nullptr);

  // Unlike ToClass(), this holds an entry for each registered value, with null where nothing has
  // been filled in.
  const auto empties = ToDictionary<Gait, StateBase*>();
  EXPECT_EQ(empties.size(), 4u);
  EXPECT_EQ(empties.at("Fly"), nullptr);
}

TEST_F(StateMachines, ClassesThatAreNoStatesOfTheHostsTypeStopTheBuild) {
  // "fsmtest::Bad" leads to BadWalk, which is a StateBase but not a SpecialState, so the cast is
  // refused.
  EXPECT_THROW((ToClass<Gait, SpecialState>("fsmtest::Bad")), Pelmar::InvalidCastException);
  EXPECT_THROW((ToClass<Gait, StateBase>("fsmtest::Arg")), std::runtime_error);
  // The values of this enumeration were not registered, so there are no names to build class names
  // from.
  enum class Unregistered { A };
  EXPECT_THROW((ToClass<Unregistered, StateBase>("")), std::invalid_argument);
}

TEST_F(StateMachines, ChangesExitTheOldStateAndEnterTheNewOne) {
  Rider rider;
  Machine m(&rider);
  EXPECT_EQ(m.Current, nullptr);
  // Current is null before this call. Init enters the first value even though the machine already
  // holds it as its value; a plain change to the same value, the first step below, does nothing.
  m.Init("fsmtest::Gait");
  EXPECT_EQ(trace, (Strings{"enter Walk by rider"}));  // forced: the initial value, nothing to exit

  struct Step {
    Gait to;
    Strings expected;
    Gait after;
  };
  const Step steps[] = {
      {Gait::Walk, {}, Gait::Walk},  // the value already held: nothing runs
      {Gait::Jump, {"exit Walk", "enter Jump by rider"}, Gait::Jump},
      {Gait::Fly, {}, Gait::Jump},  // no class: refused before anything changes
      {Gait::Walk, {"exit Jump", "enter Walk by rider"}, Gait::Walk},
  };
  for (const Step& s : steps) {
    trace.clear();
    // Kept so the refused change can be shown to leave the very same state object in place,
    // besides the same value and an empty trace.
    StateBase* before = m.Current;
    if (s.to == Gait::Fly) {
      EXPECT_THROW(m.CurrentState(s.to), std::out_of_range);
      EXPECT_EQ(m.Current, before);
    } else {
      m.CurrentState(s.to);
    }
    EXPECT_EQ(trace, s.expected);
    EXPECT_EQ(m.CurrentState(), s.after);
  }
  // One subscription per entry, one removed per exit: the walk state heard once.
  auto* walk = dynamic_cast<GaitWalk*>(m.Current);
  ASSERT_NE(walk, nullptr);
  // Walk was entered twice, by Init and by the last step, and exited once, so one subscription is
  // left.
  EXPECT_EQ(walk->subscriptions(), 1u);
  trace.clear();
  walk->StateEvent.raise("Wave", {});
  m.CurrentState(Gait::Jump);
  // Raised on the state that was just left. A subscription still in place would add a second "Walk
  // heard Wave" to the trace.
  walk->StateEvent.raise("Wave", {});  // no longer current: nobody hears it
  EXPECT_EQ(trace, (Strings{"Walk heard Wave", "exit Walk", "enter Jump by rider"}));
}

TEST_F(StateMachines, AMachineForwardsToItsCurrentStateOnly) {
  Rider rider;
  Machine m(&rider);
  m.Init("fsmtest::Gait");
  trace.clear();
  engine::physics::ControllerColliderHit hit{};
  // A null name marks a call that must leave the trace empty, which is how the loop tells
  // forwarded calls from the ones that stop at the machine.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"update Walk", [&] { m.StateUpdate(&rider); }}, {"trigger Walk", [&] { m.TriggerEnter(nullptr); }},
      {"hit Walk", [&] { m.ControllerHit(hit); }},     {nullptr, [&] { m.StateEnable(); }},  // not forwarded
      {nullptr, [&] { m.ColliderHit(&rider, hit); }},                             // the controller-hit form is not forwarded
  };
  for (const auto& [heard, call] : calls) {
    trace.clear();
    call();
    EXPECT_EQ(trace, heard ? Strings{heard} : Strings{});
  }
}

TEST_F(StateMachines, ANestedMachineGetsItsOwnerAndKeepsOneSubscription) {
  Rider rider;
  Machine m(&rider);
  m.Init("fsmtest::Gait");
  m.CurrentState(Gait::Rest);
  auto* rest = dynamic_cast<GaitRest*>(m.Current);
  ASSERT_NE(rest, nullptr);
  // The outer "enter Rest" comes before the inner "enter Doze", since GaitRest starts its own
  // machine from within its entry. The inner state gets the same rider as its owner.
  EXPECT_EQ(trace, (Strings{"enter Walk by rider", "exit Walk", "enter Rest", "enter Doze by rider"}));
  trace.clear();
  m.StateUpdate(&rider);
  m.CurrentState(Gait::Walk);
  m.CurrentState(Gait::Rest);
  // Leaving Rest exits the inner Doze. Coming back writes "enter Rest" alone, because the inner
  // machine still has its current state and is not set up again.
  EXPECT_EQ(trace, (Strings{"update Doze", "exit Doze", "enter Walk by rider", "exit Walk", "enter Rest"}));
  // Rest has been entered twice and left once; a count of 2 would mean the exit did not
  // unsubscribe.
  EXPECT_EQ(rest->subscriptions(), 1u);
}

// ---- component hosts ----------------------------------------------------------------------

enum class Pose { Stand, Sit };
CRANKSET_REGISTER_ENUM(Pose, Stand, Sit);

struct PoseSettings {
  float height = 1;
};

template <class Host>
class PoseState : public StateNormalBase<Host> {
 public:
  void StateEnter(StateOwner owner) override {
    StateNormalBase<Host>::StateEnter(owner);
    // True when the base entry has set both the host pointer and the transform, and the transform
    // is the host's own. The this-> is needed because these members come from a base that depends
    // on Host.
    const bool mine = this->SelfPtr() && this->transform.get() == this->SelfPtr()->transform();
    trace.push_back(std::string("enter ") + name() + (mine ? " (self, transform)" : ""));
  }
  void StateExit(StateOwner owner) override {
    StateNormalBase<Host>::StateExit(owner);
    trace.push_back(std::string("exit ") + name());
  }
  void StateUpdate(StateOwner owner) override {
    trace.push_back(std::string("update ") + name() + (owner.as<Host>() ? " by host" : ""));
  }
  void TriggerEnter(engine::physics::Collider*) override { trace.push_back("trigger enter"); }
  void TriggerExit(engine::physics::Collider*) override { trace.push_back("trigger exit"); }
  void TriggerStay(engine::physics::Collider*) override { trace.push_back("trigger stay"); }
  void CollisionEnter(const engine::physics::Collision&) override { trace.push_back("collision enter"); }
  void CollisionExit(const engine::physics::Collision&) override { trace.push_back("collision exit"); }
  void ControllerHit(const engine::physics::ControllerColliderHit&) override { trace.push_back("controller hit"); }
  void StateEnable() override { trace.push_back("enable"); }
  void StateDisable() override { trace.push_back("disable"); }
  virtual const char* name() const = 0;
};

class Actor : public SingletonState<Pose, StateBase> {
 public:
  // Set in the constructor because the state table is already built by the time add() returns.
  Actor() { autoName = true; }  // prefix: the full name of Pose, in this anonymous namespace
  void SetDefault() override {}
};
// Registers the component for storage; the test of a stored initial state saves and loads an
// Actor.
CRANKSET_STORED_COMPONENT(Actor);
class SetActor : public SingletonStateSetting<Pose, StateBase, PoseSettings> {
 public:
  // A prefix given by hand need not match the enumeration's name: "fsmtest::SetPose" plus "Stand"
  // finds SetPoseStand, although the enumeration is Pose.
  SetActor() { prefixName = "fsmtest::SetPose"; }
};

}  // namespace

namespace fsmtest {
class SetPoseStand : public PoseState<SetActor> {
  const char* name() const override { return "Stand"; }
};
class SetPoseSit : public PoseState<SetActor> {
  const char* name() const override { return "Sit"; }
};
CRANKSET_REGISTER_STATE(SetPoseStand, "com.pelmar");
CRANKSET_REGISTER_STATE(SetPoseSit, "com.pelmar");
}  // namespace fsmtest

namespace {
class PoseStand : public PoseState<Actor> {
  const char* name() const override { return "Stand"; }
};
class PoseSit : public PoseState<Actor> {
  const char* name() const override { return "Sit"; }
};
CRANKSET_REGISTER_STATE(PoseStand, "com.pelmar");
CRANKSET_REGISTER_STATE(PoseSit, "com.pelmar");

template <class Host>
void hostRunsItsMachineFromTheFrame() {
  // Cleared here as well, so the function does not depend on what ran before it in the same test.
  trace.clear();
  engine::Runtime rt;
  engine::log::setStderrEnabled(false);
  engine::GameObject* object = engine::GameObject::create("Actor");
  Host* host = object->add<Host>();  // activation and enable: the table exists, nothing is current
  EXPECT_EQ(host->Current, nullptr);
  EXPECT_EQ(host->States().size(), 2u);
  EXPECT_EQ(trace, Strings{});
  // Switched on before the first frame, so entering the initial state is logged too.
  host->showLog = true;
  {
    // The inner scope ends this capture before the loop below opens one per call.
    engine::log::Capture log;
    rt.frame(1.0 / 60);  // first frame: the initial value entered (logged as a change to itself), then updated
    EXPECT_EQ(trace, (Strings{"enter Stand (self, transform)", "update Stand by host"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "Change type from \"<color=#00FFFF>Stand</color>\" to \"<color=#00FF00>Stand</color>\" .");
  }
  engine::physics::Collision collision{};
  engine::physics::ControllerColliderHit hit{};
  // The rows run in order on one host and build on each other: it is disabled and enabled again
  // while Stand is current, then moved to Sit, then asked for Sit again, which must do nothing.
  const std::pair<Strings, std::function<void()>> calls[] = {
      {{"trigger enter"}, [&] { static_cast<engine::physics::TriggerListener*>(host)->onTriggerEnter(nullptr); }},
      {{"trigger exit"}, [&] { static_cast<engine::physics::TriggerListener*>(host)->onTriggerExit(nullptr); }},
      {{"trigger stay"}, [&] { static_cast<engine::physics::TriggerListener*>(host)->onTriggerStay(nullptr); }},
      {{"collision enter"},
       [&] { static_cast<engine::physics::CollisionListener*>(host)->onCollisionEnter(collision); }},
      {{"collision exit"}, [&] { static_cast<engine::physics::CollisionListener*>(host)->onCollisionExit(collision); }},
      {{"controller hit"},
       [&] { static_cast<engine::physics::ControllerHitListener*>(host)->onControllerColliderHit(hit); }},
      {{"disable"}, [&] { host->setEnabled(false); }},
      {{"enable"}, [&] { host->setEnabled(true); }},
      {{"exit Stand", "enter Sit (self, transform)"}, [&] { host->CurrentState(Pose::Sit); }},
      {{}, [&] { host->CurrentState(Pose::Sit); }},
  };
  for (const auto& [expected, call] : calls) {
    trace.clear();
    engine::log::Capture log;
    call();
    EXPECT_EQ(trace, expected);
    // The row with two expected entries, an exit and an enter, is the one real change of state, so
    // it is the one that must log a line.
    EXPECT_EQ(log.lines().size(), expected.size() == 2 ? 1u : 0u);  // showLog: one line per change
  }
  engine::log::setStderrEnabled(true);
}

TEST_F(StateMachines, AComponentHostRunsItsMachineFromTheFrameAndContacts) { hostRunsItsMachineFromTheFrame<Actor>(); }

// The authored initial value is a stored field: a loaded host enters it at its first frame.
TEST_F(StateMachines, AStoredInitialStateIsEnteredWhenTheHostLoads) {
  engine::Runtime rt;
  engine::GameObject* object = engine::GameObject::create("Actor");
  object->add<Actor>();
  engine::serialize::Json doc = engine::serialize::save(object);
  std::string text = doc.dump();
  const std::string from = "\"currentState\":\"Stand\"";
  // Stops the test here when the text is not found, since replace() with npos as its position
  // would throw.
  ASSERT_NE(text.find(from), std::string::npos) << text;
  text.replace(text.find(from), from.size(), "\"currentState\":\"Sit\"");
  auto loaded = engine::serialize::load(text);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->issues.empty());
  trace.clear();
  rt.frame(1.0 / 60);
  EXPECT_EQ(loaded->root->component<Actor>()->CurrentState(), Pose::Sit);
  // The first Actor is still in the Runtime and enters its own Stand in the same frame, so the
  // trace is searched for the entry and not compared as a whole.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "enter Sit (self, transform)"), trace.end());
}
TEST_F(StateMachines, ASettingsHostDoesTheSame) { hostRunsItsMachineFromTheFrame<SetActor>(); }

// The first program a game maker writes: a host added as it is, with the default empty prefix,
// finds the states named after the enumeration; one whose initial state has no class says which
// class it looked for when it is added, not at a later frame.
enum class Lamp { Off, On };
CRANKSET_REGISTER_ENUM(Lamp, Off, On);
class LampOff : public StateBase {
  void StateEnter(StateOwner) override { trace.push_back("lamp off"); }
};
CRANKSET_REGISTER_STATE(LampOff, "com.pelmar");
class LampOn : public StateBase {
  void StateEnter(StateOwner) override { trace.push_back("lamp on"); }
};
CRANKSET_REGISTER_STATE(LampOn, "com.pelmar");
enum class Dark { Idle };
CRANKSET_REGISTER_ENUM(Dark, Idle);

TEST_F(StateMachines, AHostAddedAsItIsFindsTheStatesOrNamesTheMissingClassAtOnce) {
  engine::Runtime rt;
  engine::log::setStderrEnabled(false);
  auto* lamp = engine::GameObject::create("Lamp")->add<SingletonState<Lamp, StateBase>>();
  EXPECT_EQ(lamp->States().size(), 2u);
  rt.frame(1.0 / 60);
  lamp->CurrentState(Lamp::On);
  // LampOff writes nothing when it is left, so the change shows up as the second entry alone.
  EXPECT_EQ(trace, (Strings{"lamp off", "lamp on"}));

  try {
    // The exception must come out of add() itself, with no frame run. If add() returns, the next
    // line fails the test.
    engine::GameObject::create("Dark")->add<SingletonState<Dark, StateBase>>();
    ADD_FAILURE() << "a host without a state for its initial value was made";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("no class named \"DarkIdle\""), std::string::npos) << e.what();
  }
}

// ---- animator listeners -------------------------------------------------------------------

struct AnimatedRig {
  // root stays above animator, whose initialiser adds the component to it.
  engine::GameObject* root = engine::GameObject::create("Rig");
  engine::Animator* animator = root->add<engine::Animator>();
};

template <class B>
std::shared_ptr<engine::AnimatorController> controllerWith(const Strings& states) {
  auto c = std::make_shared<engine::AnimatorController>("Rig");
  auto& layer = c->addLayer("Base Layer");
  // Each state gets a behaviour object of its own, so a test has to attach its listeners to all of
  // them, not just to one.
  for (const auto& s : states) layer.addState(s).template addBehaviour<B>();
  return c;
}

TEST_F(StateMachines, OneStateBehaviourReportsOnlyTheStateItWatches) {
  engine::Runtime rt;
  AnimatedRig rig;
  rig.animator->setController(controllerWith<Pelmar::SingleStateMachineBehaviour>({"Idle", "Run", "Jump"}));
  Strings heard;
  // Listeners are attached after the controller is set, when the behaviours can be fetched, and
  // before the first frame, which enters the default state and would otherwise go unheard.
  for (auto* b : rig.animator->behaviours<Pelmar::SingleStateMachineBehaviour>()) {
    b->OnStateEnterEvent.add([&](int hash, const std::string& name) {
      heard.push_back("enter " + name + (uint32_t(hash) == engine::nameHash(name) ? "" : " wrong hash"));
    });
    b->OnStateExitEvent.add([&](int, const std::string& name) { heard.push_back("exit " + name); });
  }
  rt.frame(1.0 / 60);  // Idle, the default state
  rig.animator->play("Run");
  rig.animator->play("Idle");
  // The watched name is "Idle" without being set here. Playing Run is heard just as the exit from
  // Idle, and Run's own entry is left out.
  EXPECT_EQ(heard, (Strings{"enter Idle", "exit Idle", "enter Idle"}));
  // A new clipName counts from the next notification.
  heard.clear();
  // Idle is playing at this point. Once the name is "Jump", leaving Idle is no longer reported, so
  // the first thing heard is the entry into Jump.
  for (auto* b : rig.animator->behaviours<Pelmar::SingleStateMachineBehaviour>()) b->clipName = "Jump";
  rig.animator->play("Jump");
  rig.animator->play("Run");
  EXPECT_EQ(heard, (Strings{"enter Jump", "exit Jump"}));
}

TEST_F(StateMachines, TheListenerReportsTheFiveNamedStatesWithTheirStoredNames) {
  engine::Runtime rt;
  AnimatedRig rig;
  // Walk is the one name here that the listener does not report; it stands between two reported
  // ones to show that it is skipped without disturbing what follows.
  const Strings states{"Idle", "Bash", "Walk", "Punching", "Dead", "Dying backwards"};
  rig.animator->setController(controllerWith<Pelmar::StateMachineBehaviorListener>(states));
  Strings heard;
  for (auto* b : rig.animator->behaviours<Pelmar::StateMachineBehaviorListener>()) {
    // clipName keeps its default on all six behaviours, so the names heard below cannot come from
    // it alone.
    EXPECT_EQ(b->clipName, "Idle");
    b->OnStateEnterEvent.add([&](int, const std::string& name) { heard.push_back(name); });
  }
  rt.frame(1.0 / 60);  // Idle, the default state
  for (size_t i = 1; i < states.size(); ++i) rig.animator->play(states[i]);
  EXPECT_EQ(heard, (Strings{"Idle", "Bash", "Punching", "Dead", "Dying backwards"}));
  EXPECT_EQ(Pelmar::StateMachineBehaviorListener::States().size(), 5u);
}

}  // namespace
