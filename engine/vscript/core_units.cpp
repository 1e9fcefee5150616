// The core unit library: lifecycle and bus events, control flow, variables, maths, logging and
// the object units every graph can use.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace detail {
// Does nothing when called. A reference to it from another file gives the linker a reason to keep
// this object file when it comes from a static library, and with it the unit registrations at the
// end.
void linkCoreUnits() {}
}  // namespace detail

namespace {

constexpr const char* kModule = "engine.vscript";
// Upper limit on argument ports, applied by both CustomEvent and TriggerCustomEvent, so the
// sending and receiving sides cap at the same count.
constexpr int kMaxArguments = 16;
constexpr int kMaxSteps = 64;

// ---------------------------------------------------------------------------------------------
// Events

class LifecycleEvent : public EventUnit {
 public:
  // Only the title's pointer is stored, so the text must outlive the unit; the subclasses below
  // pass string literals.
  explicit LifecycleEvent(HookScope scope, const char* title) : scope_(scope), title_(title) {}
  void declare(Declare& d) override { d.title(title_).category("Events"); }
  // Lifecycle hooks are told apart by scope alone, so the name stays empty; OnHook and CustomEvent
  // fill it in.
  Hook hook() const override { return {scope_, {}}; }

 private:
  HookScope scope_;
  const char* title_;
};

// This class and the next three bind a scope and a title in a default constructor, which the base
// lacks, so each can be created without arguments.
class OnStart final : public LifecycleEvent {
 public:
  OnStart() : LifecycleEvent(HookScope::Start, "On Start") {}
};
class OnUpdate final : public LifecycleEvent {
 public:
  OnUpdate() : LifecycleEvent(HookScope::Update, "On Update") {}
};
class OnEnable final : public LifecycleEvent {
 public:
  OnEnable() : LifecycleEvent(HookScope::Enable, "On Enable") {}
};
class OnDisable final : public LifecycleEvent {
 public:
  OnDisable() : LifecycleEvent(HookScope::Disable, "On Disable") {}
};

/// A hook of the global bus, by name; "result" holds the value it was triggered with.
class OnHook final : public EventUnit {
 public:
  std::string name;
  void declare(Declare& d) override {
    d.title("On Hook").category("Events");
    d.setting("name", name);
    // The result port is a member of the base class. This unit does not override received(), so
    // storing the triggered value is left to the base, unlike in CustomEvent.
    result = d.valueOut("result", Type::Any);
  }
  Hook hook() const override { return {HookScope::Bus, name}; }
};

/// A custom event of this name on the graph's object, with its arguments in "arg0" ...
class CustomEvent final : public EventUnit {
 public:
  std::string name;
  int arguments = 1;
  void declare(Declare& d) override {
    d.title("Custom Event").category("Events");
    d.setting("name", name);
    d.setting("arguments", arguments);
    // Ports are rebuilt from the current settings. Without the clear, a second declare() would
    // append to the old ports and args_ would no longer match the declared ones.
    args_.clear();
    // The setting itself is left as it is and only the port count is clamped: 40 gives arg0 to
    // arg15, and -3 gives no ports.
    for (int i = 0; i < std::clamp(arguments, 0, kMaxArguments); ++i)
      args_.push_back(d.valueOut(fmt::format("arg{}", i), Type::Any));
  }
  Hook hook() const override { return {HookScope::Object, name}; }

 protected:
  void received(Flow& flow, std::span<const Value> args) override {
    // Each declared port is written on every trigger. With three ports and one argument, arg1 and
    // arg2 receive empty values instead of being left unwritten; arguments beyond the last port
    // are dropped.
    for (size_t i = 0; i < args_.size(); ++i) flow.write(*this, args_[i], i < args.size() ? args[i] : Value());
  }

 private:
  std::vector<ValueOut> args_;
};

// ---------------------------------------------------------------------------------------------
// Triggers

class TriggerHook final : public ActionUnit {
 public:
  std::string name;
  void declare(Declare& d) override {
    d.title("Trigger Hook").category("Events");
    d.setting("name", name);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    value_ = d.valueIn("value", Type::Any);
  }
  ControlOut run(Flow& f, ControlIn) override {
    // The bus calls its listeners directly, so their onHook() calls have returned before the flow
    // goes on to "exit". A hook nobody has listened to is simply skipped.
    bus::trigger(name, f.read(*this, value_));
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn value_;
};

// The sending side of CustomEvent. The bus matches on both the name and the target's instance id,
// so the same event name on another object is not triggered.
class TriggerCustomEvent final : public ActionUnit {
 public:
  std::string name;
  int arguments = 1;
  void declare(Declare& d) override {
    d.title("Trigger Custom Event").category("Events");
    d.setting("name", name);
    d.setting("arguments", arguments);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    target_ = d.valueInSelf("target", Type::Object);
    args_.clear();
    for (int i = 0; i < std::clamp(arguments, 0, kMaxArguments); ++i)
      args_.push_back(d.valueIn(fmt::format("arg{}", i), Type::Any));
  }
  ControlOut run(Flow& f, ControlIn) override {
    GameObject* target = f.readGameObject(*this, target_);
    List values;
    values.reserve(args_.size());
    // All inputs are read before the trigger, so nothing a listener changes can affect the
    // arguments of this call. The values keep port order, which is how "arg0" here arrives as
    // "arg0" in the receiving unit.
    for (ValueIn a : args_) values.push_back(f.read(*this, a));
    bus::triggerCustom(target, name, values);
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn target_;
  std::vector<ValueIn> args_;
};

// ---------------------------------------------------------------------------------------------
// Control

class Branch final : public ActionUnit {
 public:
  void declare(Declare& d) override {
    d.title("Branch").category("Control");
    enter_ = d.controlIn("enter");
    true_ = d.controlOut("true");
    false_ = d.controlOut("false");
    condition_ = d.valueIn("condition", Type::Bool, false);
  }
  // The returned port is where the flow continues, so the other output does not run. With nothing
  // connected the condition is false.
  ControlOut run(Flow& f, ControlIn) override { return f.readBool(*this, condition_) ? true_ : false_; }

 private:
  ControlIn enter_;
  ControlOut true_, false_;
  ValueIn condition_;
};

/// Runs its outputs "0", "1" ... one after the other.
class Sequence final : public ActionUnit {
 public:
  int steps = 2;
  void declare(Declare& d) override {
    d.title("Sequence").category("Control");
    d.setting("steps", steps);
    enter_ = d.controlIn("enter");
    outs_.clear();
    // At least one output is declared even for zero or negative steps, because run() calls
    // outs_.back(), which is undefined on an empty vector.
    for (int i = 0; i < std::clamp(steps, 1, kMaxSteps); ++i) outs_.push_back(d.controlOut(std::to_string(i)));
  }
  ControlOut run(Flow& f, ControlIn) override {
    // All outputs but the last are run from here; the last is returned, so the flow continues
    // there as after any other action. With steps = 3, "0" and "1" run in the loop and "2" is
    // returned.
    for (size_t i = 0; i + 1 < outs_.size(); ++i) f.run(*this, outs_[i]);
    return outs_.back();
  }

 private:
  ControlIn enter_;
  std::vector<ControlOut> outs_;
};

/// Runs "body" once per element of "list" with "item" and "index" set, then continues at "exit".
class ForEach final : public ActionUnit {
 public:
  void declare(Declare& d) override {
    d.title("For Each").category("Control");
    enter_ = d.controlIn("enter");
    body_ = d.controlOut("body");
    exit_ = d.controlOut("exit");
    list_ = d.valueIn("list", Type::List);
    item_ = d.valueOut("item", Type::Any);
    index_ = d.valueOut("index", Type::Int);
  }
  ControlOut run(Flow& f, ControlIn) override {
    const Value held = f.read(*this, list_);  // keeps the list alive while the body runs
    const List* list = held.asList();
    // The loop below dereferences list, so the code relies on this call not returning when the
    // value is not a list.
    if (!list) f.readList(*this, list_);  // fails with the type it holds
    // The size is read again on each pass, so the index stays in bounds if the body changes the
    // length of the same list. An empty list goes straight to "exit".
    for (size_t i = 0; i < list->size(); ++i) {
      // Both outputs are written before the body is run, so it sees the element and index of its
      // own pass.
      f.write(*this, item_, (*list)[i]);
      f.write(*this, index_, int(i));
      f.run(*this, body_);
    }
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut body_, exit_;
  ValueIn list_;
  ValueOut item_, index_;
};

// ---------------------------------------------------------------------------------------------
// Time

class WaitSeconds final : public WaitUnit {
 public:
  bool realTime = false;
  void declare(Declare& d) override {
    d.title("Wait Seconds").category("Time");
    d.setting("realTime", realTime);
    seconds_ = d.valueIn("seconds", Type::Float, 1.0f);
  }
  Routine wait(Flow& f) override {
    // The duration is read once, before the wait begins, so later changes to the input do not
    // lengthen or shorten a wait in progress.
    const float s = f.readFloat(*this, seconds_);
    if (realTime)
      co_await waitRealSeconds(s);
    else
      co_await waitSeconds(s);
    // Reached only once the chosen wait has finished. The exit port comes from the base class,
    // which is why declare() adds none, and the coroutine stays alive until the awaited exit
    // completes.
    co_await f.exit(*this, exit);
  }

 private:
  ValueIn seconds_;
};

/// A wait object of some seconds, for units that take one.
class SecondsWaitObject final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Wait Object").category("Time");
    seconds_ = d.valueIn("seconds", Type::Float, 1.0f);
    wait_ = d.valueOut("wait", Type::Wait);
  }
  // Nothing waits here: the unit only hands out a wait object as a value, and whichever unit
  // receives it decides when to wait on it.
  Value compute(Flow& f, ValueOut) override { return Value(waitObjectSeconds(f.readFloat(*this, seconds_))); }

 private:
  ValueIn seconds_;
  ValueOut wait_;
};

// ---------------------------------------------------------------------------------------------
// Variables

// Finds the graph variable named by a unit's "name" setting.
std::string findVariable(const Graph& g, const std::string& name, int& index) {
  // The index is assigned even on failure, when it is negative. Callers go by the returned text:
  // empty means found, anything else is the error message.
  index = g.variableIndex(name);
  return index < 0 ? fmt::format("setting \"name\": no graph variable \"{}\"", name) : std::string();
}

// Reads a variable through an index looked up once in resolve(), so compute() needs no search by
// name. resolve() must have succeeded first: index_ starts at -1, which turns into a huge number
// when cast to size_t.
class GetVariable final : public PlainUnit {
 public:
  std::string name;
  void declare(Declare& d) override {
    d.title("Get Variable").category("Variables");
    d.setting("name", name);
    value_ = d.valueOut("value", Type::Any);
  }
  std::string resolve(const Graph& g) override { return findVariable(g, name, index_); }
  Value compute(Flow& f, ValueOut) override { return f.graph().variable(size_t(index_)); }

 private:
  ValueOut value_;
  int index_ = -1;
};

// Writes by name through setVariable(), whose false result means the value does not fit the
// variable's type. The index from resolve() serves only to look up the declared type for the error
// message.
class SetVariable final : public ActionUnit {
 public:
  std::string name;
  void declare(Declare& d) override {
    d.title("Set Variable").category("Variables");
    d.setting("name", name);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    value_ = d.valueIn("value", Type::Any);
  }
  std::string resolve(const Graph& g) override { return findVariable(g, name, index_); }
  ControlOut run(Flow& f, ControlIn) override {
    const Value& v = f.read(*this, value_);
    if (!f.graph().setVariable(name, v))
      f.fail(*this, fmt::format("variable \"{}\" is a {}; {} does not fit", name,
                                typeName(f.graph().graph().variables()[size_t(index_)].type), v.describe()));
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn value_;
  int index_ = -1;
};

/// Adds "amount" to a Float (or Int) variable.
class AddToVariable final : public ActionUnit {
 public:
  std::string name;
  void declare(Declare& d) override {
    d.title("Add To Variable").category("Variables");
    d.setting("name", name);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    amount_ = d.valueIn("amount", Type::Float, 1.0f);
  }
  // Rejects a missing variable first, since the type lookup needs a valid index, then any type
  // other than Float or Int. This is why run() has branches for just those two.
  std::string resolve(const Graph& g) override {
    if (std::string why = findVariable(g, name, index_); !why.empty()) return why;
    const Type t = g.variables()[size_t(index_)].type;
    return t == Type::Float || t == Type::Int
               ? std::string()
               : fmt::format("setting \"name\": variable \"{}\" is a {}, not a number", name, typeName(t));
  }
  ControlOut run(Flow& f, ControlIn) override {
    // The amount is read before the reference to the variable is taken, because reading an input
    // can cause other units to compute.
    const float amount = f.readFloat(*this, amount_);
    Value& v = f.graph().variable(size_t(index_));
    // The variable is overwritten in place and keeps its number type. An Int is rounded to the
    // nearest whole number, halves away from zero: 3 + 0.5 becomes 4, while 3 + 0.4 stays 3, so
    // small amounts do not build up over repeated runs.
    if (const float* x = v.asFloat())
      v = Value(*x + amount);
    else if (const int* i = v.asInt())
      v = Value(int(std::lround(float(*i) + amount)));
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn amount_;
  int index_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Maths

enum class CompareOp { Less, LessOrEqual, Equal, NotEqual, Greater, GreaterOrEqual };
// The registrations in this group repeat the enumerators of the enum above them, so a new
// operation has to be added in both places as well as in the unit's switch.
CRANKSET_REGISTER_ENUM(CompareOp, Less, LessOrEqual, Equal, NotEqual, Greater, GreaterOrEqual);
enum class ArithmeticOp { Add, Subtract, Multiply, Divide, Modulo, Min, Max };
CRANKSET_REGISTER_ENUM(ArithmeticOp, Add, Subtract, Multiply, Divide, Modulo, Min, Max);
enum class VectorOp { Add, Subtract, Multiply, Scale };
CRANKSET_REGISTER_ENUM(VectorOp, Add, Subtract, Multiply, Scale);
enum class VectorCompareOp { Equal, NotEqual };
CRANKSET_REGISTER_ENUM(VectorCompareOp, Equal, NotEqual);

// Compares two floats exactly, without a tolerance, so results of different calculations can
// differ in the last bits and fail Equal. If either input is NaN, NotEqual is true and the other
// operations are false.
class Compare final : public PlainUnit {
 public:
  CompareOp op = CompareOp::Less;
  void declare(Declare& d) override {
    d.title("Compare").category("Math");
    d.setting("op", op);
    a_ = d.valueIn("a", Type::Float, 0.0f);
    b_ = d.valueIn("b", Type::Float, 0.0f);
    result_ = d.valueOut("result", Type::Bool);
  }
  Value compute(Flow& f, ValueOut) override {
    const float a = f.readFloat(*this, a_), b = f.readFloat(*this, b_);
    switch (op) {
      case CompareOp::Less:
        return a < b;
      case CompareOp::LessOrEqual:
        return a <= b;
      case CompareOp::Equal:
        return a == b;
      case CompareOp::NotEqual:
        return a != b;
      case CompareOp::Greater:
        return a > b;
      case CompareOp::GreaterOrEqual:
        return a >= b;
    }
    // Each case returns, so this is reached only if op holds a value outside the enum. No return
    // follows, so the code relies on fail() not returning.
    f.fail(*this, "unknown comparison");
  }

 private:
  ValueIn a_, b_;
  ValueOut result_;
};

// Both inputs are read whatever the operation is, so a failure in either one stops the unit.
class Arithmetic final : public PlainUnit {
 public:
  ArithmeticOp op = ArithmeticOp::Add;
  void declare(Declare& d) override {
    d.title("Arithmetic").category("Math");
    d.setting("op", op);
    a_ = d.valueIn("a", Type::Float, 0.0f);
    b_ = d.valueIn("b", Type::Float, 0.0f);
    result_ = d.valueOut("result", Type::Float);
  }
  Value compute(Flow& f, ValueOut) override {
    const float a = f.readFloat(*this, a_), b = f.readFloat(*this, b_);
    switch (op) {
      case ArithmeticOp::Add:
        return a + b;
      case ArithmeticOp::Subtract:
        return a - b;
      case ArithmeticOp::Multiply:
        return a * b;
      case ArithmeticOp::Divide:
        // Float division by zero would quietly give infinity or NaN and pass it on through the
        // graph; failing here reports it at the unit where it happens.
        if (b == 0) f.fail(*this, "division by zero");
        return a / b;
      case ArithmeticOp::Modulo:
        if (b == 0) f.fail(*this, "modulo by zero");
        // The result takes the sign of a, not of b: -7 modulo 3 is -1, not 2.
        return std::fmod(a, b);
      case ArithmeticOp::Min:
        return std::min(a, b);
      case ArithmeticOp::Max:
        return std::max(a, b);
    }
    f.fail(*this, "unknown operation");
  }

 private:
  ValueIn a_, b_;
  ValueOut result_;
};

// With nothing connected the input is false, so the unit gives true.
class Not final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Not").category("Math");
    in_ = d.valueIn("value", Type::Bool, false);
    out_ = d.valueOut("result", Type::Bool);
  }
  Value compute(Flow& f, ValueOut) override { return !f.readBool(*this, in_); }

 private:
  ValueIn in_;
  ValueOut out_;
};

// Input a is read for every operation, but b and scale only by the operations that use them, so
// whatever feeds the unused port is not evaluated from here.
class VectorArithmetic final : public PlainUnit {
 public:
  VectorOp op = VectorOp::Add;
  void declare(Declare& d) override {
    d.title("Vector Arithmetic").category("Math");
    d.setting("op", op);
    a_ = d.valueIn("a", Type::Vector3, Vec3(0));
    b_ = d.valueIn("b", Type::Vector3, Vec3(0));
    // Used by Scale alone; the default of 1 leaves a unchanged.
    scale_ = d.valueIn("scale", Type::Float, 1.0f);
    result_ = d.valueOut("result", Type::Vector3);
  }
  Value compute(Flow& f, ValueOut) override {
    const Vec3 a = f.readVector3(*this, a_);
    switch (op) {
      case VectorOp::Add:
        return a + f.readVector3(*this, b_);
      case VectorOp::Subtract:
        return a - f.readVector3(*this, b_);
      // This multiplies component by component and is neither a dot nor a cross product: (1, 2, 3)
      // and (2, 2, 2) give (2, 4, 6).
      case VectorOp::Multiply:
        return a * f.readVector3(*this, b_);
      case VectorOp::Scale:
        return a * f.readFloat(*this, scale_);
    }
    f.fail(*this, "unknown operation");
  }

 private:
  ValueIn a_, b_, scale_;
  ValueOut result_;
};

// Compares by the distance between the two points, not axis by axis, so small differences on
// several axes add up.
class CompareVectors final : public PlainUnit {
 public:
  VectorCompareOp op = VectorCompareOp::Equal;
  void declare(Declare& d) override {
    d.title("Compare Vectors").category("Math");
    d.setting("op", op);
    a_ = d.valueIn("a", Type::Vector3, Vec3(0));
    b_ = d.valueIn("b", Type::Vector3, Vec3(0));
    tolerance_ = d.valueIn("tolerance", Type::Float, 1e-5f);
    result_ = d.valueOut("result", Type::Bool);
  }
  Value compute(Flow& f, ValueOut) override {
    // The limit is inclusive: (0, 0, 0) and (0, 3, 4) are 5 apart and count as equal from a
    // tolerance of 5 upwards. A NaN component makes this false, so NotEqual then gives true.
    const bool near =
        glm::length(f.readVector3(*this, a_) - f.readVector3(*this, b_)) <= f.readFloat(*this, tolerance_);
    return op == VectorCompareOp::Equal ? near : !near;
  }

 private:
  ValueIn a_, b_, tolerance_;
  ValueOut result_;
};

class MakeVector final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Make Vector").category("Math");
    x_ = d.valueIn("x", Type::Float, 0.0f);
    y_ = d.valueIn("y", Type::Float, 0.0f);
    z_ = d.valueIn("z", Type::Float, 0.0f);
    out_ = d.valueOut("vector", Type::Vector3);
  }
  Value compute(Flow& f, ValueOut) override {
    // C++ leaves the order in which these three arguments are evaluated open, so the units feeding
    // x, y and z must not depend on one being read before another.
    return Vec3(f.readFloat(*this, x_), f.readFloat(*this, y_), f.readFloat(*this, z_));
  }

 private:
  ValueIn x_, y_, z_;
  ValueOut out_;
};

// The straight-line length of a - b, so swapping the inputs gives the same result: (1, 2, 3) and
// (4, 6, 3) are 5 apart.
class VectorDistance final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Vector Distance").category("Math");
    a_ = d.valueIn("a", Type::Vector3, Vec3(0));
    b_ = d.valueIn("b", Type::Vector3, Vec3(0));
    out_ = d.valueOut("distance", Type::Float);
  }
  Value compute(Flow& f, ValueOut) override { return glm::length(f.readVector3(*this, a_) - f.readVector3(*this, b_)); }

 private:
  ValueIn a_, b_;
  ValueOut out_;
};

// ---------------------------------------------------------------------------------------------
// Logging

enum class LogLevel { Info, Warning, Error };
CRANKSET_REGISTER_ENUM(LogLevel, Info, Warning, Error);

class Log final : public ActionUnit {
 public:
  LogLevel level = LogLevel::Info;
  void declare(Declare& d) override {
    d.title("Log").category("Debug");
    d.setting("level", level);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    message_ = d.valueIn("message", Type::Any, "");
  }
  ControlOut run(Flow& f, ControlIn) override {
    // The port takes any type and the conversion happens here, so a number or vector can be logged
    // without a unit to format it.
    const std::string text = f.read(*this, message_).toText();
    // Maps the graph's own setting enum to the engine's log levels; anything that is neither Error
    // nor Warning is logged as Info.
    log::write(level == LogLevel::Error     ? log::Level::Error
               : level == LogLevel::Warning ? log::Level::Warning
                                            : log::Level::Info,
               text);
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn message_;
};

// ---------------------------------------------------------------------------------------------
// Objects

enum class Space { Local, World };
CRANKSET_REGISTER_ENUM(Space, Local, World);

class GetPosition final : public PlainUnit {
 public:
  Space space = Space::Local;
  void declare(Declare& d) override {
    d.title("Get Position").category("Objects");
    d.setting("space", space);
    target_ = d.valueInSelf("target", Type::Transform);
    out_ = d.valueOut("position", Type::Vector3);
  }
  Value compute(Flow& f, ValueOut) override {
    Transform* t = f.readTransform(*this, target_);
    // The transform is used without a null check, so the code relies on readTransform() not
    // returning null. The position is taken at the moment of the call, in the space chosen by the
    // setting.
    return space == Space::World ? t->position() : t->localPosition();
  }

 private:
  ValueIn target_;
  ValueOut out_;
};

class SetPosition final : public ActionUnit {
 public:
  Space space = Space::Local;
  void declare(Declare& d) override {
    d.title("Set Position").category("Objects");
    d.setting("space", space);
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    target_ = d.valueInSelf("target", Type::Transform);
    position_ = d.valueIn("position", Type::Vector3, Vec3(0));
  }
  ControlOut run(Flow& f, ControlIn) override {
    Transform* t = f.readTransform(*this, target_);
    // The position is read before the transform is changed, so an input computed from this same
    // transform still sees where it was before the move.
    const Vec3 p = f.readVector3(*this, position_);
    if (space == Space::World)
      t->setPosition(p);
    else
      t->setLocalPosition(p);
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn target_, position_;
};

class GetActive final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Get Active").category("Objects");
    target_ = d.valueInSelf("target", Type::Object);
    out_ = d.valueOut("active", Type::Bool);
  }
  // The object is dereferenced directly, so the code relies on readGameObject() not returning null
  // when the target is missing.
  Value compute(Flow& f, ValueOut) override { return f.readGameObject(*this, target_)->activeSelf(); }

 private:
  ValueIn target_;
  ValueOut out_;
};

class SetActive final : public ActionUnit {
 public:
  void declare(Declare& d) override {
    d.title("Set Active").category("Objects");
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    target_ = d.valueInSelf("target", Type::Object);
    active_ = d.valueIn("active", Type::Bool, true);
  }
  ControlOut run(Flow& f, ControlIn) override {
    GameObject* o = f.readGameObject(*this, target_);
    // The target has already been read at this point, so a failing target stops the unit before
    // the "active" input is evaluated.
    o->setActive(f.readBool(*this, active_));
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn target_, active_;
};

// Shared by the two label units so both report a missing label in the same way, with the object's
// name in the message. Callers use the result unchecked, which relies on fail() not returning.
ui::Label* labelAt(Flow& f, const Unit& unit, ValueIn in) {
  GameObject* o = f.readGameObject(unit, in);
  ui::Label* label = o->component<ui::Label>();
  if (!label) f.fail(unit, fmt::format("\"{}\" has no label", o->name()));
  return label;
}

class GetLabelText final : public PlainUnit {
 public:
  void declare(Declare& d) override {
    d.title("Get Label Text").category("Objects");
    target_ = d.valueInSelf("target", Type::Object);
    out_ = d.valueOut("text", Type::String);
  }
  Value compute(Flow& f, ValueOut) override { return labelAt(f, *this, target_)->text(); }

 private:
  ValueIn target_;
  ValueOut out_;
};

class SetLabelText final : public ActionUnit {
 public:
  void declare(Declare& d) override {
    d.title("Set Label Text").category("Objects");
    enter_ = d.controlIn("enter");
    exit_ = d.controlOut("exit");
    target_ = d.valueInSelf("target", Type::Object);
    text_ = d.valueIn("text", Type::Any, "");
  }
  ControlOut run(Flow& f, ControlIn) override {
    ui::Label* label = labelAt(f, *this, target_);
    // The label is found before the text is read, so an object without one fails before the text
    // input is evaluated. As in Log, a value of any type is converted to text here.
    label->setText(f.read(*this, text_).toText());
    return exit_;
  }

 private:
  ControlIn enter_;
  ControlOut exit_;
  ValueIn target_, text_;
};

}  // namespace

// Each unit that graphs can use has one line here, and a new unit needs its own. LifecycleEvent is
// absent because it is only a base for the four events that follow.
CRANKSET_REGISTER_UNIT(OnStart, kModule);
CRANKSET_REGISTER_UNIT(OnUpdate, kModule);
CRANKSET_REGISTER_UNIT(OnEnable, kModule);
CRANKSET_REGISTER_UNIT(OnDisable, kModule);
CRANKSET_REGISTER_UNIT(OnHook, kModule);
CRANKSET_REGISTER_UNIT(CustomEvent, kModule);
CRANKSET_REGISTER_UNIT(TriggerHook, kModule);
CRANKSET_REGISTER_UNIT(TriggerCustomEvent, kModule);
CRANKSET_REGISTER_UNIT(Branch, kModule);
CRANKSET_REGISTER_UNIT(Sequence, kModule);
CRANKSET_REGISTER_UNIT(ForEach, kModule);
CRANKSET_REGISTER_UNIT(WaitSeconds, kModule);
CRANKSET_REGISTER_UNIT(SecondsWaitObject, kModule);
CRANKSET_REGISTER_UNIT(GetVariable, kModule);
CRANKSET_REGISTER_UNIT(SetVariable, kModule);
CRANKSET_REGISTER_UNIT(AddToVariable, kModule);
CRANKSET_REGISTER_UNIT(Compare, kModule);
CRANKSET_REGISTER_UNIT(Arithmetic, kModule);
CRANKSET_REGISTER_UNIT(Not, kModule);
CRANKSET_REGISTER_UNIT(VectorArithmetic, kModule);
CRANKSET_REGISTER_UNIT(CompareVectors, kModule);
CRANKSET_REGISTER_UNIT(MakeVector, kModule);
CRANKSET_REGISTER_UNIT(VectorDistance, kModule);
CRANKSET_REGISTER_UNIT(Log, kModule);
CRANKSET_REGISTER_UNIT(GetPosition, kModule);
CRANKSET_REGISTER_UNIT(SetPosition, kModule);
CRANKSET_REGISTER_UNIT(GetActive, kModule);
CRANKSET_REGISTER_UNIT(SetActive, kModule);
CRANKSET_REGISTER_UNIT(GetLabelText, kModule);
CRANKSET_REGISTER_UNIT(SetLabelText, kModule);

}  // namespace engine::vscript
