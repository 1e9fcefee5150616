// Running graphs: flows, graph instances and the graph component.
#include <fmt/format.h>

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace {
constexpr int kMaxReadDepth = 256;   // nested plain-unit reads (the load refuses rings of them)
constexpr uint32_t kNamedSteps = 8;  // units a step-bound error names

// Flows started from inside other flows (a hook raised by a flow), main thread only: how deep,
// the innermost running flow (whose unit raised the hook), and whether a raise went too deep, in
// which case every flow on the way out ends too.
int raiseDepth = 0;
Flow* runningFlow = nullptr;
bool raiseTooDeep = false;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Flows

GameObject* Flow::self() const { return graph_->self(); }

// Counts the error on the graph instance and logs it once. The object name falls back to "?"
// because an instance without an owner has no self.
void Flow::report(std::string_view message) {
  ++graph_->errors_;
  GameObject* o = graph_->self();
  log::error("graph \"{}\" on \"{}\": {}; that flow stops", graph_->graph().name(), o ? o->name() : std::string("?"),
             message);
}

// Does not return: the read helpers rely on the throw for the paths where they have no value to
// give. failed_ is set before throwing so that caught, further out, does not log the same error
// again.
void Flow::fail(const Unit& unit, std::string_view message) {
  std::string text = fmt::format("{}: {}", unit.label(), message);
  unit.lastError_ = std::string(message);
  if (!failed_) report(text);
  failed_ = true;
  throw UnitError(text);
}

// A UnitError that came through fail was already logged, so it is logged here only if failed_ is
// still false. Other exceptions bypassed fail, so their text is stored on the current unit and
// reported here.
void Flow::caught(const std::exception& e, bool unitError) {
  if (current_ && !unitError) current_->lastError_ = e.what();
  if (!unitError || !failed_) report(current_ ? fmt::format("{}: {}", current_->label(), e.what()) : e.what());
  failed_ = true;
}

void Flow::wrongType(const Unit& unit, ValueIn in, const Value& v, const char* wanted) {
  fail(unit, fmt::format("input \"{}\" holds {}, not {}", unit.layout_->valueIns[size_t(in.index)].name, v.describe(),
                         wanted));
}

// Runs a plain source anew for each read and keeps the result in its output slot. The returned
// reference points into that slot, so a later read of the same output overwrites what it refers
// to.
const Value& Flow::computeRead(const Unit::InputLink& link) {
  Unit* source = link.source;
  if (readDepth_ >= kMaxReadDepth) fail(*source, "value reads nest too deep");
  // Restored only when compute returns. If it throws, current_ still names the source, and caught
  // blames the unit that failed, not the one that was reading.
  const Unit* saved = current_;
  current_ = source;
  ++readDepth_;
  ++source->entries_;
  Value v = source->compute(*this, ValueOut{link.port});
  --readDepth_;
  current_ = saved;
  Value& slot = source->outputs_[size_t(link.port)];
  slot = std::move(v);
  return slot;
}

// Picks one of three sources: the input's own literal when nothing is connected, the stored output
// of an event, action or waiting unit, or a fresh computation for a plain unit.
const Value& Flow::read(const Unit& unit, ValueIn in) {
  const Unit::InputLink& link = unit.inputs_[size_t(in.index)];
  if (!link.source) {
    if (!link.path.empty() && !link.literal.asObject()) {
      // An object named in the document that did not exist yet (or was destroyed): look again.
      auto& mutableLink = const_cast<Unit::InputLink&>(link);
      mutableLink.literal = Value(static_cast<Object*>(GameObject::find(link.path)));
    }
    return link.literal;
  }
  // Units that are not plain are not run by a read. The reader sees what they last wrote, or an
  // empty Value if they have written nothing yet.
  if (link.source->kind_ != UnitKind::Plain) return link.source->outputs_[size_t(link.port)];
  return computeRead(link);
}

bool Flow::readBool(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const bool* b = v.asBool()) return *b;
  wrongType(unit, in, v, "a Bool");
}

int Flow::readInt(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const int* i = v.asInt()) return *i;
  wrongType(unit, in, v, "an Int");
}

float Flow::readFloat(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const float* f = v.asFloat()) return *f;
  // An Int is accepted where a Float is wanted, so 3 reads as 3.0. readInt has no such step the
  // other way.
  if (const int* i = v.asInt()) return float(*i);
  wrongType(unit, in, v, "a Float");
}

const std::string& Flow::readString(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const std::string* s = v.asString()) return *s;
  wrongType(unit, in, v, "a String");
}

Vec3 Flow::readVector3(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const Vec3* x = v.asVector3()) return *x;
  wrongType(unit, in, v, "a Vector3");
}

Object* Flow::readObject(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (Object* o = v.asObject()) return o;
  // An empty Value and an Object value that points at nothing get their own message, since the
  // type is not what is wrong. A String, for example, goes on to wrongType.
  if (v.isNone() || v.type() == Type::Object)
    fail(unit, fmt::format("input \"{}\" is an empty reference", unit.layout_->valueIns[size_t(in.index)].name));
  wrongType(unit, in, v, "an Object");
}

// Accepts a game object, or a transform or component standing for the game object it belongs to.
// Other kinds of object end the flow with a type error.
GameObject* Flow::readGameObject(const Unit& unit, ValueIn in) {
  Object* o = readObject(unit, in);
  switch (o->kind()) {
    case ObjectKind::GameObject:
      return static_cast<GameObject*>(o);
    case ObjectKind::Transform:
      return static_cast<Transform*>(o)->gameObject();
    case ObjectKind::Component:
      return static_cast<Component*>(o)->gameObject();
    default:
      wrongType(unit, in, read(unit, in), "a game object");
  }
}

Transform* Flow::readTransform(const Unit& unit, ValueIn in) {
  Object* o = readObject(unit, in);
  if (o->kind() == ObjectKind::Transform) return static_cast<Transform*>(o);
  return readGameObject(unit, in)->transform();
}

const List& Flow::readList(const Unit& unit, ValueIn in) {
  const Value& v = read(unit, in);
  if (const List* l = v.asList()) return *l;
  wrongType(unit, in, v, "a List");
}

// Unlike the other reads this one does not fail on another type: the caller gets whatever asWait
// gives and must check for null.
const WaitObject* Flow::readWait(const Unit& unit, ValueIn in) { return read(unit, in).asWait(); }

void Flow::write(Unit& unit, ValueOut out, Value value) { unit.outputs_[size_t(out.index)] = std::move(value); }

// Called before each unit on a control chain. The count restarts when the frame number changes, so
// a long-lived flow that waits between rounds is bounded per frame, not over its whole life.
void Flow::step(Unit* u) {
  if (raiseTooDeep) {
    failed_ = true;  // the error was logged where the raise went too deep
    throw UnitError("a hook raised inside it nested too deep");
  }
  const uint64_t frame = Time::frameCount();
  if (frame != stepFrame_) {
    stepFrame_ = frame;
    steps_ = 0;
    lastSteps_.clear();
  }
  // Units are remembered only over the last few steps before the bound, each one once. For a ring
  // of three units the error therefore names those three, not the long path that led there.
  if (++steps_ <= kMaxStepsPerFrame - kNamedSteps) return;
  if (std::find(lastSteps_.begin(), lastSteps_.end(), u) == lastSteps_.end()) lastSteps_.push_back(u);
  if (steps_ <= kMaxStepsPerFrame) return;
  std::string units;
  for (const Unit* s : lastSteps_) units += (units.empty() ? "" : ", ") + s->label();
  fail(*u, fmt::format("the flow took {} steps in one frame, going round {} (a ring of control connections?)",
                       kMaxStepsPerFrame, units));
}

// Follows control connections in a loop rather than by recursion, so a long chain does not deepen
// the stack. Returns null when the chain ends, or the waiting unit it reached, already counted and
// made current but not started; the caller decides how to wait.
Unit* Flow::runChain(Unit::Target t) {
  while (Unit* u = t.unit) {
    step(u);
    current_ = u;
    ++u->entries_;
    if (u->kind_ == UnitKind::Waiting) return u;
    const ControlOut out = u->run(*this, ControlIn{t.port});
    // A unit ends the chain by returning an unset out, which must be caught before it is used as
    // an index.
    if (!out) return nullptr;
    t = u->targets_[size_t(out.index)];
  }
  return nullptr;
}

// Lets a unit run a branch from inside its own run. If the branch reaches a waiting unit, the rest
// goes on as a separate routine and this call returns without waiting for it. current_ is put back
// so later errors name the calling unit again.
void Flow::run(const Unit& unit, ControlOut out) {
  const Unit* saved = current_;
  if (Unit* w = runChain(unit.targets_[size_t(out.index)])) launch(w);
  current_ = saved;
}

// The outermost frame of a flow started by an event: errors are logged and stop here, so they do
// not reach the code that raised the hook.
void Flow::runCaught(Unit::Target t) {
  try {
    if (Unit* w = runChain(t)) launch(w);
  } catch (const UnitError& e) {
    caught(e, true);
  } catch (const std::exception& e) {
    caught(e, false);
  }
}

// Takes the flow by value on purpose: the copy lives in the coroutine's frame, while the flow that
// fire made on the stack is gone by the time the routine resumes.
Routine Flow::drive(Flow flow, Unit* waiting) { co_await waiting->wait(flow); }

void Flow::launch(Unit* waiting) {
  GraphComponent* owner = graph_->owner();
  if (!owner) fail(*waiting, "a waiting unit needs its graph to run on a graph component");
  owner->startRoutine(drive(*this, waiting));
}

// Awaited by a waiting unit to go on through one of its outs. An unset out leaves the target at
// its default.
Flow::ExitAwaiter Flow::exit(const Unit& unit, ControlOut out) {
  ExitAwaiter a;
  a.flow = this;
  if (out) a.target = unit.targets_[size_t(out.index)];
  return a;
}

// Runs the chain right here, so a chain with no waiting unit finishes without suspending. Both
// error paths also return true: the error is logged, and await_resume then throws inside the
// waiting unit's routine.
bool Flow::ExitAwaiter::await_ready() {
  try {
    waiting = flow->runChain(target);
  } catch (const UnitError& e) {
    flow->caught(e, true);
    return true;
  } catch (const std::exception& e) {
    flow->caught(e, false);
    return true;
  }
  if (!waiting) return true;
  // The nested wait shares this flow by pointer instead of copying it as launch does, so an error
  // set further down is visible in await_resume.
  nested = waiting->wait(*flow);
  return false;
}

std::coroutine_handle<> Flow::ExitAwaiter::await_suspend(Routine::Handle parent) {
  return nested.await_suspend(parent);
}

void Flow::ExitAwaiter::await_resume() {
  // A failure further down ends the waiting unit's routine too (the engine stops it).
  if (flow->failed_) throw UnitError("the flow stopped after an error");
}

// ---------------------------------------------------------------------------------------------
// Graph instances

struct GraphInstance::Listener final : HookListener {
  // Plain pointers are enough because the instance owns both the units and the listeners, and its
  // destructor takes the listeners off the bus before either is freed.
  GraphInstance* graph;
  Unit* unit;
  HookScope scope;
  std::string name;
  Listener(GraphInstance* g, Unit* u, HookScope s, std::string n) : graph(g), unit(u), scope(s), name(std::move(n)) {}
  void onHook(std::span<const Value> args) override { graph->fire(*unit, args); }
};

GraphInstance::GraphInstance(std::shared_ptr<const Graph> graph, GraphComponent* owner)
    : graph_(std::move(graph)), owner_(owner) {}

// A build that fails part way destroys the half-made instance here, so callers get either a
// complete instance or an error.
Result<std::unique_ptr<GraphInstance>> GraphInstance::make(std::shared_ptr<const Graph> graph, GraphComponent* owner) {
  std::unique_ptr<GraphInstance> instance(new GraphInstance(std::move(graph), owner));
  if (Result<> built = instance->build(); !built) return Error{built.error()};
  return instance;
}

// Makes private copies of the graph's units in three steps: create them with their literals, wire
// them, then resolve them. Wiring needs all the units to exist, because a connection may point to
// a later unit.
Result<> GraphInstance::build() {
  const Graph& g = *graph_;
  GameObject* me = self();
  // Kept as a number so unlisten can remove object listeners without asking for the game object.
  // It is 0 when there is no owner.
  selfId_ = me ? me->instanceId() : 0;
  units_.reserve(g.units_.size());
  for (const Graph::UnitEntry& e : g.units_) {
    UnitLayout layout;
    std::string error;
    std::unique_ptr<Unit> u = UnitFactory::make(e.type, e.settings, layout, error);
    if (!u) return Error{fmt::format("graph \"{}\": unit \"{}\" could not be made again: {}", g.name(), e.id, error)};
    u->graph_ = this;
    u->index_ = int(units_.size());
    u->id_ = &e.id;
    // The id and layout point into the shared Graph rather than being copied; graph_ keeps it
    // alive as long as the units. The layout that the factory fills in above is dropped.
    u->layout_ = &e.layout;
    u->inputs_.resize(e.layout.valueIns.size());
    for (size_t i = 0; i < e.layout.valueIns.size(); ++i) {
      const PortInfo& p = e.layout.valueIns[i];
      // An input marked as self by default gets the owner's game object. Without an owner it falls
      // back to the declared default.
      u->inputs_[i].literal = p.selfByDefault && me ? Value(static_cast<Object*>(me)) : p.defaultValue;
    }
    for (const Graph::UnitEntry::Literal& l : e.literals) {
      Unit::InputLink& link = u->inputs_[size_t(l.input)];
      if (!l.objectPath) {
        link.literal = l.value;
      } else if (const std::string& path = *l.value.asString(); path == "self") {
        // The path "self" means the owner's game object and is settled now. Any other path is kept
        // in the link, so that read can look it up.
        link.literal = me ? Value(static_cast<Object*>(me)) : Value();
      } else {
        link.literal = Value();
        link.path = path;
        // Found when a flow first reads it; a name that is nowhere yet is worth a word now.
        if (!GameObject::find(path))
          log::warning("graph \"{}\": unit \"{}\": input \"{}\": no object \"{}\" in the scene yet", g.name(), e.id,
                       e.layout.valueIns[size_t(l.input)].name, path);
      }
    }
    u->targets_.resize(e.layout.controlOuts.size());
    u->outputs_.resize(e.layout.valueOuts.size());
    units_.push_back(std::move(u));
  }
  for (const Graph::Connection& c : g.controls_)
    units_[size_t(c.fromUnit)]->targets_[size_t(c.fromPort)] = {units_[size_t(c.toUnit)].get(), int16_t(c.toPort)};
  for (const Graph::Connection& c : g.values_) {
    Unit::InputLink& link = units_[size_t(c.toUnit)]->inputs_[size_t(c.toPort)];
    // Once a source is set, read ignores the literal, so a connection overrides a value typed on
    // the same input.
    link.source = units_[size_t(c.fromUnit)].get();
    link.port = int16_t(c.fromPort);
  }
  // Resolve comes before hook, so an event unit can settle what it listens to first. Bus and
  // object hooks become listeners; the other scopes are filed by scope and fired by the component,
  // in the order of the units in the graph.
  for (auto& u : units_) {
    if (std::string why = u->resolve(g); !why.empty())
      return Error{fmt::format("graph \"{}\": {}: {}", g.name(), u->label(), why)};
    if (u->kind_ == UnitKind::Event) {
      Hook h = static_cast<EventUnit&>(*u).hook();
      if (h.scope == HookScope::Bus || h.scope == HookScope::Object)
        listeners_.push_back(std::make_unique<Listener>(this, u.get(), h.scope, std::move(h.name)));
      else
        lifecycle_[size_t(h.scope)].push_back(u.get());
    }
  }
  variables_.reserve(g.variables_.size());
  // The values are copied, so instances of one graph do not share variables. The positions match
  // the graph's list, which is how variableIndex finds them here.
  for (const Graph::Variable& v : g.variables_) variables_.push_back(v.value);
  return {};
}

GraphInstance::~GraphInstance() { unlisten(); }

GameObject* GraphInstance::self() const { return owner_ ? owner_->gameObject() : nullptr; }

Unit* GraphInstance::unit(std::string_view id) {
  const int i = graph_->unitIndex(id);
  return i < 0 ? nullptr : units_[size_t(i)].get();
}

Value GraphInstance::variable(std::string_view name) const {
  const int i = graph_->variableIndex(name);
  return i < 0 ? Value() : variables_[size_t(i)];
}

// Refuses an unknown name or a wrong type and leaves the variable unchanged. An Int given to a
// Float variable is converted, so 2 becomes 2.0; an empty Value is taken by Object, List and Any
// variables but not by an Int one.
bool GraphInstance::setVariable(std::string_view name, Value value) {
  const int i = graph_->variableIndex(name);
  if (i < 0) return false;
  const Type t = graph_->variables_[size_t(i)].type;
  if (t == Type::Float && value.asInt()) value = Value(float(*value.asInt()));
  if (t != Type::Any && value.type() != t && !(value.isNone() && (t == Type::Object || t == Type::List))) return false;
  variables_[size_t(i)] = std::move(value);
  return true;
}

// Starts one flow from an event unit: received stores the arguments, then the chain after the
// trigger runs until it ends or reaches a waiting unit.
void GraphInstance::fire(Unit& unit, std::span<const Value> args) {
  if (unit.kind_ != UnitKind::Event) return;
  auto& event = static_cast<EventUnit&>(unit);
  // busy_ tells setGraph that a flow of this instance is on the stack, so the instance must be
  // kept. Being declared first, the guard is destroyed last, after the flow.
  struct Busy {
    int& n;
    explicit Busy(int& c) : n(++c) {}
    ~Busy() { --n; }
  } busy(busy_);
  if (raiseTooDeep) return;  // the flows on the way out are ending
  Flow flow(*this);
  flow.current_ = &unit;
  if (raiseDepth >= Flow::kMaxRaiseDepth) {
    const Unit* raiser = runningFlow ? runningFlow->current_ : nullptr;
    flow.report(fmt::format("{} was raised {} deep{} (a hook or custom event that triggers itself?)", unit.label(),
                            raiseDepth, raiser ? fmt::format(", last by {}", raiser->label()) : std::string()));
    // Makes step throw in the flows further out, and fire ignore new raises, until the outermost
    // flow has ended.
    raiseTooDeep = true;
    return;
  }
  struct Nested {
    Flow* saved;
    explicit Nested(Flow* f) : saved(runningFlow) {
      ++raiseDepth;
      runningFlow = f;
    }
    // Runs on every way out, exceptions included. The flag clears only when the depth is back to
    // 0, so the next raise from outside starts fresh.
    ~Nested() {
      runningFlow = saved;
      if (--raiseDepth == 0) raiseTooDeep = false;
    }
  } nested(&flow);
  ++unit.entries_;
  try {
    event.received(flow, args);
  } catch (const UnitError& e) {
    flow.caught(e, true);
    return;
  } catch (const std::exception& e) {
    flow.caught(e, false);
    return;
  }
  if (event.trigger) flow.runCaught(unit.targets_[size_t(event.trigger.index)]);
}

// Each unit gets its own flow, so an error in one does not stop the units after it.
void GraphInstance::fireLifecycle(HookScope scope) {
  auto& list = lifecycle_[size_t(scope)];
  for (size_t i = 0; i < list.size(); ++i) fire(*list[i], {});
}

// The flag makes a second call harmless, which matters because both setGraph and onEnable call
// this. Without a game object, object hooks are left unregistered.
void GraphInstance::listen() {
  if (listening_) return;
  listening_ = true;
  for (auto& l : listeners_) {
    if (l->scope == HookScope::Bus)
      bus::add(l->name, l.get());
    else if (GameObject* me = self())
      bus::addCustom(me, l->name, l.get());
  }
}

void GraphInstance::unlisten() {
  if (!listening_) return;
  listening_ = false;
  for (auto& l : listeners_) {
    if (l->scope == HookScope::Bus)
      bus::remove(l->name, l.get());
    else
      detail::removeCustomById(selfId_, l->name, l.get());
  }
}

// ---------------------------------------------------------------------------------------------
// The graph component

GraphComponent::GraphComponent(const GraphComponent& other) : Component(other), graph_(other.graph_) {}

GraphComponent::~GraphComponent() = default;

// Used on waking, when the component was copied: the copy shares the graph but has no instance. A
// graph that cannot be built is dropped.
void GraphComponent::build() {
  instance_.reset();
  if (!graph_) return;
  auto made = GraphInstance::make(graph_, this);
  if (!made) {
    log::error("{}", made.error());
    graph_.reset();
    return;
  }
  instance_ = std::move(*made);
}

Result<> GraphComponent::setGraph(std::shared_ptr<const Graph> graph) {
  std::unique_ptr<GraphInstance> next;
  if (graph) {
    // Made first, so a graph that cannot run leaves the running one alone.
    auto made = GraphInstance::make(graph, this);
    if (!made) {
      log::error("{}", made.error());
      return Error{made.error()};
    }
    next = std::move(*made);
  }
  if (instance_) {
    // The order matters: hooks and routines must stop before the instance goes, because waiting
    // flows hold pointers to it and its units.
    instance_->unlisten();
    stopAllRoutines();
    // Destroying it now would pull the units from under a flow still on the stack, such as one
    // that swaps its own graph. It is parked until the next onUpdate.
    if (instance_->busy_) retired_ = std::move(instance_);  // one of its flows is running now
    instance_.reset();
  }
  graph_ = std::move(graph);
  // Built at once so its units and variables can be read; it listens from its enable on.
  instance_ = std::move(next);
  // Catches a late graph up on the hooks the component has already passed. If the component has
  // not started yet, Start is left to onStart.
  if (instance_ && awake_ && isActiveAndEnabled()) {
    instance_->listen();
    instance_->fireLifecycle(HookScope::Enable);
    if (started_) instance_->fireLifecycle(HookScope::Start);
  }
  return {};
}

Result<> GraphComponent::loadFile(const std::string& path) {
  Graph::LoadResult loaded = Graph::loadFile(path);
  if (!loaded) {
    log::error("{}", loaded.error());
    return Error{loaded.error()};
  }
  return setGraph(std::move(*loaded));
}

Value GraphComponent::variable(std::string_view name) const { return instance_ ? instance_->variable(name) : Value(); }

bool GraphComponent::setVariable(std::string_view name, Value value) {
  return instance_ && instance_->setVariable(name, std::move(value));
}

void GraphComponent::onWake() {
  awake_ = true;
  if (graph_ && !instance_) build();
}

void GraphComponent::onEnable() {
  if (!instance_) return;
  // Listening comes first, so a hook raised by an Enable flow already reaches this graph's own
  // events.
  instance_->listen();
  instance_->fireLifecycle(HookScope::Enable);
}

void GraphComponent::onDisable() {
  if (!instance_) return;
  instance_->fireLifecycle(HookScope::Disable);
  // Checked again because a Disable flow may have removed the graph through setGraph. Disable
  // flows run while the graph still listens.
  if (instance_) instance_->unlisten();
}

void GraphComponent::onStart() {
  // Set before firing, so a graph swapped in by a Start flow gets its own Start from setGraph.
  started_ = true;
  if (instance_) instance_->fireLifecycle(HookScope::Start);
}

void GraphComponent::onUpdate() {
  // Frees an instance that setGraph replaced while one of its flows was running.
  retired_.reset();
  if (instance_) instance_->fireLifecycle(HookScope::Update);
}

void GraphComponent::onDestroy() {
  if (instance_) instance_->unlisten();
}

}  // namespace engine::vscript
