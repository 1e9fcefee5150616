#pragma once
// Visual scripting: graphs of units that react to events, written as JSON documents.
//
// Sections (in this order; each opens with a ruled comment):
//   Values                  Type, Value: what flows between units
//   Ports and declarations  port and setting descriptions, Declare (what a unit shows)
//   Units                   Unit and its kinds: ActionUnit, PlainUnit, WaitUnit, EventUnit
//   Flows                   Flow (one run through the graph), UnitError
//   Graph documents         Graph (parse, load, toText), UnitFactory
//   Running graphs          GraphInstance, GraphComponent
//   The bus                 hooks and listeners: bus::trigger, HookCallback
//
// A graph document lists units by their registered type name, each with its header settings
// and the literal defaults of its value inputs, the control and value connections between their
// ports, and graph variables (the format is documented in the README). Graph::parse checks the
// whole document before anything runs: an unknown unit type, a missing port, a connection of
// mismatched types, a cycle of value reads or a literal of the wrong type fails the load with a
// message naming the unit and the port.
//
// Units come in four kinds:
//   event units   start a flow when their hook is triggered (on the global bus, as a custom
//                 event on their object, or at start/update/enable/disable) and write the value
//                 into their "result" output;
//   action units  take control at an input, do their work and continue at an output;
//   plain units   compute their value outputs when something reads them;
//   waiting units have "enter" and "exit"; entering runs a routine (an engine coroutine) that
//                 may pause and may continue at "exit" more than once.
//
// A unit is a class registered through the type registry with CRANKSET_REGISTER_UNIT; its
// declare() names its title, category, header settings and ports:
//
//   class Add : public vscript::PlainUnit {
//    public:
//     void declare(vscript::Declare& d) override {
//       d.title("Add").category("Math");
//       a = d.valueIn("a", vscript::Type::Float, 0.0f);
//       b = d.valueIn("b", vscript::Type::Float, 0.0f);
//       sum = d.valueOut("sum", vscript::Type::Float);
//     }
//     vscript::Value compute(vscript::Flow& f, vscript::ValueOut) override {
//       return f.readFloat(*this, a) + f.readFloat(*this, b);
//     }
//     vscript::ValueIn a, b;
//     vscript::ValueOut sum;
//   };
//   CRANKSET_REGISTER_UNIT(Add, "my.game");
//
// A GraphComponent runs one graph on its object in the frame loop, on the main thread. Its
// event units listen while it is enabled; the routines and tweens its flows start die with it.
// A unit that fails at run time (an empty list, an empty reference) logs an error naming the
// unit and ends that flow; other flows go on.
//
// Costs: an action unit costs one virtual call plus its reads (a literal or a stored output is
// a pointer read; a plain unit's output is computed per read); a flow through action units
// allocates nothing. Triggering a hook is one hash lookup plus one call per listening unit.
// Entering a waiting unit makes coroutine frames (a heap allocation each).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fwd.h"
#include "engine/core/result.h"
#include "engine/core/routine.h"
#include "engine/core/type_registry.h"
#include "engine/math/math.h"
#include "engine/vscript/fwd.h"

namespace engine::vscript {

// ---------------------------------------------------------------------------------------------
// Values

/// The type of a value, and of a port. Any and Transform are port types only: an Any port
/// takes every value; a Transform port takes an object (a game object or component reads as
/// its transform).
enum class Type : uint8_t { None, Bool, Int, Float, String, Vector3, Object, List, Wait, Any, Transform };

/// "Bool", "Int", "Float", "String", "Vector3", "Object", "List", "Wait", "Any", "Transform".
const char* typeName(Type type);
std::optional<Type> parseType(std::string_view name);
/// Whether a value output of type `from` may feed a value input of type `to`.
bool canFeed(Type from, Type to);

/// Something a routine can wait for (a wait object handed to the engine): `begin` makes the
/// engine's wait when the wait starts, so "two seconds" counts from then.
struct WaitObject {
  std::function<WaitFor()> begin;
  std::string what;  // for messages: "wait 2 s"
};
/// A wait object of `seconds` of scaled time.
std::shared_ptr<const WaitObject> waitObjectSeconds(float seconds);

using List = std::vector<Value>;

/// A value flowing through a graph. Lists are shared (copying a value copies a reference).
class Value {
 public:
  Value() = default;
  Value(bool v) : v_(v) {}
  Value(int v) : v_(v) {}
  Value(float v) : v_(v) {}
  Value(double v) : v_(float(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(Vec3 v) : v_(v) {}
  Value(Object* v) : v_(Ref<Object>(v)) {}
  Value(Ref<Object> v) : v_(v) {}
  Value(List v) : v_(std::make_shared<const List>(std::move(v))) {}
  Value(std::shared_ptr<const List> v) : v_(std::move(v)) {}
  Value(std::shared_ptr<const WaitObject> v) : v_(std::move(v)) {}

  /// None .. Wait (the index of what it holds).
  Type type() const { return Type(v_.index()); }
  bool isNone() const { return v_.index() == 0; }

  const bool* asBool() const { return std::get_if<bool>(&v_); }
  const int* asInt() const { return std::get_if<int>(&v_); }
  const float* asFloat() const { return std::get_if<float>(&v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Vec3* asVector3() const { return std::get_if<Vec3>(&v_); }
  /// The object, or nullptr (also when it was destroyed).
  Object* asObject() const;
  /// The list, or nullptr.
  const List* asList() const;
  const WaitObject* asWait() const;
  /// A number as float (Int or Float), or nothing.
  std::optional<float> number() const;

  /// A short text for messages and logs ("true", "2.5", "\"text\"", "(1, 2, 3)", "list of 3").
  std::string describe() const;
  /// The text a log line shows (strings without quotes).
  std::string toText() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, int, float, std::string, Vec3, Ref<Object>, std::shared_ptr<const List>,
               std::shared_ptr<const WaitObject>>
      v_;
};

// ---------------------------------------------------------------------------------------------
// Ports and declarations

/// Port handles a unit keeps from declare(); index -1 when not declared.
struct ControlIn {
  int16_t index = -1;
  explicit operator bool() const { return index >= 0; }
  friend bool operator==(ControlIn, ControlIn) = default;
};
struct ControlOut {
  int16_t index = -1;
  explicit operator bool() const { return index >= 0; }
  friend bool operator==(ControlOut, ControlOut) = default;
};
struct ValueIn {
  int16_t index = -1;
  explicit operator bool() const { return index >= 0; }
};
struct ValueOut {
  int16_t index = -1;
  explicit operator bool() const { return index >= 0; }
};

enum class UnitKind : uint8_t { Event, Action, Plain, Waiting };
const char* kindName(UnitKind kind);

struct PortInfo {
  std::string name;
  Type type = Type::None;  // None for control ports
  bool hiddenLabel = false;
  /// Value inputs: what an unconnected input without a literal reads (None when not given).
  Value defaultValue;
  /// Object and Transform inputs: unconnected and without a literal, they read the graph's object.
  bool selfByDefault = false;
};

/// A header setting: a value fixed in the document, shown in the unit's header.
struct SettingInfo {
  std::string name;
  Type type = Type::None;  // Bool, Int, Float or String; enumerations are Int with names
  std::vector<std::string> enumNames;
  std::vector<long long> enumValues;
  Value defaultValue;
  std::function<void(const Value&)> set;  // into the unit being declared
  std::function<Value()> get;
  bool isEnum() const { return !enumNames.empty(); }
  /// The value's name for an enumeration value in the table, else empty.
  std::string_view enumName(long long value) const;
};

/// What a unit declares: its header and its ports, in declaration order.
struct UnitLayout {
  std::string typeName;  // the registered class name
  std::string module;
  std::string title;
  std::string category;
  UnitKind kind = UnitKind::Action;
  std::vector<SettingInfo> settings;
  std::vector<PortInfo> controlIns, controlOuts, valueIns, valueOuts;

  const SettingInfo* setting(std::string_view name) const;
  int controlIn(std::string_view name) const;
  int controlOut(std::string_view name) const;
  int valueIn(std::string_view name) const;
  int valueOut(std::string_view name) const;
};

/// Collects a unit's declaration (see Unit::declare).
class Declare {
 public:
  Declare& title(std::string text);
  Declare& category(std::string text);
  ControlIn controlIn(std::string name, bool hiddenLabel = false);
  ControlOut controlOut(std::string name, bool hiddenLabel = false);
  /// A value input; `defaultValue` is what it reads unconnected and without a literal.
  ValueIn valueIn(std::string name, Type type, Value defaultValue = {}, bool hiddenLabel = false);
  /// An Object or Transform input that reads the graph's own object unless told otherwise.
  ValueIn valueInSelf(std::string name, Type type);
  ValueOut valueOut(std::string name, Type type, bool hiddenLabel = false);

  void setting(std::string name, bool& member);
  void setting(std::string name, int& member);
  void setting(std::string name, float& member);
  void setting(std::string name, std::string& member);
  /// An enumeration registered with CRANKSET_REGISTER_ENUM; the document names its values (or
  /// gives a number, which is kept even outside the table).
  template <class E>
  requires std::is_enum_v<E>
  void setting(std::string name, E& member) {
    E* p = &member;
    addEnumSetting(
        std::move(name), types::enumNames<E>(), rawValues<E>(), static_cast<long long>(member),
        [p](long long v) { *p = static_cast<E>(v); }, [p] { return static_cast<long long>(*p); });
  }

  const UnitLayout& layout() const { return layout_; }
  UnitLayout& layout() { return layout_; }

 private:
  template <class E>
  static std::vector<long long> rawValues() {
    std::vector<long long> out;
    for (E v : types::enumValues<E>()) out.push_back(static_cast<long long>(v));
    return out;
  }
  void addEnumSetting(std::string name, std::vector<std::string> names, std::vector<long long> values,
                      long long current, std::function<void(long long)> set, std::function<long long()> get);
  void addSetting(SettingInfo info);
  UnitLayout layout_;
};

// ---------------------------------------------------------------------------------------------
// Units

/// Base of every unit. Derive from EventUnit, ActionUnit, PlainUnit or WaitUnit.
class Unit {
 public:
  virtual ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  /// Names the header (title, category, settings) and the ports. Called after the settings
  /// were read from the document, so ports may depend on them.
  virtual void declare(Declare& d) = 0;
  /// Checks the settings against the graph (a variable's name) and resolves what it needs;
  /// returns an error text (empty when fine). Runs at load and when the graph is set up.
  virtual std::string resolve(const Graph& graph) {
    (void)graph;
    return {};
  }

  UnitKind kind() const { return kind_; }
  /// The unit's id in its document ("" outside a graph).
  const std::string& id() const;
  /// Index of the unit in its graph.
  int index() const { return index_; }
  /// How many times a flow entered this unit (or read it, for plain units): for tools that
  /// draw a running graph.
  uint32_t entries() const { return entries_; }
  /// The last run-time error of a flow in this unit ("" when none): for tools that draw a
  /// running graph.
  const std::string& lastError() const { return lastError_; }
  GraphInstance* graph() const { return graph_; }
  /// "unit \"id\" (Type)", as messages name it.
  std::string label() const;

 protected:
  explicit Unit(UnitKind kind) : kind_(kind) {}
  // Action units: entered at `in`; return the output to continue at (none ends the flow).
  virtual ControlOut run(Flow& flow, ControlIn in);
  // Plain units: the value of `out`, computed when read.
  virtual Value compute(Flow& flow, ValueOut out);
  // Waiting units: the routine entered at "enter".
  virtual Routine wait(Flow& flow);
  // Event and waiting units add their fixed ports before declare().
  virtual void declareFixed(Declare& d) { (void)d; }

 private:
  friend class Flow;
  friend class Graph;
  friend class GraphInstance;
  friend class UnitFactory;
  struct InputLink {
    Unit* source = nullptr;
    int16_t port = -1;
    Value literal;     // the document's literal, the declared default, or the graph's object
    std::string path;  // an object literal found by name or path when read while empty
  };
  struct Target {
    Unit* unit = nullptr;
    int16_t port = -1;
  };
  UnitKind kind_;
  int index_ = -1;
  GraphInstance* graph_ = nullptr;
  const std::string* id_ = nullptr;
  const UnitLayout* layout_ = nullptr;
  std::vector<InputLink> inputs_;
  std::vector<Target> targets_;  // per control output
  std::vector<Value> outputs_;   // per value output
  uint32_t entries_ = 0;
  mutable std::string lastError_;
};

class ActionUnit : public Unit {
 protected:
  ActionUnit() : Unit(UnitKind::Action) {}
  ControlOut run(Flow& flow, ControlIn in) override = 0;
};

class PlainUnit : public Unit {
 protected:
  PlainUnit() : Unit(UnitKind::Plain) {}
  Value compute(Flow& flow, ValueOut out) override = 0;
};

/// A unit with "enter" and "exit" whose routine may pause: `co_await flow.exit(*this, exit)`
/// continues the graph at "exit" (any waiting units met on the way are awaited too), and the
/// engine's waits (waitSeconds, waitUntil ...) pause it.
class WaitUnit : public Unit {
 public:
  ControlIn enter;
  ControlOut exit;

 protected:
  WaitUnit() : Unit(UnitKind::Waiting) {}
  Routine wait(Flow& flow) override = 0;
  void declareFixed(Declare& d) override;
};

/// Where an event unit listens.
enum class HookScope : uint8_t {
  Bus,      // the global bus: the name from anywhere, no target object
  Object,   // custom events of that name on the graph's own object
  Start,    // the graph component's first frame
  Update,   // every frame
  Enable,   // each time the graph component is enabled
  Disable,  // each time it is disabled
};
struct Hook {
  HookScope scope = HookScope::Bus;
  std::string name;
};

/// A unit that starts a flow at "trigger" when its hook fires.
class EventUnit : public Unit {
 public:
  /// The hook this unit listens to; read once its settings are set.
  virtual Hook hook() const = 0;
  ControlOut trigger;

 protected:
  EventUnit() : Unit(UnitKind::Event) {}
  /// Stores what the hook carried before the flow starts; by default the first argument goes
  /// into "result" when the unit declared one.
  virtual void received(Flow& flow, std::span<const Value> args);
  void declareFixed(Declare& d) override;
  ValueOut result;

 private:
  friend class GraphInstance;
};

// ---------------------------------------------------------------------------------------------
// Flows

/// The error a unit raises to end its flow (Flow::fail); the message names the unit.
class UnitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One run of a graph from an event: what units use to read their inputs, write their outputs
/// and continue. Main thread only.
///
/// Two bounds keep a graph from hanging or crashing its game at run time (the load cannot tell a
/// ring that ends from one that never does):
///   - a flow takes at most kMaxStepsPerFrame steps (units entered) in one frame; past that it
///     ends with an error naming the units it went round;
///   - hooks and custom events raised from inside flows nest at most kMaxRaiseDepth deep (a
///     hook whose flow triggers it again); the flow that would go deeper ends with an error
///     naming its event unit and the unit that raised it, and the flows it was raised from end
///     with it.
class Flow {
 public:
  static constexpr uint32_t kMaxStepsPerFrame = 1000000;
  static constexpr int kMaxRaiseDepth = 32;

  explicit Flow(GraphInstance& graph) : graph_(&graph) {}
  GraphInstance& graph() const { return *graph_; }
  /// The graph's object.
  GameObject* self() const;

  /// The value at an input: its connection, else its literal, else its default.
  const Value& read(const Unit& unit, ValueIn in);
  bool readBool(const Unit& unit, ValueIn in);
  int readInt(const Unit& unit, ValueIn in);
  float readFloat(const Unit& unit, ValueIn in);
  const std::string& readString(const Unit& unit, ValueIn in);
  Vec3 readVector3(const Unit& unit, ValueIn in);
  /// The object at the input; fails with an empty-reference error when there is none.
  Object* readObject(const Unit& unit, ValueIn in);
  GameObject* readGameObject(const Unit& unit, ValueIn in);
  Transform* readTransform(const Unit& unit, ValueIn in);
  const List& readList(const Unit& unit, ValueIn in);
  /// The wait object at the input, or nullptr when the input holds none.
  const WaitObject* readWait(const Unit& unit, ValueIn in);

  void write(Unit& unit, ValueOut out, Value value);

  /// Continues at `out` now and returns when that chain is done (a branch, a loop body);
  /// a waiting unit on the way starts its own routine on the graph's component.
  void run(const Unit& unit, ControlOut out);
  /// Inside a waiting unit's routine: `co_await flow.exit(*this, exit)` continues at `out`;
  /// waiting units on the way run nested, so this resumes when the whole chain is done.
  struct ExitAwaiter;
  ExitAwaiter exit(const Unit& unit, ControlOut out);

  /// Ends the flow: logs an error naming `unit` and throws UnitError.
  [[noreturn]] void fail(const Unit& unit, std::string_view message);
  bool failed() const { return failed_; }

 private:
  friend class GraphInstance;
  friend struct ExitAwaiter;
  // Runs the chain from `t` until it ends or meets a waiting unit, which it returns.
  Unit* runChain(Unit::Target t);
  // Runs a chain from an event: errors end it, a waiting unit met starts its routine.
  void runCaught(Unit::Target t);
  void launch(Unit* waiting);
  // Logs an error of this flow's graph once.
  void report(std::string_view message);
  // Reports what a unit threw (a UnitError was reported when it was raised).
  void caught(const std::exception& e, bool unitError);
  static Routine drive(Flow flow, Unit* waiting);
  const Value& computeRead(const Unit::InputLink& link);
  [[noreturn]] void wrongType(const Unit& unit, ValueIn in, const Value& v, const char* wanted);

  // Counts a step into `u`; ends the flow past kMaxStepsPerFrame steps in this frame.
  void step(Unit* u);

  GraphInstance* graph_;
  const Unit* current_ = nullptr;  // the unit running now, for messages
  int readDepth_ = 0;
  bool failed_ = false;
  uint64_t stepFrame_ = 0;  // the frame steps_ counts in
  uint32_t steps_ = 0;
  std::vector<const Unit*> lastSteps_;  // the last few units before the bound, for its message
};

struct Flow::ExitAwaiter {
  Flow* flow = nullptr;
  Unit::Target target;
  Unit* waiting = nullptr;
  Routine nested;
  bool await_ready();
  std::coroutine_handle<> await_suspend(Routine::Handle parent);
  void await_resume();
};

// ---------------------------------------------------------------------------------------------
// Graph documents

/// A loaded, checked graph document. Immutable; shared by every component that runs it.
class Graph {
 public:
  struct UnitEntry {
    std::string id;
    std::string type;
    const types::ClassInfo* cls = nullptr;
    UnitLayout layout;
    std::vector<std::pair<std::string, Value>> settings;  // as the document gives them
    struct Literal {
      int input;
      Value value;
      bool objectPath = false;  // a name or path of an object ("self" = the graph's object)
      std::string text;         // as the document wrote it
    };
    std::vector<Literal> literals;
    std::optional<Vec2> position;  // where an editor drew it
  };
  struct Connection {
    int fromUnit, fromPort, toUnit, toPort;
  };
  struct Variable {
    std::string name;
    Type type;
    Value value;
  };
  /// The version this build reads and writes.
  static constexpr int kVersion = 1;
  /// Documents larger than this are refused before they are parsed.
  static constexpr size_t kMaxBytes = size_t(16) << 20;

  /// The checked graph, or why the document was refused.
  using LoadResult = Result<std::shared_ptr<const Graph>>;
  /// Parses and checks a document; `name` names the graph in messages.
  static LoadResult parse(std::string_view text, std::string name = "graph");
  static LoadResult loadFile(const std::string& path);

  /// The document as text (round trips through parse).
  std::string toText() const;

  const std::string& name() const { return name_; }
  const std::vector<UnitEntry>& units() const { return units_; }
  const std::vector<Connection>& controlConnections() const { return controls_; }
  const std::vector<Connection>& valueConnections() const { return values_; }
  const std::vector<Variable>& variables() const { return variables_; }
  int unitIndex(std::string_view id) const;
  int variableIndex(std::string_view name) const;

 private:
  friend class GraphInstance;
  std::string name_;
  std::vector<UnitEntry> units_;
  std::vector<Connection> controls_, values_;
  std::vector<Variable> variables_;
  std::unordered_map<std::string, int> ids_;
};

/// Makes registered units by type name.
class UnitFactory {
 public:
  /// A new unit of `typeName` with `settings` applied and its layout declared; nullptr and an
  /// error when the type is unknown or a setting is wrong.
  static std::unique_ptr<Unit> make(std::string_view typeName,
                                    const std::vector<std::pair<std::string, Value>>& settings, UnitLayout& layout,
                                    std::string& error, const types::ClassInfo** cls = nullptr);
  /// Every registered unit type with its declared layout (default settings), by module then name.
  static std::vector<UnitLayout> all();
  /// The layout of one type with default settings, or nothing.
  static std::optional<UnitLayout> describe(std::string_view typeName);
};

// ---------------------------------------------------------------------------------------------
// Running graphs

/// The units of one graph on one object, with its variables.
class GraphInstance {
 public:
  /// Makes the units of `graph` for `owner` (nullptr outside a component); fails when a unit
  /// cannot be made or resolved again (a unit type whose checks changed since the parse).
  static Result<std::unique_ptr<GraphInstance>> make(std::shared_ptr<const Graph> graph, GraphComponent* owner);
  ~GraphInstance();
  GraphInstance(const GraphInstance&) = delete;

  const Graph& graph() const { return *graph_; }
  GraphComponent* owner() const { return owner_; }
  GameObject* self() const;
  size_t unitCount() const { return units_.size(); }
  Unit& unit(size_t index) { return *units_[index]; }
  const Unit& unit(size_t index) const { return *units_[index]; }
  Unit* unit(std::string_view id);

  Value& variable(size_t index) { return variables_[index]; }
  /// The variable's value, or None when there is none of that name.
  Value variable(std::string_view name) const;
  /// Sets a variable; false when there is none of that name or the type differs.
  bool setVariable(std::string_view name, Value value);

  /// Starts the flow of an event unit as its hook would (tools, tests, the bus).
  void fire(Unit& eventUnit, std::span<const Value> args);
  void fireLifecycle(HookScope scope);
  void listen();
  void unlisten();
  bool listening() const { return listening_; }
  /// Errors logged by this graph's flows so far.
  int errorCount() const { return errors_; }

 private:
  friend class Flow;
  friend class GraphComponent;
  struct Listener;
  GraphInstance(std::shared_ptr<const Graph> graph, GraphComponent* owner);
  Result<> build();
  std::shared_ptr<const Graph> graph_;
  GraphComponent* owner_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::vector<Value> variables_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<Unit*> lifecycle_[6];
  uint32_t selfId_ = 0;  // the object's instance id (custom events are keyed by it)
  int busy_ = 0;         // flows of lifecycle events running now
  bool listening_ = false;
  int errors_ = 0;
};

/// Runs a graph on its object: its event units listen while it is enabled; start, update,
/// enable and disable events fire from its steps. Its flows' routines and tweens die with it.
class GraphComponent : public Component {
 public:
  GraphComponent() = default;
  GraphComponent(const GraphComponent& other);
  ~GraphComponent() override;

  /// Runs `graph` from now on (the old one's routines stop); nullptr stops running. A graph
  /// whose units cannot be made is refused: the error is logged and returned, and the graph
  /// that ran before goes on.
  Result<> setGraph(std::shared_ptr<const Graph> graph);
  /// Loads a graph file and runs it; on failure logs the error and returns it (the graph
  /// that ran before goes on).
  Result<> loadFile(const std::string& path);
  const Graph* graph() const { return graph_.get(); }
  GraphInstance* instance() const { return instance_.get(); }

  Value variable(std::string_view name) const;
  bool setVariable(std::string_view name, Value value);

 protected:
  void onWake() override;
  void onEnable() override;
  void onDisable() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

 private:
  void build();
  std::shared_ptr<const Graph> graph_;
  std::unique_ptr<GraphInstance> instance_;
  std::unique_ptr<GraphInstance> retired_;  // replaced while one of its flows ran; freed next frame
  bool awake_ = false;
  bool started_ = false;
};

// ---------------------------------------------------------------------------------------------
// The bus

/// Hears a hook on the global bus or a custom event on an object.
class HookListener {
 public:
  virtual ~HookListener() = default;
  virtual void onHook(std::span<const Value> args) = 0;
};

namespace bus {
/// Listens to `hook` from anywhere (no target object, no tag).
void add(std::string_view hook, HookListener* listener);
void remove(std::string_view hook, HookListener* listener);
/// Starts every unit (and calls every listener) registered under `hook`, in the order they
/// were added, handing it `value`. Listeners added meanwhile hear the next trigger; one removed
/// meanwhile is not called.
void trigger(std::string_view hook, const Value& value = {});
size_t listenerCount(std::string_view hook);

/// Custom events by name on one object.
void addCustom(const GameObject* target, std::string_view name, HookListener* listener);
void removeCustom(const GameObject* target, std::string_view name, HookListener* listener);
/// Starts the custom-event units named `name` in the enabled graphs on `target`, handing
/// them `args`.
void triggerCustom(const GameObject* target, std::string_view name, std::span<const Value> args = {});
inline void triggerCustom(const GameObject* target, std::string_view name, std::initializer_list<Value> args) {
  triggerCustom(target, name, std::span<const Value>(args.begin(), args.size()));
}
}  // namespace bus

/// A listener made of a function, listening while it lives (C++ code that hears a hook).
class HookCallback : public HookListener {
 public:
  HookCallback(std::string hook, std::function<void(const Value&)> fn);
  /// A custom event on `target`.
  HookCallback(const GameObject* target, std::string name, std::function<void(std::span<const Value>)> fn);
  ~HookCallback() override;
  HookCallback(const HookCallback&) = delete;
  void onHook(std::span<const Value> args) override;

 private:
  std::string name_;
  uint32_t targetId_ = 0;  // the object of a custom event (it may be gone when this ends)
  bool custom_ = false;
  std::function<void(const Value&)> fn_;
  std::function<void(std::span<const Value>)> customFn_;
};

namespace detail {
/// A name or text as messages quote it: control characters escaped (\x1b), cut after 60 bytes
/// (on a character boundary) with "... (N bytes)" so a hostile document cannot flood a log line.
std::string shown(std::string_view text);
bool addUnitModule(std::string_view module);
void removeCustomById(uint32_t targetId, std::string_view name, HookListener* listener);
}  // namespace detail

}  // namespace engine::vscript

/// Registers a unit class of `module` so graph documents can name it by its class name.
#define CRANKSET_REGISTER_UNIT(T, module)                         \
  CRANKSET_REGISTER_CLASS_AS(T, ::engine::vscript::Unit, module); \
  [[maybe_unused]] static const bool CRANKSET_TYPES_UNIQUE = ::engine::vscript::detail::addUnitModule(module)
