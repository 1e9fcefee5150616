// Graph documents open for editing: every edit is checked by the graph loader.
#include "engine/authoring/graph_edit.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>

namespace engine::authoring {

namespace {

// The name the loader is given for the text: "ui/pages.json" becomes "pages.json", and a document
// without a file is called "graph".
std::string nameOf(const std::string& path) {
  return path.empty() ? std::string("graph") : std::filesystem::path(path).filename().string();
}

// One checked edit of a document, undone by going back to the document before it.
class GraphEdit final : public Command {
 public:
  // Both states are whole immutable graphs held by shared pointers, so undo and redo swap a
  // pointer and neither parse nor fail on content. The document is held weakly: history must not
  // keep a closed document alive.
  GraphEdit(std::weak_ptr<GraphDocument> doc, std::shared_ptr<const vscript::Graph> before,
            std::shared_ptr<const vscript::Graph> after, std::string label)
      : doc_(std::move(doc)), before_(std::move(before)), after_(std::move(after)), label_(std::move(label)) {}
  bool apply() override { return set(after_); }
  bool revert() override { return set(before_); }
  std::string label() const override { return label_; }

 private:
  bool set(const std::shared_ptr<const vscript::Graph>& g) {
    auto doc = doc_.lock();
    // The document has been closed since; returning false tells the history that the step could
    // not be done.
    if (!doc) return false;
    doc->replace(g);
    return true;
  }
  std::weak_ptr<GraphDocument> doc_;
  std::shared_ptr<const vscript::Graph> before_, after_;
  std::string label_;
};

// The form in which connections name a port: unit "key1" and port "trigger" give "key1.trigger".
std::string endpoint(std::string_view unit, std::string_view port) { return fmt::format("{}.{}", unit, port); }

// Returns a pointer into the given JSON, good only until its unit array changes. Relies on "units"
// being present, which edit() sees to before it runs a change.
Json* unitJson(Json& doc, std::string_view id) {
  for (Json& u : doc["units"])
    if (u["id"] == id) return &u;
  return nullptr;
}

Error noUnit(std::string_view id) { return Error{fmt::format("no unit \"{}\"", id)}; }

}  // namespace

Result<std::shared_ptr<GraphDocument>> GraphDocument::open(const std::string& path) {
  auto text = readFile(path);
  if (!text) return Error{text.error()};
  return fromText(*text, path);
}

Result<std::shared_ptr<GraphDocument>> GraphDocument::fromText(std::string_view text, const std::string& path) {
  vscript::Graph::LoadResult r = vscript::Graph::parse(text, nameOf(path));
  if (!r) return Error{r.error()};
  // Plain new, because the constructor is private and make_shared could not reach it. The shared
  // pointer is required: edit() calls weak_from_this().
  std::shared_ptr<GraphDocument> doc(new GraphDocument());
  doc->graph_ = std::move(*r);
  doc->path_ = path;
  // Compared against the loader's own output and not the text passed in, so a file that is merely
  // formatted differently does not count as modified when opened.
  doc->savedText_ = doc->text();
  return doc;
}

std::shared_ptr<GraphDocument> GraphDocument::empty(const std::string& path) {
  // The empty document always loads: a failure here is a fault of the loader (value() throws).
  return fromText(fmt::format("{{\"version\": {}, \"units\": []}}", vscript::Graph::kVersion), path).value();
}

Result<> GraphDocument::edit(std::string label, const std::function<Result<>(Json&)>& change) {
  // The change works on a JSON copy made from the current text. If the change or the loader
  // refuses, the copy is dropped and graph_ has not been touched.
  Json doc = Json::parse(text());
  if (!doc.contains("units")) doc["units"] = Json::array();
  if (Result<> changed = change(doc); !changed) return changed;
  vscript::Graph::LoadResult r = vscript::Graph::parse(doc.dump(2), nameOf(path_));
  if (!r) return Error{r.error()};
  // graph_ is not assigned here; the new graph arrives through GraphEdit::apply() and replace().
  // The current graph_ goes along as the state that undo returns to.
  history().push(std::make_unique<GraphEdit>(weak_from_this(), graph_, std::move(*r), std::move(label)));
  return {};
}

std::string GraphDocument::uniqueId(std::string_view type) const {
  // Takes what follows the last colon, or the whole type when there is none. "A:B c" gives "B c",
  // then "B_c", then "b_c", and the first free id is "b_c1".
  std::string base(type.substr(type.rfind(':') == std::string_view::npos ? 0 : type.rfind(':') + 1));
  for (char& c : base)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (!base.empty()) base[0] = char(std::tolower(static_cast<unsigned char>(base[0])));
  for (int n = 1;; ++n) {
    std::string id = fmt::format("{}{}", base, n);
    // A negative index means that no unit has this id. Counting starts at 1, so with "not1" taken
    // the next unit is "not2".
    if (graph_->unitIndex(id) < 0) return id;
  }
}

Result<std::string> GraphDocument::addUnit(std::string_view type, Vec2 position, const Json& settings) {
  // Chosen once for all attempts below: a refused attempt changes nothing, so the id stays free
  // for the next one.
  const std::string made = uniqueId(type);
  auto place = [&](const Json& s) {
    return edit(fmt::format("add {}", made), [&](Json& doc) {
      Json u{{"id", made}, {"type", std::string(type)}};
      if (s.is_object() && !s.empty()) u["settings"] = s;
      u["position"] = Json::array({position.x, position.y});
      doc["units"].push_back(std::move(u));
      return Result<>{};
    });
  };
  Result<> placed = place(settings);
  // Units that read or write a variable refuse an empty name: try the graph's first variable.
  if (!placed && settings.empty() && !graph_->variables().empty())
    if (auto layout = vscript::UnitFactory::describe(type))
      for (const vscript::SettingInfo& s : layout->settings)
        if (s.type == vscript::Type::String && !s.isEnum())
          if (place(Json{{s.name, graph_->variables().front().name}})) {
            placed = {};
            break;
          }
  if (!placed) return Error{placed.error()};
  return made;
}

Result<> GraphDocument::removeUnit(std::string_view unit) {
  // Checked up front, because erasing nothing would otherwise pass as a successful edit.
  if (graph_->unitIndex(unit) < 0) return noUnit(unit);
  return edit(fmt::format("remove {}", unit), [&](Json& doc) {
    Json& units = doc["units"];
    // After an erase the next element sits at the same index, hence i--. At index 0 the unsigned
    // value wraps round and the loop's ++i brings it back to 0; the other erase loops here do the
    // same.
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i]["id"] == unit) units.erase(i--);
    // The dot is part of the prefix so that removing "not1" leaves the connections of "not10"
    // alone. Connections left behind would name a missing unit, and the loader would refuse the
    // whole edit.
    const std::string prefix = fmt::format("{}.", unit);
    for (const char* list : {"controls", "values"}) {
      if (!doc.contains(list)) continue;
      Json& conns = doc[list];
      for (size_t i = 0; i < conns.size(); ++i) {
        const std::string a = conns[i][0], b = conns[i][1];
        if (a.starts_with(prefix) || b.starts_with(prefix)) conns.erase(i--);
      }
    }
    return Result<>{};
  });
}

Result<> GraphDocument::moveUnit(std::string_view unit, Vec2 position) {
  return edit(fmt::format("move {}", unit), [&](Json& doc) -> Result<> {
    Json* u = unitJson(doc, unit);
    if (!u) return noUnit(unit);
    (*u)["position"] = Json::array({position.x, position.y});
    return {};
  });
}

Result<> GraphDocument::connect(std::string_view fromUnit, std::string_view output, std::string_view toUnit,
                                std::string_view input, bool control) {
  const std::string from = endpoint(fromUnit, output), to = endpoint(toUnit, input);
  return edit(fmt::format("connect {} to {}", from, to), [&](Json& doc) {
    // The two kinds of connection live in separate lists of the document, each a pair of output
    // and input.
    const char* list = control ? "controls" : "values";
    if (!doc.contains(list)) doc[list] = Json::array();
    Json& conns = doc[list];
    // One connection per control output and per value input: the new one takes its place.
    for (size_t i = 0; i < conns.size(); ++i)
      if ((control && conns[i][0] == from) || (!control && conns[i][1] == to)) conns.erase(i--);
    conns.push_back(Json::array({from, to}));
    return Result<>{};
  });
}

Result<> GraphDocument::disconnect(std::string_view unit, std::string_view port, bool control) {
  const std::string end = endpoint(unit, port);
  return edit(fmt::format("disconnect {}", end), [&](Json& doc) -> Result<> {
    const char* list = control ? "controls" : "values";
    if (!doc.contains(list)) return {};
    Json& conns = doc[list];
    for (size_t i = 0; i < conns.size(); ++i)
      if (conns[i][control ? 0 : 1] == end) conns.erase(i--);
    if (conns.empty()) doc.erase(list);
    return {};
  });
}

Result<> GraphDocument::setLiteral(std::string_view unit, std::string_view input, const Json& value) {
  return edit(fmt::format("{}.{} = {}", unit, input, value.dump()), [&](Json& doc) -> Result<> {
    Json* u = unitJson(doc, unit);
    if (!u) return noUnit(unit);
    if (value.is_null()) {
      // Null means "no literal". The entry is erased, and an object left empty goes with it, so
      // the unit reads as if no literal had been set.
      if (u->contains("inputs")) {
        (*u)["inputs"].erase(std::string(input));
        if ((*u)["inputs"].empty()) u->erase("inputs");
      }
    } else {
      (*u)["inputs"][std::string(input)] = value;
    }
    return {};
  });
}

Result<> GraphDocument::setSetting(std::string_view unit, std::string_view setting, const Json& value) {
  return edit(fmt::format("{} {} = {}", unit, setting, value.dump()), [&](Json& doc) -> Result<> {
    Json* u = unitJson(doc, unit);
    if (!u) return noUnit(unit);
    (*u)["settings"][std::string(setting)] = value;
    return {};
  });
}

Result<> GraphDocument::setVariable(std::string_view name, vscript::Type type, const Json& value) {
  return edit(fmt::format("variable {} = {}", name, value.dump()), [&](Json& doc) -> Result<> {
    if (!doc.contains("variables")) doc["variables"] = Json::array();
    Json v{{"name", std::string(name)}, {"type", vscript::typeName(type)}};
    // Left out when null, so the document gives only the name and type and states no value.
    if (!value.is_null()) v["value"] = value;
    for (Json& old : doc["variables"])
      if (old["name"] == name) {
        // Replaced as a whole, so a value belonging to the earlier type does not linger when the
        // type changes.
        old = std::move(v);
        return {};
      }
    doc["variables"].push_back(std::move(v));
    return {};
  });
}

Result<> GraphDocument::removeVariable(std::string_view name) {
  return edit(fmt::format("remove variable {}", name), [&](Json& doc) -> Result<> {
    if (!doc.contains("variables")) return {};
    Json& vars = doc["variables"];
    for (size_t i = 0; i < vars.size(); ++i)
      if (vars[i]["name"] == name) vars.erase(i--);
    if (vars.empty()) doc.erase("variables");
    return {};
  });
}

Result<> GraphDocument::save() {
  if (path_.empty()) return Error{"the document has no file yet"};
  // One text serves for the file and for savedText_, so modified() turns false only for what was
  // really written; a failed write leaves it as it was.
  const std::string out = text();
  if (Result<> written = writeFileSafely(path_, out); !written) return written;
  savedText_ = out;
  // Runs after the write, since reloading reads the file. It does not depend on watching being
  // switched on.
  documents().reloadPath(path_);
  return {};
}

Result<> GraphDocument::saveAs(const std::string& path) {
  // The path is set first because save() takes its target from path_.
  path_ = path;
  return save();
}

}  // namespace engine::authoring
