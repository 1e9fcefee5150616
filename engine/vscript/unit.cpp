// Unit declarations, the unit kinds' fixed ports and the factory that makes units by name.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace detail {
// Defined beside the core units: referencing it links them into every program that makes units.
void linkCoreUnits();

// The list is a static inside the function, so it is built on first use. A module can be added
// during another file's static initialization without depending on the order of files.
static std::vector<std::string>& unitModules() {
  static std::vector<std::string> modules;
  return modules;
}

// Keeps each module once, in the order they were added; a duplicate would make all() list its
// units twice. The result is true either way.
bool addUnitModule(std::string_view module) {
  auto& modules = unitModules();
  if (std::find(modules.begin(), modules.end(), module) == modules.end()) modules.emplace_back(module);
  return true;
}
}  // namespace detail

const char* kindName(UnitKind kind) {
  switch (kind) {
    case UnitKind::Event:
      return "event";
    case UnitKind::Action:
      return "action";
    case UnitKind::Plain:
      return "plain";
    case UnitKind::Waiting:
      return "waiting";
  }
  return "?";
}

// Gives the first name with that value, or an empty view. The view points into enumNames and must
// not outlive this SettingInfo.
std::string_view SettingInfo::enumName(long long value) const {
  for (size_t i = 0; i < enumValues.size() && i < enumNames.size(); ++i)
    if (enumValues[i] == value) return enumNames[i];
  return {};
}

// ---------------------------------------------------------------------------------------------
// Layouts and declarations

namespace {
// Returns the position of the first port with that name, or -1, so callers must check before using
// it as an index.
template <class Ports>
int findPort(const Ports& ports, std::string_view name) {
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i].name == name) return int(i);
  return -1;
}
}  // namespace

// The pointer goes into the settings vector and stops being valid when a setting is added.
const SettingInfo* UnitLayout::setting(std::string_view name) const {
  for (const SettingInfo& s : settings)
    if (s.name == name) return &s;
  return nullptr;
}
int UnitLayout::controlIn(std::string_view name) const { return findPort(controlIns, name); }
int UnitLayout::controlOut(std::string_view name) const { return findPort(controlOuts, name); }
int UnitLayout::valueIn(std::string_view name) const { return findPort(valueIns, name); }
int UnitLayout::valueOut(std::string_view name) const { return findPort(valueOuts, name); }

Declare& Declare::title(std::string text) {
  layout_.title = std::move(text);
  return *this;
}
Declare& Declare::category(std::string text) {
  layout_.category = std::move(text);
  return *this;
}

// The handle is just the position in the layout: the first control in is 0, the second 1. Flow
// indexes links and slots with these numbers, so the order of declaration calls is part of a
// unit's contract.
ControlIn Declare::controlIn(std::string name, bool hiddenLabel) {
  layout_.controlIns.push_back({std::move(name), Type::None, hiddenLabel, {}, false});
  return ControlIn{int16_t(layout_.controlIns.size() - 1)};
}
ControlOut Declare::controlOut(std::string name, bool hiddenLabel) {
  layout_.controlOuts.push_back({std::move(name), Type::None, hiddenLabel, {}, false});
  return ControlOut{int16_t(layout_.controlOuts.size() - 1)};
}
ValueIn Declare::valueIn(std::string name, Type type, Value defaultValue, bool hiddenLabel) {
  layout_.valueIns.push_back({std::move(name), type, hiddenLabel, std::move(defaultValue), false});
  return ValueIn{int16_t(layout_.valueIns.size() - 1)};
}
// The last value marks the port as self by default; the instance's build then fills it with the
// owner's game object.
ValueIn Declare::valueInSelf(std::string name, Type type) {
  layout_.valueIns.push_back({std::move(name), type, false, {}, true});
  return ValueIn{int16_t(layout_.valueIns.size() - 1)};
}
ValueOut Declare::valueOut(std::string name, Type type, bool hiddenLabel) {
  layout_.valueOuts.push_back({std::move(name), type, hiddenLabel, {}, false});
  return ValueOut{int16_t(layout_.valueOuts.size() - 1)};
}

// Declaring a name again replaces the earlier setting in its old position, so names stay unique
// and the order stays stable.
void Declare::addSetting(SettingInfo info) {
  for (SettingInfo& s : layout_.settings)
    if (s.name == info.name) {
      s = std::move(info);
      return;
    }
  layout_.settings.push_back(std::move(info));
}

// The setter and getter hold the member's address, so they work only while the unit lives. The
// setter does not check the type: settingValue must have done so. The value recorded is the
// member's at the time of the call, which in the factory's second pass is the one the document
// gave.
void Declare::setting(std::string name, bool& member) {
  bool* p = &member;
  addSetting({std::move(name),
              Type::Bool,
              {},
              {},
              Value(member),
              [p](const Value& v) { *p = *v.asBool(); },
              [p] { return Value(*p); }});
}
void Declare::setting(std::string name, int& member) {
  int* p = &member;
  addSetting({std::move(name),
              Type::Int,
              {},
              {},
              Value(member),
              [p](const Value& v) { *p = *v.asInt(); },
              [p] { return Value(*p); }});
}
void Declare::setting(std::string name, float& member) {
  float* p = &member;
  addSetting({std::move(name),
              Type::Float,
              {},
              {},
              Value(member),
              [p](const Value& v) { *p = *v.number(); },
              [p] { return Value(*p); }});
}
void Declare::setting(std::string name, std::string& member) {
  std::string* p = &member;
  addSetting({std::move(name),
              Type::String,
              {},
              {},
              Value(member),
              [p](const Value& v) { *p = *v.asString(); },
              [p] { return Value(*p); }});
}
// An enum travels as an Int with names attached, so its values must fit in an int although the
// lists hold long long.
void Declare::addEnumSetting(std::string name, std::vector<std::string> names, std::vector<long long> values,
                             long long current, std::function<void(long long)> set, std::function<long long()> get) {
  addSetting({std::move(name), Type::Int, std::move(names), std::move(values), Value(int(current)),
              [set = std::move(set)](const Value& v) { set(*v.asInt()); },
              [get = std::move(get)] { return Value(int(get())); }});
}

// ---------------------------------------------------------------------------------------------
// Units

Unit::~Unit() = default;

// A unit that has not been placed in an instance has no id; the static empty string gives the
// returned reference something lasting to point to.
const std::string& Unit::id() const {
  static const std::string none;
  return id_ ? *id_ : none;
}

std::string Unit::label() const {
  return fmt::format("unit \"{}\" ({})", detail::shown(id()), layout_ ? layout_->typeName : std::string("?"));
}

// The defaults do nothing: an unset out ends the chain, compute yields an empty Value, and wait
// finishes at once. A unit overrides the one its kind calls for.
ControlOut Unit::run(Flow&, ControlIn) { return {}; }
Value Unit::compute(Flow&, ValueOut) { return {}; }
Routine Unit::wait(Flow&) { co_return; }

// The factory calls this before declare, so the fixed ports come first: enter is control in 0 and
// exit is control out 0, whatever the unit adds.
void WaitUnit::declareFixed(Declare& d) {
  enter = d.controlIn("enter");
  exit = d.controlOut("exit");
}

void EventUnit::declareFixed(Declare& d) { trigger = d.controlOut("trigger"); }

// Keeps the first argument only, and only if the unit declared a result. A hook raised without
// arguments stores an empty Value, so an old one does not linger.
void EventUnit::received(Flow& flow, std::span<const Value> args) {
  if (result) flow.write(*this, result, args.empty() ? Value() : args.front());
}

// ---------------------------------------------------------------------------------------------
// The factory

namespace {
struct NameHash {
  using is_transparent = void;
  // With is_transparent, the map can be searched by string_view without building a string for each
  // lookup.
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Looks through the known modules for a class registered with Unit as its base. Failures are not
// remembered, so a name that is unknown now can be found once its module is added.
const types::ClassInfo* findUnitClass(std::string_view name, std::string& error) {
  detail::linkCoreUnits();
  // Registrations only ever add classes, so a name once found keeps its class (the registry's
  // lookups are linear scans, and a large document names a type per unit).
  static std::unordered_map<std::string, const types::ClassInfo*, NameHash, std::equal_to<>> known;
  if (auto it = known.find(name); it != known.end()) return it->second;
  const types::ClassInfo* found = nullptr;
  for (const std::string& module : detail::unitModules())
    for (const types::ClassInfo* info : types::find(name, module)) {
      if (info->base != std::type_index(typeid(Unit))) continue;
      // Meeting the same registration twice is no conflict; two different ones under one name are,
      // because nothing here could choose between them.
      if (found && found != info) {
        error = fmt::format("unit type \"{}\" is registered by both {} and {}", detail::shown(name), found->module,
                            info->module);
        return nullptr;
      }
      found = info;
    }
  if (!found)
    error = fmt::format("unknown unit type \"{}\"", detail::shown(name));
  else
    known.emplace(std::string(name), found);
  return found;
}

// The setting's value from what the document gave, or an error.
std::optional<Value> settingValue(const SettingInfo& s, const Value& given, std::string& error) {
  // An enum setting takes a name or a number. With names Low and High for values 2 and 5, "High"
  // gives 5. A number is passed on as it is, without a check against the list.
  if (s.isEnum()) {
    if (const std::string* name = given.asString()) {
      for (size_t i = 0; i < s.enumNames.size(); ++i)
        if (s.enumNames[i] == *name) return Value(int(s.enumValues[i]));
      std::string names;
      for (const std::string& n : s.enumNames) names += (names.empty() ? "" : ", ") + n;
      error = fmt::format("setting \"{}\": \"{}\" is none of {}", s.name, detail::shown(*name), names);
      return std::nullopt;
    }
    if (given.asInt()) return given;
    error = fmt::format("setting \"{}\": {} is neither a value name nor a number", s.name, given.describe());
    return std::nullopt;
  }
  if (s.type == Type::Float && given.number()) return Value(*given.number());
  if (given.type() == s.type) return given;
  error = fmt::format("setting \"{}\": {} is not a {}", s.name, given.describe(), typeName(s.type));
  return std::nullopt;
}
}  // namespace

// Declares the unit twice, because its ports may depend on its settings. On failure it returns
// null with the reason in error, and layout is left untouched.
std::unique_ptr<Unit> UnitFactory::make(std::string_view typeName,
                                        const std::vector<std::pair<std::string, Value>>& settings, UnitLayout& layout,
                                        std::string& error, const types::ClassInfo** clsOut) {
  const types::ClassInfo* cls = findUnitClass(typeName, error);
  if (!cls) return nullptr;
  std::unique_ptr<Unit> unit = types::create<Unit>(*cls);
  if (!unit) {
    error = fmt::format("unit type \"{}\" cannot be made", detail::shown(typeName));
    return nullptr;
  }
  // First pass: learn the settings and take the document's values into the unit.
  {
    Declare first;
    unit->declareFixed(first);
    unit->declare(first);
    for (const auto& [name, given] : settings) {
      // Names are checked against the settings declared with the unit's initial values, so one
      // that appears only after another setting changes is not found here.
      const SettingInfo* s = first.layout().setting(name);
      if (!s) {
        error = fmt::format("no setting \"{}\"", detail::shown(name));
        return nullptr;
      }
      std::optional<Value> v = settingValue(*s, given, error);
      if (!v) return nullptr;
      // Writes straight into the unit's member, through the pointer that the setting captured.
      s->set(*v);
    }
  }
  // Second pass: the ports as these settings make them.
  Declare second;
  unit->declareFixed(second);
  unit->declare(second);
  layout = std::move(second.layout());
  layout.typeName = cls->name;
  layout.module = cls->module;
  layout.kind = unit->kind();
  for (SettingInfo& s : layout.settings) s.set = nullptr, s.get = nullptr;  // they point into this unit
  if (clsOut) *clsOut = cls;
  return unit;
}

// The unit is made with its initial settings only to fill the layout and is destroyed at once. The
// reason for a failure is dropped.
std::optional<UnitLayout> UnitFactory::describe(std::string_view typeName) {
  UnitLayout layout;
  std::string error;
  if (!make(typeName, {}, layout, error)) return std::nullopt;
  return layout;
}

// Modules come in the order they were added, with the units sorted by name inside each. A unit
// that describe cannot make is left out rather than failing the whole list.
std::vector<UnitLayout> UnitFactory::all() {
  detail::linkCoreUnits();
  std::vector<UnitLayout> out;
  for (const std::string& module : detail::unitModules()) {
    std::vector<const types::ClassInfo*> classes = types::classes(module);
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const types::ClassInfo* c : classes)
      if (c->base == std::type_index(typeid(Unit)))
        if (auto layout = describe(c->name)) out.push_back(std::move(*layout));
  }
  return out;
}

}  // namespace engine::vscript
