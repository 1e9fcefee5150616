// Files watched for changes, and the graph and hierarchy documents that reload from them.
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "engine/authoring/authoring.h"
#include "engine/core/log.h"
#include "engine/vscript/vscript.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace engine::authoring {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Files

Result<std::string> readFile(const std::string& path) {
  // Binary mode keeps line endings and the byte count exactly as they are on disk, the way
  // writeFileSafely writes them.
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{fmt::format("{}: cannot be opened", path)};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error{fmt::format("{}: cannot be read", path)};
  return text;
}

Result<> writeFileSafely(const std::string& path, std::string_view text) {
  // The new text goes to a file beside the target, so the rename below stays within one folder and
  // a reader of the path finds either the old text or the complete new one.
  const std::string temp = path + ".new";
  {
    // The stream lives in its own block so that it is closed before the rename; some platforms
    // refuse to rename an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return Error{fmt::format("{}: cannot be written ({})", temp, std::strerror(errno))};
    out.write(text.data(), std::streamsize(text.size()));
    // Small texts may sit in the stream's buffer until now. Flushing here brings a full disk to
    // light while the old file is still untouched.
    out.flush();
    if (!out) {
      // Closed first for the same reason as above: an open file cannot be removed everywhere. The
      // removal's own error is dropped, since the failed write is what the caller has to hear
      // about.
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return Error{fmt::format("{}: writing failed (disk full?)", temp)};
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Error{fmt::format("{}: cannot be replaced ({})", path, ec.message())};
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// The watcher

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(500);

// What polling compares to notice a change: two stamps are equal when presence, time and size all
// match. A size change therefore counts even if the file system's clock is too coarse to show a
// new time.
struct FileStamp {
  bool exists = false;
  fs::file_time_type time{};
  uintmax_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp stampOf(const std::string& path) {
  std::error_code ec;
  FileStamp s;
  s.time = fs::last_write_time(path, ec);
  // A file that is missing gives the default stamp, with exists false; absence is an ordinary
  // state here and not an error.
  if (ec) return {};
  s.size = fs::file_size(path, ec);
  s.exists = !ec;
  return s;
}
}  // namespace

// Holds everything the watcher needs for both ways of noticing a change. With inotify, events are
// matched by folder and name; without it, the path's stamp is compared. Both ways only set
// pending, and poll() runs the callbacks from there.
struct FileWatcher::State {
  struct Entry {
    int id;
    std::string folder, name;  // the watched folder and the file's name in it
    std::string path;
    std::function<void()> changed;
    FileStamp stamp;
    bool pending = false;
  };
  std::vector<Entry> entries;
  int nextId = 1;
  int fd = -1;                                   // inotify, or -1
  std::unordered_map<int, std::string> folders;  // inotify watch -> folder
  std::chrono::steady_clock::time_point lastPoll{};
};

FileWatcher::FileWatcher() : state_(std::make_unique<State>()) {
#if defined(__linux__)
  // Non-blocking, because poll() reads until nothing is left and would otherwise stall the frame
  // when no file has changed. Close-on-exec keeps the descriptor out of child processes.
  state_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state_->fd < 0) log::warning("File watching: no inotify ({}); polling instead", std::strerror(errno));
#endif
}

FileWatcher::~FileWatcher() {
#if defined(__linux__)
  if (state_->fd >= 0) close(state_->fd);
#endif
}

bool FileWatcher::usesInotify() const { return state_->fd >= 0; }

int FileWatcher::watch(const std::string& path, std::function<void()> changed) {
  State::Entry e;
  // Ids start at 1 and are not reused, which leaves 0 free for Documents to mean "no watch".
  e.id = state_->nextId++;
  // Made absolute and normalised, so that "a/../b/x.json" and "b/x.json" give the same folder
  // text; poll() matches folders by comparing these strings.
  const fs::path p = fs::absolute(fs::path(path)).lexically_normal();
  e.folder = p.parent_path().string();
  e.name = p.filename().string();
  e.path = path;
  e.changed = std::move(changed);
  // The stamp taken now is the baseline: polling reports only what changes after this call.
  e.stamp = stampOf(path);
#if defined(__linux__)
  if (state_->fd >= 0) {
    bool known = false;
    // One inotify watch serves all files in a folder. The folder is watched instead of the file
    // because saving by rename puts a new file under the name, and a watch on the old file would
    // not see it. IN_MOVED_TO is the event such a rename raises.
    for (const auto& [wd, folder] : state_->folders) known = known || folder == e.folder;
    if (!known) {
      const int wd = inotify_add_watch(state_->fd, e.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
      if (wd >= 0)
        state_->folders[wd] = e.folder;
      else
        log::warning("File watching: {} cannot be watched ({})", e.folder, std::strerror(errno));
    }
  }
#endif
  state_->entries.push_back(std::move(e));
  return state_->entries.back().id;
}

void FileWatcher::unwatch(int id) {
  std::erase_if(state_->entries, [id](const State::Entry& e) { return e.id == id; });
}

void FileWatcher::poll() {
  State& s = *state_;
#if defined(__linux__)
  if (s.fd >= 0) {
    // Event records are read in place through a cast pointer, so the buffer must have their
    // alignment.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(s.fd, buffer, sizeof buffer);
      // Zero or negative means the queue is drained (or cannot be read), which ends the loop for
      // this frame.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in length: a fixed header, then len bytes of padded name. With a 16-byte
        // header and len 16, the next record starts 32 bytes on. The offset moves before the
        // checks below, so that skipping a record cannot repeat it.
        at += ssize_t(sizeof(inotify_event) + ev->len);
        auto folder = s.folders.find(ev->wd);
        // Without a name the event concerns the folder itself; an unknown watch number, such as
        // that of a queue overflow, belongs to no entry.
        if (folder == s.folders.end() || ev->len == 0) continue;
        const std::string name = ev->name;
        // A flag and not a call: several events for one file in the same poll, such as created and
        // then closed, end in a single callback.
        for (auto& e : s.entries)
          if (e.folder == folder->second && e.name == name) e.pending = true;
      }
    }
  }
#endif
  if (s.fd < 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now - s.lastPoll >= kPollInterval) {
      s.lastPoll = now;
      for (auto& e : s.entries) {
        const FileStamp stamp = stampOf(e.path);
        // A file that vanished does not fire, but its absence is stored as the new stamp. When it
        // comes back the stamps differ, so a delete followed by a rewrite is reported once the
        // file exists again.
        if (stamp.exists && !(stamp == e.stamp)) e.pending = true;
        e.stamp = stamp;
      }
    }
  }
  // Callbacks may watch or unwatch: run them from a copy of the ids.
  std::vector<int> due;
  for (auto& e : s.entries)
    if (e.pending) {
      // Cleared before any callback runs, so a change that is noticed later marks the entry anew
      // instead of being wiped.
      e.pending = false;
      due.push_back(e.id);
    }
  // Each id is looked up again, since an earlier callback may have removed the entry or shifted
  // the others; an id that is gone is passed over.
  for (int id : due)
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].id == id) {
        // Called through a copy: a callback that adds or removes watches can move or destroy the
        // stored function while it is still running.
        auto fn = s.entries[i].changed;
        fn();
        break;
      }
}

// ---------------------------------------------------------------------------------------------
// Documents

namespace {

// Polls the watched documents at the start of each frame.
class WatchService final : public Service {
 public:
  ServiceOrder order() const override { return {ServicePhase::FrameStart, 100}; }
  void onFrameBegin() override { documents().poll(); }
};

}  // namespace

void Documents::setWatching(bool on) {
  if (on == watching_) return;
  watching_ = on;
  if (on) {
    watcher_ = std::make_unique<FileWatcher>();
    // One slot per document, 0 until watchFile fills it.
    watchIds_.assign(documents_.size(), 0);
    for (size_t i = 0; i < documents_.size(); ++i) watchFile(i);
  } else {
    // Destroying the watcher also drops its callbacks, which hold this object and document
    // indices.
    watcher_.reset();
    watchIds_.clear();
  }
}

void Documents::watchFile(size_t index) {
  if (!watcher_) return;
  // Without a runtime the watch is still registered, but no service polls it; Documents::poll()
  // then has to be called directly.
  if (Runtime::exists()) Runtime::current().service<WatchService>();  // polls from the next frame
  if (watchIds_.size() <= index) watchIds_.resize(index + 1, 0);
  // The callback keeps the index and not a reference, because documents_ may move its elements as
  // it grows. The index stays right since documents are only appended or cleared together, and
  // clear() replaces the watcher.
  watchIds_[index] = watcher_->watch(documents_[index].path, [this, index] {
    if (reload(index))
      log::info("Reloaded {}", documents_[index].path);
    else
      log::warning("{} (the old one goes on)", documents_[index].error);
  });
}

size_t Documents::watchGraph(vscript::GraphComponent& graph, const std::string& path) {
  // A component has one graph document: a second call for it returns the existing index, so it is
  // not listed twice.
  for (size_t i = 0; i < documents_.size(); ++i)
    if (documents_[i].kind == Document::Kind::Graph && documents_[i].target.get() == &graph) {
      documents_[i].path = path;
      return i;
    }
  Document d;
  d.kind = Document::Kind::Graph;
  d.path = path;
  d.target = &graph;
  // A component that already holds a graph counts as loaded once, although this call reads no
  // file.
  d.loads = graph.graph() ? 1 : 0;
  documents_.push_back(std::move(d));
  watchFile(documents_.size() - 1);
  return documents_.size() - 1;
}

Result<> Documents::loadGraph(vscript::GraphComponent& graph, const std::string& path) {
  const size_t i = watchGraph(graph, path);
  // Set back to 0 so that a successful reload() leaves exactly 1. When the load fails the document
  // stays listed with its error, and a watched file can still be loaded by a later change.
  documents_[i].loads = 0;
  if (!reload(i)) return Error{documents_[i].error};
  return {};
}

Result<GameObject*> Documents::loadHierarchy(const std::string& path, Transform* parent) {
  Document d;
  d.kind = Document::Kind::Hierarchy;
  d.path = path;
  documents_.push_back(std::move(d));
  const size_t i = documents_.size() - 1;
  // The parent is where reloads put the new hierarchy: remembered through a placeholder load.
  auto text = readFile(path);
  std::string why = text.error();
  if (text) {
    serialize::LoadResult r = serialize::load(*text, parent);
    if (r) {
      documents_[i].target = r->root;
      documents_[i].loads = 1;
      for (const auto& issue : r->issues) documents_[i].issues.push_back(issue.text());
    } else {
      why = fmt::format("{}: {}", path, r.error());
    }
  }
  // Empty after a successful load. On failure the document stays listed and carries the reason,
  // which the caller also gets.
  documents_[i].error = why;
  watchFile(i);
  if (!why.empty()) return Error{why};
  return static_cast<GameObject*>(documents_[i].target.get());
}

Result<> Documents::saveHierarchy(GameObject& root, const std::string& path, std::vector<std::string>* issues) {
  std::vector<serialize::Issue> found;
  const std::string text = serialize::saveText(&root, &found);
  if (issues)
    for (const auto& i : found) issues->push_back(i.text());
  // Written before the list is touched, so a failed write changes no document. The issues have
  // been handed over by then either way.
  if (Result<> written = writeFileSafely(path, text); !written) return written;
  for (auto& d : documents_)
    if (d.kind == Document::Kind::Hierarchy && d.target.get() == &root) {
      d.path = path;
      return {};
    }
  Document d;
  d.kind = Document::Kind::Hierarchy;
  d.path = path;
  d.target = &root;
  // The hierarchy is already in the world, so it counts as loaded without reading the file back.
  d.loads = 1;
  documents_.push_back(std::move(d));
  watchFile(documents_.size() - 1);
  return {};
}

bool Documents::reload(size_t index) {
  if (index >= documents_.size()) return false;
  Document& d = documents_[index];
  if (d.kind == Document::Kind::Graph) {
    auto* graph = static_cast<vscript::GraphComponent*>(d.target.get());
    // A null target means there is nothing left to give the graph to. The document is kept, and
    // each later reload reports the same error.
    if (!graph) {
      d.error = fmt::format("{}: the graph component that ran it is gone", d.path);
      return false;
    }
    vscript::Graph::LoadResult r = vscript::Graph::loadFile(d.path);
    if (!r) {
      d.error = r.error();
      return false;
    }
    // The graph was checked on loading; setting it can still fail where the component refuses it.
    if (Result<> set = graph->setGraph(std::move(*r)); !set) {
      d.error = fmt::format("{}: {}", d.path, set.error());
      return false;
    }
    d.error.clear();
    ++d.loads;
    return true;
  }
  // A hierarchy: the new one is built first; the old one goes only when the new one loaded.
  auto* old = static_cast<GameObject*>(d.target.get());
  auto text = readFile(d.path);
  if (!text) {
    d.error = text.error();
    return false;
  }
  // The new hierarchy is loaded under the old one's parent, which must be read while the old one
  // still exists.
  Transform* parent = old ? old->transform()->parent() : nullptr;
  serialize::LoadResult r = serialize::load(*text, parent);
  if (!r) {
    d.error = fmt::format("{}: {}", d.path, r.error());
    return false;
  }
  if (old) {
    // The sibling index also has to come from the old object before it is destroyed, or the new
    // one would lose its place among its siblings.
    r->root->transform()->setSiblingIndex(old->transform()->siblingIndex());
    destroy(old);
  }
  d.target = r->root;
  d.issues.clear();
  for (const auto& issue : r->issues) d.issues.push_back(issue.text());
  d.error.clear();
  ++d.loads;
  return true;
}

bool Documents::reloadPath(const std::string& path) {
  bool all = true;
  const fs::path want = fs::absolute(fs::path(path)).lexically_normal();
  // reload() stands left of && on purpose: each matching document is reloaded even after one has
  // failed. No match at all gives true.
  for (size_t i = 0; i < documents_.size(); ++i)
    if (fs::absolute(fs::path(documents_[i].path)).lexically_normal() == want) all = reload(i) && all;
  return all;
}

void Documents::poll() {
  if (watcher_) watcher_->poll();
}

const Document* Documents::graphDocument(const vscript::GraphComponent& graph) const {
  // The pointer refers into documents_, so it must not be kept across a call that adds documents
  // or clears them.
  for (const Document& d : documents_)
    if (d.kind == Document::Kind::Graph && d.target.get() == &graph) return &d;
  return nullptr;
}

void Documents::clear() {
  documents_.clear();
  watchIds_.clear();
  // A fresh watcher gets rid of the callbacks, whose indices now point at documents that are gone.
  // Watching itself stays on for documents added later.
  if (watching_) watcher_ = std::make_unique<FileWatcher>();
}

Documents& documents() {
  static Documents d;
  return d;
}

}  // namespace engine::authoring
