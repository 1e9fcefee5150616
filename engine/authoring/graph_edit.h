#pragma once
// A graph document open for editing (what the overlay's graph editor works on).
//
//   auto doc = authoring::GraphDocument::open("pages.json");   // or doc.error()
//   auto id = (*doc)->addUnit("Not", {120, 40});                // "not1"
//   doc->connect("key1", "trigger", "flip1", "enter", true);   // control: output -> input
//   doc->setLiteral("slide", "time", 0.3);
//   doc->save();   // the loader's own text; graphs running the file reload at once
//
// Every edit makes the whole candidate document and checks it with the graph loader, so the
// document is always one the loader takes: a connection of mismatched types, a missing port or
// a wrong literal is refused with the loader's message and nothing changes. Edits go through
// authoring::history() (undo, redo). Costs: an edit writes and parses the document once (about
// a millisecond for a few hundred units); reading the graph costs nothing.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/authoring/authoring.h"
#include "engine/math/math.h"
#include "engine/vscript/vscript.h"

namespace engine::authoring {

class GraphDocument : public std::enable_shared_from_this<GraphDocument> {
 public:
  /// Reads and checks a graph file; the loader's error when it does not load.
  static Result<std::shared_ptr<GraphDocument>> open(const std::string& path);
  /// A document from text (`path` is where save() writes; may be empty until saveAs).
  static Result<std::shared_ptr<GraphDocument>> fromText(std::string_view text, const std::string& path);
  /// An empty graph.
  static std::shared_ptr<GraphDocument> empty(const std::string& path);

  /// The document as the loader holds it (always valid).
  const vscript::Graph& graph() const { return *graph_; }
  std::shared_ptr<const vscript::Graph> shared() const { return graph_; }
  const std::string& path() const { return path_; }
  /// The text save() writes: the loader's own output for this document.
  std::string text() const { return graph_->toText(); }
  /// Whether there are edits since it was opened or saved.
  bool modified() const { return text() != savedText_; }

  // Edits: each fails with the loader's message when the edited document would not load (and
  // nothing changes). Unit ids and port names as the document writes them.
  /// A new unit of a registered type at `position` (editor units) with header `settings`; its id
  /// ("not1"). Without settings, a unit that must name a graph variable names the first.
  Result<std::string> addUnit(std::string_view type, Vec2 position, const Json& settings = Json::object());
  /// Removes a unit and every connection of it.
  Result<> removeUnit(std::string_view unit);
  Result<> moveUnit(std::string_view unit, Vec2 position);
  /// Connects an output to an input; a value input or control output already connected is
  /// connected anew (its old connection goes).
  Result<> connect(std::string_view fromUnit, std::string_view output, std::string_view toUnit, std::string_view input,
                   bool control);
  /// Removes the connection into a value input, or out of a control output.
  Result<> disconnect(std::string_view unit, std::string_view port, bool control);
  /// Sets the literal of a value input (null removes it, so the input reads its default).
  Result<> setLiteral(std::string_view unit, std::string_view input, const Json& value);
  /// Sets a header setting of a unit (its ports may change with it; connections that no longer
  /// fit make the edit fail).
  Result<> setSetting(std::string_view unit, std::string_view setting, const Json& value);
  /// Adds a variable, or sets the type and value of the one of that name.
  Result<> setVariable(std::string_view name, vscript::Type type, const Json& value);
  Result<> removeVariable(std::string_view name);

  /// Writes the document to its file (a new file renamed over the old) and reloads every
  /// graph running that file (authoring::documents()).
  Result<> save();
  Result<> saveAs(const std::string& path);

  /// Replaces the document with one that loaded (the history's undo and redo use this).
  void replace(std::shared_ptr<const vscript::Graph> graph) { graph_ = std::move(graph); }

 private:
  GraphDocument() = default;
  // Applies `change` to the document's JSON, checks the result with the loader and records it.
  // A change that finds nothing to change fails with its own message.
  Result<> edit(std::string label, const std::function<Result<>(Json&)>& change);
  std::string uniqueId(std::string_view type) const;
  std::shared_ptr<const vscript::Graph> graph_;
  std::string path_;
  std::string savedText_;
};

}  // namespace engine::authoring
