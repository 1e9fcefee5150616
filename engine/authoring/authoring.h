#pragma once
// Authoring in the running game: edits with undo and redo, documents that reload when their file
// changes, and the graph document being edited. The F3 overlay's inspector and graph editor are
// drawn on these (engine/authoring/panels.h); everything here works without a window or ImGui,
// so tests drive it directly.
//
//   authoring::History& h = authoring::history();
//   h.setField(*light, "/intensity", 2.0);   // applied at once; onAfterLoad runs
//   h.undo();                                // back to what it was
//
//   authoring::documents().setWatching(true);               // --watch
//   authoring::documents().watchGraph(*graphComponent, path); // reloads when the file changes
//
// Main thread only. Costs: an edit stores the field's value before and after (JSON) and reads
// the one top-level field again; watching costs one non-blocking read of the inotify descriptor
// a frame (a stat of each watched file every half second where there is no inotify).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/result.h"
#include "engine/core/runtime.h"
#include "engine/serialize/live.h"
#include "engine/vscript/fwd.h"

namespace engine::authoring {

using serialize::Json;

// ---------------------------------------------------------------------------------------------
// Edits

/// One undoable edit. apply() makes it (again after an undo), revert() takes it back; both
/// return false when their target is gone (destroyed), which drops the edit from the history.
class Command {
 public:
  virtual ~Command() = default;
  virtual bool apply() = 0;
  virtual bool revert() = 0;
  /// What the edit did, for the overlay ("Light.intensity").
  virtual std::string label() const = 0;
  /// Takes in the next edit of a continuing gesture (a drag) so the two undo as one; true when
  /// it did (its own "after" is now the next edit's).
  virtual bool absorb(const Command& next) {
    (void)next;
    return false;
  }
};

/// The list of edits with undo and redo (Ctrl+Z, Ctrl+Y in the overlay).
class History {
 public:
  /// Applies `command` and records it (dropping what could be redone). A command that does not
  /// apply is not recorded; returns whether it applied.
  bool push(std::unique_ptr<Command> command);
  /// Sets the stored field at `pointer` (a JSON pointer into the component's fields: "/color",
  /// "/sprite/border/2", "/positions/3") to `value`. Fails, saying why, when the component
  /// stores no such field or the value cannot be read into it (nothing changes then).
  Result<> setField(Component& component, std::string_view pointer, const Json& value);
  /// Sets an object's local pose (position, rotation, scale), as one edit.
  bool setPose(Transform& transform, Vec3 position, Quat rotation, Vec3 scale);
  bool undo();
  bool redo();
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < commands_.size(); }
  /// Labels of the edits that undo would take back, oldest first.
  std::vector<std::string> undoLabels() const;
  /// Ends the current gesture: the next edit of the same field is an edit of its own.
  void endGesture() { open_ = false; }
  void clear();

 private:
  std::vector<std::unique_ptr<Command>> commands_;
  size_t done_ = 0;
  bool open_ = false;  // the last edit may take in the next (a drag in progress)
};

/// The history the overlay uses.
History& history();

// ---------------------------------------------------------------------------------------------
// Documents that reload

/// Watches files: inotify on Linux (the folders are watched, so editors that save by writing a
/// new file and renaming it are seen), a poll of modification times elsewhere.
class FileWatcher {
 public:
  FileWatcher();
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;
  /// Calls `changed` from poll() after the file at `path` was written, made or renamed into place.
  /// Returns an id for unwatch().
  int watch(const std::string& path, std::function<void()> changed);
  void unwatch(int id);
  /// Runs the callbacks of files changed since the last poll (each at most once).
  void poll();
  /// Whether inotify is in use (false: modification times are polled).
  bool usesInotify() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// A graph or hierarchy document loaded from a file, and what became of its last load.
struct Document {
  enum class Kind { Graph, Hierarchy };
  Kind kind = Kind::Graph;
  std::string path;
  Ref<Object> target;               // the GraphComponent running it, or the root of the loaded hierarchy
  std::string error;                // why the last load failed (the old one goes on), "" when it loaded
  std::vector<std::string> issues;  // hierarchy documents: what the last load skipped
  uint64_t loads = 0;               // successful loads so far
};

/// The documents the game loaded from files; reloads them when their files change while
/// watching is on (a service polling once a frame, so a change applies in the next frame).
class Documents {
 public:
  /// Watching is off until turned on (--watch); headless runs leave it off.
  void setWatching(bool on);
  bool watching() const { return watching_; }

  /// Records that `graph` runs the document at `path` (loaded already). Returns its index.
  size_t watchGraph(vscript::GraphComponent& graph, const std::string& path);
  /// Loads a graph file into `graph` and records it. On failure the graph that ran before goes
  /// on, and the error is the one the document records.
  Result<> loadGraph(vscript::GraphComponent& graph, const std::string& path);
  /// Loads a hierarchy document under `parent` and records it (what the load skipped is in the
  /// record's `issues`); the new root, or the error the document records.
  Result<GameObject*> loadHierarchy(const std::string& path, Transform* parent);
  /// Writes `root` as a hierarchy document (to a new file, then renamed over the old, so a
  /// failed write loses nothing) and records it. The serializer's issues go to `issues`, also
  /// when the write fails.
  Result<> saveHierarchy(GameObject& root, const std::string& path, std::vector<std::string>* issues = nullptr);

  /// Loads the document at `index` again now, as a change of its file would. False when the
  /// new one failed (the old one goes on, the error is recorded).
  bool reload(size_t index);
  /// Reloads every document of `path` (after an editor saved it); true when all loaded.
  bool reloadPath(const std::string& path);
  /// Reloads the documents whose files changed (the service calls this every frame).
  void poll();

  const std::vector<Document>& all() const { return documents_; }
  /// The record of the document running in `graph`, or nullptr.
  const Document* graphDocument(const vscript::GraphComponent& graph) const;
  /// Forgets every document (a new scene's objects are recorded afresh).
  void clear();

 private:
  void watchFile(size_t index);
  std::vector<Document> documents_;
  std::vector<int> watchIds_;
  std::unique_ptr<FileWatcher> watcher_;
  bool watching_ = false;
};

Documents& documents();

/// Writes `text` to `path` by way of a new file renamed over the old one.
Result<> writeFileSafely(const std::string& path, std::string_view text);
/// The whole file, or why it cannot be read ("<path>: cannot be opened").
Result<std::string> readFile(const std::string& path);

}  // namespace engine::authoring
