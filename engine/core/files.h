#pragma once
// The data folder and safe file names. Everything the game writes lives under the data folder
// (XDG data home + "crankset", or the --data-dir option). Every file operation that takes a
// name from code or content goes through safePath, so a name can never leave its folder.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace engine::files {

/// The data folder (made on first use). Defaults to $XDG_DATA_HOME/crankset or ~/.local/share/crankset.
const std::filesystem::path& dataDir();
void setDataDir(std::filesystem::path dir);

/// A plain file name: not empty, not "." or "..", no '/', '\\' or NUL.
bool isSafeFileName(std::string_view name);
/// `folder / name` when the name is safe and the result lies inside `folder`; otherwise nothing.
std::optional<std::filesystem::path> safePath(const std::filesystem::path& folder, std::string_view name);
/// Whether `folder` lies inside `root` with every folder on the way resolved (symbolic links
/// followed): a link that leads out of `root` is caught even when the folder does not exist yet.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& folder);
/// A subfolder of the data folder (made when missing); nothing when the name is unsafe, the
/// folder cannot be made, or it resolves outside the data folder (logged as a warning).
std::optional<std::filesystem::path> dataSubdir(std::string_view name);

/// What is at `path` when it is there and not a regular file ("a symbolic link", "a device",
/// "a FIFO", "a folder", "a socket"); nothing when `path` is missing or a regular file. Links
/// are not followed: a link is refused too.
std::optional<std::string> notARegularFile(const std::filesystem::path& path);
/// Opens a file to write from a path the program was given (a command-line option, the data
/// folder): never blocks (a FIFO without a reader is refused at once), replaces nothing that is
/// not a regular file (a device, a FIFO, a folder or a link at `path` is refused before it is
/// touched) and makes no folder. `append` keeps what the file holds, else it starts empty.
/// The open file (never nullptr; the caller closes it), or why it cannot be written.
Result<std::FILE*> openForWriting(const std::filesystem::path& path, bool append);
/// Writes `bytes` to `path` atomically: a temporary file in the same folder, flushed to disk,
/// then renamed over the target. A target that is not a regular file (a device, a FIFO, a
/// folder, a link) is refused before anything is written, and no folder is made. On failure the
/// old file is untouched and the error says why.
Result<> writeAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);
/// How many times the data folder has been changed through the engine (writeAtomic, the
/// preference store's commits, removals): a build whose files live in memory (the browser's)
/// copies them to lasting storage after a frame in which this moved.
uint64_t changeCount();
/// Counts one change for changeCount(); called by whatever writes the data folder.
void noteChange();
/// Whether `name` is a temporary of writeAtomic: "<target>.tmp-" and eight hex digits.
bool isTemporaryName(std::string_view name);
/// Deletes writeAtomic's temporaries in `folder` (and its direct subfolders, links not
/// followed) last changed at least `minAge` ago: what a save killed mid-write left behind. A
/// younger one may belong to a save running in another process. Returns how many went.
int removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds minAge);
/// A text file that never grows past a size limit: a write that would pass it first renames
/// the file to "<name>.1" (replacing the generation kept before) and starts the file afresh,
/// so at most twice the limit is kept. Flushed after every write. Not thread-safe.
class RotatingFile {
 public:
  static constexpr uint64_t kDefaultLimit = uint64_t(2) << 20;  // 2 MiB
  RotatingFile() = default;
  RotatingFile(const RotatingFile&) = delete;
  ~RotatingFile() { close(); }
  /// Opens `path`, appending (append) or starting empty; the error says why it cannot be opened
  /// (openForWriting's refusals).
  Result<> open(const std::filesystem::path& path, bool append, uint64_t limit = kDefaultLimit);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  /// Writes `text` whole; false when the write failed (the file stays open).
  bool write(std::string_view text);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  uint64_t size_ = 0, limit_ = kDefaultLimit;
};

/// Reads a whole file, or says why it cannot be read ("cannot open <path>", "cannot read <path>").
Result<std::vector<uint8_t>> readAll(const std::filesystem::path& path);

}  // namespace engine::files
