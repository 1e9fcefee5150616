// Graph documents: parsing, checking and writing them back.
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/vscript/vscript.h"

namespace engine::vscript {

using detail::shown;
using nlohmann::json;

namespace {

// Also the limit nestingDepth() is held to in parse(), so values inside an accepted document stay
// below it.
constexpr int kMaxDepth = 32;  // nesting of the document (lists in lists ...)
constexpr size_t kMaxUnits = 100000;
constexpr size_t kMaxPorts = 1024;  // per unit and kind, well inside the port handles' range

// Carries the message of the first problem from anywhere inside parse(), its lambdas included, to
// the catch at its end, which puts the graph's name in front. It does not leave parse().
struct LoadError {
  std::string message;
};
[[noreturn]] void raise(std::string message) { throw LoadError{std::move(message)}; }

// A number as a float; nothing when it is beyond a float's range (it would be infinite, and an
// infinity has no JSON form to be written back as).
std::optional<float> finiteFloat(const json& j) {
  if (!j.is_number()) return std::nullopt;
  const float f = j.get<float>();
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// A value of any type from JSON (lists keep the types of their elements).
std::optional<Value> inferred(const json& j, int depth = 0) {
  // Counts lists inside lists, starting at 0 for the outermost value. Objects are refused at every
  // level, and one refused element refuses the whole list.
  if (depth > kMaxDepth) return std::nullopt;
  switch (j.type()) {
    case json::value_t::null:
      return Value();
    case json::value_t::boolean:
      return Value(j.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      // Integers outside int's range become floats: 2147483647 stays an int, 3000000000 turns into
      // the float 3e9. The unsigned case is read as uint64_t first, because a number above the
      // int64_t range would come out wrong if read as signed.
      if (j.is_number_unsigned() ? j.get<uint64_t>() > uint64_t(INT_MAX)
                                 : (j.get<int64_t>() > INT_MAX || j.get<int64_t>() < INT_MIN)) {
        if (auto f = finiteFloat(j)) return Value(*f);
        return std::nullopt;
      }
      return Value(int(j.get<int64_t>()));
    }
    case json::value_t::number_float:
      if (auto f = finiteFloat(j)) return Value(*f);
      return std::nullopt;
    case json::value_t::string:
      return Value(j.get<std::string>());
    case json::value_t::array: {
      List list;
      list.reserve(j.size());
      for (const json& e : j) {
        auto v = inferred(e, depth + 1);
        if (!v) return std::nullopt;
        list.push_back(std::move(*v));
      }
      return Value(std::move(list));
    }
    default:
      return std::nullopt;
  }
}

// A literal for a port or variable of `type`; objectPath is set for object names.
std::optional<Value> literalOf(const json& j, Type type, bool& objectPath) {
  // Cleared first, so that the caller's flag is right on every return, failures included. Cases
  // that find the wrong JSON form break out to the nullopt at the end.
  objectPath = false;
  switch (type) {
    case Type::Bool:
      if (j.is_boolean()) return Value(j.get<bool>());
      break;
    case Type::Int:
      if (j.is_number_integer()) {
        auto v = inferred(j);
        // inferred() may have turned a large integer into a float, so the result is tested again
        // before it counts as an Int literal.
        if (v && v->asInt()) return v;
      }
      break;
    case Type::Float:
      if (auto f = finiteFloat(j)) return Value(*f);
      break;
    case Type::String:
      if (j.is_string()) return Value(j.get<std::string>());
      break;
    case Type::Vector3:
      if (j.is_array() && j.size() == 3) {
        auto x = finiteFloat(j[0]), y = finiteFloat(j[1]), z = finiteFloat(j[2]);
        if (x && y && z) return Value(Vec3(*x, *y, *z));
      }
      break;
    case Type::Object:
    case Type::Transform:
      // null stands for no object. A string is only the object's name at this point: the Value
      // returned holds text, and objectPath tells the caller that it is not an object yet.
      if (j.is_null()) return Value();
      if (j.is_string()) {
        objectPath = true;
        return Value(j.get<std::string>());
      }
      break;
    case Type::List:
      if (j.is_array()) return inferred(j);
      break;
    case Type::Wait:
      // A wait is written as its number of seconds; negative numbers are refused.
      if (auto f = finiteFloat(j); f && *f >= 0) return Value(waitObjectSeconds(*f));
      break;
    case Type::Any:
      if (!j.is_object()) return inferred(j);
      break;
    case Type::None:
      break;
  }
  return std::nullopt;
}

// Gives null for the types with no case here, such as waits and objects. That is why toText()
// writes port literals from their saved text instead of calling this.
json toJson(const Value& v) {
  switch (v.type()) {
    case Type::Bool:
      return *v.asBool();
    case Type::Int:
      return *v.asInt();
    case Type::Float:
      return *v.asFloat();
    case Type::String:
      return *v.asString();
    case Type::Vector3: {
      const Vec3 x = *v.asVector3();
      return json::array({x.x, x.y, x.z});
    }
    case Type::List: {
      json out = json::array();
      if (const List* l = v.asList())
        for (const Value& e : *l) out.push_back(toJson(e));
      return out;
    }
    default:
      return nullptr;
  }
}

// The deepest nesting of arrays and objects, outside strings: checked before parsing, so a hostile
// document cannot make the parser or the values' destructors recurse deeply.
int nestingDepth(std::string_view text) {
  // One pass without recursion, so its own stack use does not depend on the input. For
  // [[1],{"a":[2]}] the depth goes 1, 2, 1, 2, 3 and the result is 3. Text that is not valid JSON
  // gets some number too; the parser turns it down afterwards.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the character after a backslash, so an escaped quote does not end the string and let
      // brackets inside it be counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// The pointer refers into `o`, so it is valid only as long as that document lives and is not
// changed. A missing key gives nullptr, while a key holding null gives a pointer to a null value.
const json* member(const json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

// Builds the graph in an order that matters: variables first, since a unit's resolve() may look
// them up, then units, since connections are checked against their ids and port layouts, and last
// the search for rings, which needs all value connections. The first problem ends the load with an
// Error and the half-built graph is dropped. On success the graph is handed out as const, so
// nobody changes it after these checks.
Graph::LoadResult Graph::parse(std::string_view text, std::string name) {
  auto graph = std::make_shared<Graph>();
  graph->name_ = name;
  try {
    // Size and nesting are tested on the raw text, before the parser builds anything from it.
    if (text.size() > kMaxBytes)
      raise(fmt::format("the document is {} bytes; at most {} are read", text.size(), kMaxBytes));
    if (nestingDepth(text) > kMaxDepth) raise(fmt::format("the document nests deeper than {} levels", kMaxDepth));
    // The last argument turns parse exceptions off: bad text comes back as a discarded value,
    // tested on the next line.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) raise("not a JSON document");
    if (!doc.is_object()) raise("a graph document is a JSON object");
    const json* version = member(doc, "version");
    if (!version || !version->is_number_integer()) raise("no \"version\" number");
    if (version->get<int64_t>() != kVersion)
      raise(fmt::format("version {} cannot be read (this build reads version {})", shown(version->dump()), kVersion));
    // Unknown keys are errors rather than ignored, since toText() writes only the known ones and
    // anything else would be lost on saving.
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "version" && it.key() != "variables" && it.key() != "units" && it.key() != "controls" &&
          it.key() != "values")
        raise(fmt::format("unknown key \"{}\"", shown(it.key())));

    // Variables.
    if (const json* vars = member(doc, "variables")) {
      if (!vars->is_array()) raise("\"variables\" is a list");
      for (const json& v : *vars) {
        if (!v.is_object()) raise("a variable is an object with \"name\", \"type\" and \"value\"");
        const json* n = member(v, "name");
        const json* t = member(v, "type");
        if (!n || !n->is_string() || n->get<std::string>().empty()) raise("a variable has no \"name\"");
        const std::string vname = n->get<std::string>();
        if (graph->variableIndex(vname) >= 0) raise(fmt::format("variable \"{}\" is declared twice", shown(vname)));
        if (!t || !t->is_string()) raise(fmt::format("variable \"{}\" has no \"type\"", shown(vname)));
        auto type = parseType(t->get<std::string>());
        // Transform is a valid type for ports but not for variables.
        if (!type || *type == Type::Transform)
          raise(fmt::format("variable \"{}\": unknown type \"{}\"", shown(vname), shown(t->get<std::string>())));
        Value value;
        if (const json* lit = member(v, "value")) {
          bool objectPath = false;
          auto parsed = literalOf(*lit, *type, objectPath);
          // A name of an object parses as a literal but is refused here, as a variable has no
          // place to keep the objectPath flag. An Object variable can therefore only start as
          // null.
          if (!parsed || objectPath)
            raise(fmt::format("variable \"{}\": {} is not a {}", shown(vname), shown(lit->dump()), typeName(*type)));
          value = std::move(*parsed);
        }
        graph->variables_.push_back({vname, *type, std::move(value)});
      }
    }

    // Units.
    const json* units = member(doc, "units");
    if (!units || !units->is_array()) raise("no \"units\" list");
    if (units->size() > kMaxUnits) raise(fmt::format("{} units; at most {} are read", units->size(), kMaxUnits));
    graph->units_.reserve(units->size());
    for (const json& u : *units) {
      if (!u.is_object()) raise("a unit is an object with \"id\" and \"type\"");
      const json* id = member(u, "id");
      if (!id || !id->is_string() || id->get<std::string>().empty()) raise("a unit has no \"id\"");
      UnitEntry e;
      e.id = id->get<std::string>();
      // endpoint() splits "unit.port" at the first dot, so a dot in an id would cut it in the
      // wrong place. Port names may hold dots: "a.out.x" is port "out.x" of unit "a".
      if (e.id.find('.') != std::string::npos) raise(fmt::format("unit \"{}\": an id may not hold a '.'", shown(e.id)));
      // The entry is pushed further down, so the current size is the index it will get. emplace()
      // leaves an existing id alone and reports false, which exposes the duplicate.
      if (!graph->ids_.emplace(e.id, int(graph->units_.size())).second)
        raise(fmt::format("unit \"{}\" appears twice", shown(e.id)));
      const json* type = member(u, "type");
      if (!type || !type->is_string()) raise(fmt::format("unit \"{}\" has no \"type\"", shown(e.id)));
      e.type = type->get<std::string>();
      const std::string where = fmt::format("unit \"{}\" ({})", shown(e.id), shown(e.type));
      for (auto it = u.begin(); it != u.end(); ++it)
        if (it.key() != "id" && it.key() != "type" && it.key() != "settings" && it.key() != "inputs" &&
            it.key() != "position")
          raise(fmt::format("{}: unknown key \"{}\"", where, shown(it.key())));
      if (const json* settings = member(u, "settings")) {
        if (!settings->is_object()) raise(fmt::format("{}: \"settings\" is an object", where));
        for (auto it = settings->begin(); it != settings->end(); ++it) {
          // Settings are single values: booleans, numbers and strings. Lists, objects and null are
          // turned away before inferred(), which would accept lists and null.
          auto v = it->is_array() || it->is_object() || it->is_null() ? std::nullopt : inferred(*it);
          if (!v)
            raise(fmt::format("{}: setting \"{}\": {} is no setting value", where, shown(it.key()), shown(it->dump())));
          e.settings.emplace_back(it.key(), std::move(*v));
        }
      }
      if (const json* pos = member(u, "position")) {
        if (!pos->is_array() || pos->size() != 2 || !(*pos)[0].is_number() || !(*pos)[1].is_number())
          raise(fmt::format("{}: \"position\" is [x, y]", where));
        auto x = finiteFloat((*pos)[0]), y = finiteFloat((*pos)[1]);
        if (!x || !y) raise(fmt::format("{}: \"position\" {} is beyond a float's range", where, shown(pos->dump())));
        e.position = Vec2(*x, *y);
      }
      std::string error;
      // Makes a trial unit from the settings. The call also fills e.layout, against which the
      // inputs below and the connections later are checked. The trial unit lives only until the
      // end of this loop pass, long enough for resolve().
      std::unique_ptr<Unit> proto = UnitFactory::make(e.type, e.settings, e.layout, error, &e.cls);
      if (!proto) raise(fmt::format("{}: {}", where, error));
      const UnitLayout& L = e.layout;
      if (L.controlIns.size() > kMaxPorts || L.controlOuts.size() > kMaxPorts || L.valueIns.size() > kMaxPorts ||
          L.valueOuts.size() > kMaxPorts)
        raise(fmt::format("{}: more than {} ports of one kind", where, kMaxPorts));
      if (const json* inputs = member(u, "inputs")) {
        if (!inputs->is_object()) raise(fmt::format("{}: \"inputs\" is an object", where));
        for (auto it = inputs->begin(); it != inputs->end(); ++it) {
          const int port = L.valueIn(it.key());
          if (port < 0) raise(fmt::format("{}: no value input \"{}\"", where, shown(it.key())));
          // The port's declared type decides how the literal is read: a 2 becomes an Int on an Int
          // port, a Float on a Float port and a wait of two seconds on a Wait port.
          const Type t = L.valueIns[size_t(port)].type;
          bool objectPath = false;
          auto v = literalOf(*it, t, objectPath);
          if (!v)
            raise(fmt::format("{}: input \"{}\": {} is not a {}", where, shown(it.key()), shown(it->dump()),
                              typeName(t)));
          // The JSON text is kept next to the value so that toText() can write the literal back as
          // it was read; a wait, for one, could not be rebuilt from its value.
          e.literals.push_back({port, std::move(*v), objectPath, it->dump()});
        }
      }
      // Moves e away, and `L` refers to its layout, so neither may be used below this line.
      // `where` is a string of its own and stays usable.
      graph->units_.push_back(std::move(e));
      // Resolved once everything it may refer to (the variables) is known.
      if (std::string why = proto->resolve(*graph); !why.empty()) raise(fmt::format("{}: {}", where, why));
    }

    // Connections: ["unit.port", "unit.port"], from an output to an input.
    auto endpoint = [&](const json& j, int& unit, std::string& port, const char* list) {
      if (!j.is_string())
        raise(fmt::format("\"{}\": an end of a connection is \"unit.port\", not {}", list, shown(j.dump())));
      const std::string s = j.get<std::string>();
      // Only the first dot counts. A text without one is refused, and an empty unit part fails the
      // lookup because empty ids are not accepted.
      const size_t dot = s.find('.');
      if (dot == std::string::npos) raise(fmt::format("\"{}\": \"{}\" is not \"unit.port\"", list, shown(s)));
      unit = graph->unitIndex(std::string_view(s).substr(0, dot));
      if (unit < 0) raise(fmt::format("\"{}\": no unit \"{}\"", list, shown(s.substr(0, dot))));
      port = s.substr(dot + 1);
    };
    auto connections = [&](const char* list, bool control) {
      // Shared by both lists. A control output may lead to one input only, and a value input may
      // have one source only; the opposite ends may be used many times. A missing list means no
      // connections.
      const json* conns = member(doc, list);
      if (!conns) return;
      if (!conns->is_array()) raise(fmt::format("\"{}\" is a list", list));
      std::vector<bool> taken;  // control outputs / value inputs already connected
      // Running totals that give each port one slot in `taken`. Units with 2, 0 and 3 ports give
      // base 0, 2, 2, 5, so port 1 of the third unit is slot 2 + 1 = 3, and the last total is the
      // size of the table.
      std::vector<size_t> base(graph->units_.size() + 1, 0);
      for (size_t i = 0; i < graph->units_.size(); ++i) {
        const UnitLayout& L = graph->units_[i].layout;
        base[i + 1] = base[i] + (control ? L.controlOuts.size() : L.valueIns.size());
      }
      taken.assign(base.back(), false);
      for (const json& c : *conns) {
        if (!c.is_array() || c.size() != 2)
          raise(fmt::format("\"{}\": a connection is [\"unit.port\", \"unit.port\"]", list));
        int from = -1, to = -1;
        std::string out, in;
        endpoint(c[0], from, out, list);
        endpoint(c[1], to, in, list);
        const UnitEntry& a = graph->units_[size_t(from)];
        const UnitEntry& b = graph->units_[size_t(to)];
        const std::string whereA = fmt::format("unit \"{}\" ({})", shown(a.id), shown(a.type));
        const std::string whereB = fmt::format("unit \"{}\" ({})", shown(b.id), shown(b.type));
        if (control) {
          const int o = a.layout.controlOut(out);
          if (o < 0) raise(fmt::format("{}: no control output \"{}\"", whereA, shown(out)));
          const int i = b.layout.controlIn(in);
          if (i < 0) raise(fmt::format("{}: no control input \"{}\"", whereB, shown(in)));
          // Control connections are tracked by their source end, value connections further down by
          // their target end, matching how `base` was counted.
          if (taken[base[size_t(from)] + size_t(o)])
            raise(fmt::format("{}: control output \"{}\" is connected twice", whereA, shown(out)));
          taken[base[size_t(from)] + size_t(o)] = true;
          graph->controls_.push_back({from, o, to, i});
        } else {
          const int o = a.layout.valueOut(out);
          if (o < 0) raise(fmt::format("{}: no value output \"{}\"", whereA, shown(out)));
          const int i = b.layout.valueIn(in);
          if (i < 0) raise(fmt::format("{}: no value input \"{}\"", whereB, shown(in)));
          const Type ta = a.layout.valueOuts[size_t(o)].type;
          const Type tb = b.layout.valueIns[size_t(i)].type;
          // Types are compared only for value connections; control ports carry none.
          if (!canFeed(ta, tb))
            raise(fmt::format("{} output \"{}\" ({}) cannot feed {} input \"{}\" ({})", whereA, shown(out),
                              typeName(ta), whereB, shown(in), typeName(tb)));
          if (taken[base[size_t(to)] + size_t(i)])
            raise(fmt::format("{}: value input \"{}\" is connected twice", whereB, shown(in)));
          taken[base[size_t(to)] + size_t(i)] = true;
          graph->values_.push_back({from, o, to, i});
        }
      }
    };
    connections("controls", true);
    connections("values", false);

    // A plain unit computes its outputs by reading its inputs, so plain units that read each
    // other in a ring would never finish.
    const size_t n = graph->units_.size();
    // reads[u] lists the connections through which plain unit u pulls from other plain units.
    // Connections with any other kind of unit at either end are left out, so a ring through such a
    // unit is accepted.
    std::vector<std::vector<const Connection*>> reads(n);
    for (const Connection& c : graph->values_)
      if (graph->units_[size_t(c.fromUnit)].layout.kind == UnitKind::Plain &&
          graph->units_[size_t(c.toUnit)].layout.kind == UnitKind::Plain)
        reads[size_t(c.toUnit)].push_back(&c);
    std::vector<uint8_t> state(n, 0);  // 0 unseen, 1 on the path, 2 done
    std::vector<const Connection*> path;
    // Iterative depth-first search (a long chain must not overflow the stack).
    for (size_t start = 0; start < n; ++start) {
      if (state[start]) continue;
      // Each stack entry is a unit and the index of its next connection to follow, which takes the
      // place of a recursive call's local state.
      std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
      state[start] = 1;
      while (!stack.empty()) {
        auto& [u, next] = stack.back();
        if (next < reads[u].size()) {
          // The index moves on before the source is visited, so the search resumes with the
          // following connection once that source is done.
          const Connection* c = reads[u][next++];
          const size_t v = size_t(c->fromUnit);
          // State 1 means the source is still on the stack, so following it closes a ring. A unit
          // wired to itself is caught too: it is marked 1 before its reads are followed. A source
          // in state 2 was fully searched and is skipped.
          if (state[v] == 1) {
            const UnitEntry& reader = graph->units_[u];
            const UnitEntry& source = graph->units_[v];
            raise(
                fmt::format("unit \"{}\" ({}) input \"{}\" reads unit \"{}\" ({}) output \"{}\", which reads it "
                            "back: a cycle of value reads",
                            shown(reader.id), shown(reader.type), reader.layout.valueIns[size_t(c->toPort)].name,
                            shown(source.id), shown(source.type), source.layout.valueOuts[size_t(c->fromPort)].name));
          }
          if (state[v] == 0) {
            state[v] = 1;
            // This may reallocate the stack and leave `u` and `next` dangling, so nothing after it
            // in this pass may use them.
            stack.emplace_back(v, 0);
          }
        } else {
          state[u] = 2;
          stack.pop_back();
        }
      }
    }
    // Numbers are written back in their shortest exact form, which may be longer than the
    // document wrote them ("1e15" becomes 18 characters, a position 0.1 becomes 19): a graph loads
    // only if its text, written back, loads again. No document grows eightfold, so small ones skip it.
    if (text.size() > kMaxBytes / 8) {
      if (const size_t written = graph->toText().size(); written > kMaxBytes)
        raise(fmt::format("written back the document would be {} bytes; at most {} are read", written, kMaxBytes));
    }
  } catch (const LoadError& e) {
    return Error{fmt::format("{}: {}", name, e.message)};
  } catch (const json::exception& e) {
    // Catches what the JSON library itself throws, for example while text is being dumped for a
    // message, so that it also ends as an Error.
    return Error{fmt::format("{}: not a JSON document ({})", name, e.what())};
  }
  return std::shared_ptr<const Graph>(std::move(graph));
}

Graph::LoadResult Graph::loadFile(const std::string& path) {
  // Binary mode keeps the size found by seeking equal to the bytes read, with no line-end
  // translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{fmt::format("{}: cannot be opened", path)};
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  // tellg() gives -1 on failure, so the sign is tested before the cast. The limit is applied here,
  // before memory for the text is set aside.
  if (size < 0 || size_t(size) > kMaxBytes) return Error{fmt::format("{}: larger than {} bytes", path, kMaxBytes)};
  in.seekg(0);
  std::string text(size_t(size), '\0');
  in.read(text.data(), size);
  std::string name = path;
  // parse() gets only the part after the last slash, so its errors name the file alone, while the
  // errors above show the full path.
  if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return parse(text, name);
}

// Writes a text that parse() accepts: ports go by name instead of index, and units keep their
// order. Optional parts that are empty are left out, as parse() treats a missing key the same way.
std::string Graph::toText() const {
  // Compact, one unit or connection a line: diffs stay readable and the text is never much
  // larger than the document it came from.
  std::string out = fmt::format("{{\"version\":{}", kVersion);
  // Starts with a comma, which is valid because "version" is always written ahead of the first
  // list.
  auto lines = [&out](const char* key, const std::vector<json>& items) {
    out += fmt::format(",\n\"{}\":[", key);
    for (size_t i = 0; i < items.size(); ++i) {
      out += i ? ",\n " : "\n ";
      out += items[i].dump();
    }
    out += "]";
  };
  if (!variables_.empty()) {
    std::vector<json> vars;
    for (const Variable& v : variables_) {
      json j{{"name", v.name}, {"type", typeName(v.type)}};
      // A variable without a value gets no "value" key; parse() then leaves its Value as
      // constructed.
      if (!v.value.isNone() && v.value.type() != Type::Wait) j["value"] = toJson(v.value);
      vars.push_back(std::move(j));
    }
    lines("variables", vars);
  }
  std::vector<json> units;
  for (const UnitEntry& e : units_) {
    json u{{"id", e.id}, {"type", e.type}};
    if (!e.settings.empty()) {
      json s = json::object();
      for (const auto& [k, v] : e.settings) s[k] = toJson(v);
      u["settings"] = std::move(s);
    }
    if (!e.literals.empty()) {
      json in = json::object();
      for (const UnitEntry::Literal& l : e.literals) {
        // The saved text came from dump(), so it parses again here.
        in[e.layout.valueIns[size_t(l.input)].name] = json::parse(l.text);
      }
      u["inputs"] = std::move(in);
    }
    if (e.position) u["position"] = json::array({e.position->x, e.position->y});
    units.push_back(std::move(u));
  }
  // Written even when there are no units, since parse() requires the "units" list.
  lines("units", units);
  auto connections = [&](const std::vector<Connection>& list, bool control) {
    std::vector<json> items;
    for (const Connection& c : list) {
      const UnitEntry& a = units_[size_t(c.fromUnit)];
      const UnitEntry& b = units_[size_t(c.toUnit)];
      const std::string& o =
          control ? a.layout.controlOuts[size_t(c.fromPort)].name : a.layout.valueOuts[size_t(c.fromPort)].name;
      const std::string& i =
          control ? b.layout.controlIns[size_t(c.toPort)].name : b.layout.valueIns[size_t(c.toPort)].name;
      // Joins id and port with the dot that endpoint() splits at, output first and input second.
      items.push_back(json::array({a.id + "." + o, b.id + "." + i}));
    }
    return items;
  };
  if (!controls_.empty()) lines("controls", connections(controls_, true));
  if (!values_.empty()) lines("values", connections(values_, false));
  out += "}\n";
  return out;
}

// Gives the unit's position in units_, the number connections store, or -1 for an unknown id.
// Callers must test for -1 before using it as an index.
int Graph::unitIndex(std::string_view id) const {
  auto it = ids_.find(std::string(id));
  return it == ids_.end() ? -1 : it->second;
}

// Looks through the variables in declared order and gives -1 when none matches. parse() relies on
// this to find a name declared twice, calling it before the new variable is added.
int Graph::variableIndex(std::string_view name) const {
  for (size_t i = 0; i < variables_.size(); ++i)
    if (variables_[i].name == name) return int(i);
  return -1;
}

}  // namespace engine::vscript
