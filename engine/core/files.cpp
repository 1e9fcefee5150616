/*
 * Resolves the data folder, checks names and paths against it, and reads and writes files through
 * POSIX calls. A name goes through isSafeFileName and then a comparison of resolved paths, so both
 * its spelling and the links behind it count. Both writers ask notARegularFile before touching a
 * target. writeAtomic then fills a temporary beside the target and renames it into place, while
 * RotatingFile streams through openForWriting. Temporaries left by interrupted saves are
 * recognised by suffix in removeStaleTemporaries. Shared state is the data folder path and the
 * atomic change counter.
 */
#include "engine/core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace engine::files {

namespace fs = std::filesystem;

namespace {
fs::path& dataDirStorage() {
  static fs::path dir;
  return dir;
}
// A variable that is set but empty counts as unset, so the choice falls through from XDG_DATA_HOME
// to HOME to the system's temporary folder.
fs::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "crankset";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/crankset";
  return fs::temp_directory_path() / "crankset";
}
}  // namespace

// The default is worked out when the stored path is empty, so setDataDir with an empty path brings
// it back on the next call. The folder is created on every call and a failure is dropped here,
// leaving the caller's own file operation to report it. The reference is to the shared storage, so
// a later setDataDir changes what it shows.
const fs::path& dataDir() {
  fs::path& dir = dataDirStorage();
  if (dir.empty()) dir = defaultDataDir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

void setDataDir(fs::path dir) { dataDirStorage() = std::move(dir); }

namespace {
std::atomic<uint64_t> g_changes{0};
}
// Relaxed order is enough because the number is only compared with an earlier reading; it does not
// publish other data between threads.
uint64_t changeCount() { return g_changes.load(std::memory_order_relaxed); }
void noteChange() { g_changes.fetch_add(1, std::memory_order_relaxed); }

bool isSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL must be refused because c_str() would end there: the system calls would see a different,
  // shorter name than the one checked.
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

std::optional<fs::path> safePath(const fs::path& folder, std::string_view name) {
  if (!isSafeFileName(name)) return std::nullopt;
  // Both sides are resolved, so the parent comparison below compares like with like. The weak form
  // accepts a last part that does not exist yet, which lets a new file pass. A link whose target
  // sits directly in the same folder also passes, and the returned path is then the target's.
  fs::path base = fs::weakly_canonical(folder);
  fs::path full = fs::weakly_canonical(base / fs::path(std::string(name)));
  // The name has no separator, so the only way out is a link; check the resolved parent.
  if (full.parent_path() != base) return std::nullopt;
  return full;
}

bool isInside(const fs::path& root, const fs::path& folder) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return false;
  // Normalising folds ".." before the walk: with root /data, the folder /data/../etc becomes /etc,
  // its relative path starts with "..", and it is refused.
  const fs::path target = fs::absolute(folder, ec).lexically_normal();
  if (ec) return false;
  // Each folder from the root down must resolve inside the root.
  const fs::path rootLexical = fs::absolute(root, ec).lexically_normal();
  auto rel = target.lexically_relative(rootLexical);
  if (rel.empty() || *rel.begin() == "..") return false;
  fs::path step = rootLexical;
  // For root /data and folder /data/a/b this checks /data/a and then /data/a/b, so a link at
  // either level is resolved and compared with the resolved root. When the folder is the root
  // itself the relative path is ".", which is skipped, and the answer is true.
  for (const fs::path& part : rel) {
    if (part == "." || part.empty()) continue;
    step /= part;
    const fs::path resolved = fs::weakly_canonical(step, ec);
    if (ec) return false;
    auto inner = resolved.lexically_relative(base);
    if (inner.empty() || *inner.begin() == "..") return false;
  }
  return true;
}

std::optional<fs::path> dataSubdir(std::string_view name) {
  if (!isSafeFileName(name)) return std::nullopt;
  fs::path dir = dataDir() / fs::path(std::string(name));
  // This has to come before create_directories, which would follow a link and make the folder
  // outside.
  if (!isInside(dataDir(), dir)) {
    log::warning("Files: '{}' leads outside the data folder; refused", dir.string());
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) return std::nullopt;
  return dir;
}

// The suffix takes 13 characters, 5 for ".tmp-" and 8 digits. In "save.json.tmp-1a2b3c4d" the
// match is at 9 and the length is 22, so 22 - 9 = 13 passes. Searching from the end allows a
// target whose own name contains ".tmp-", and a match at 0 is refused because no target name
// precedes it.
bool isTemporaryName(std::string_view name) {
  const size_t at = name.rfind(".tmp-");
  if (at == std::string_view::npos || at == 0 || name.size() - at != 5 + 8) return false;
  for (char c : name.substr(at + 5))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

int removeStaleTemporaries(const fs::path& folder, std::chrono::seconds minAge) {
  int removed = 0;
  const auto now = fs::file_time_type::clock::now();
  // The lambda receives itself as a parameter in order to recurse. The nested call passes descend
  // as false, which limits the sweep to one level of subfolders.
  auto sweep = [&](const fs::path& dir, bool descend, auto& self) -> void {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::file_status st = it->symlink_status(ec);
      // An error on one entry does not end the sweep: continue runs increment(ec), which clears
      // the code when it succeeds, before the loop condition reads it.
      if (ec) continue;
      if (fs::is_directory(st)) {
        if (descend) self(it->path(), false, self);
        continue;
      }
      if (!fs::is_regular_file(st) || !isTemporaryName(it->path().filename().string())) continue;
      const auto changed = fs::last_write_time(it->path(), ec);
      if (ec || now - changed < minAge) continue;
      if (fs::remove(it->path(), ec)) {
        ++removed;
        log::info("Files: removed '{}', left by a save that did not finish", it->path().string());
      }
    }
  };
  sweep(folder, true, sweep);
  return removed;
}

namespace {
// Returns nullptr for a regular file, so a non-null result is both the refusal and its wording.
const char* kindOf(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}
}  // namespace

// Any lstat failure gives nothing, not just a missing file; the open that follows then reports the
// real reason.
std::optional<std::string> notARegularFile(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (const char* kind = kindOf(st.st_mode)) return std::string(kind);
  return std::nullopt;
}

Result<std::FILE*> openForWriting(const fs::path& path, bool append) {
  auto fail = [&](const std::string& why) -> Error { return Error{"cannot write " + path.string() + ": " + why}; };
  if (auto kind = notARegularFile(path)) return fail("it is " + *kind + ", not a regular file");
  // Not truncated at open: what is found there is checked first. O_NONBLOCK makes a FIFO
  // without a reader fail at once instead of waiting for one.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0), 0644);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // Checked again on the open descriptor, because the path may have been replaced since the lstat
  // above. The descriptor cannot change its file, so what passes here is what gets truncated and
  // written.
  if (const char* kind = ::fstat(fd, &st) != 0 ? "unreadable" : kindOf(st.st_mode)) {
    ::close(fd);
    return fail(fmt::format("it is {}, not a regular file", kind));
  }
  // Truncation waits until the type is known. F_SETFL then drops O_NONBLOCK, needed just for the
  // open, and has to repeat O_APPEND because it replaces the status flags as a whole.
  if ((!append && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0) {
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close. The "wb" mode does not truncate under fdopen, hence the ftruncate above.
  std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
  if (!f) {
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  return f;
}

Result<> writeAtomic(const fs::path& path, std::span<const uint8_t> bytes) {
  auto fail = [&](const std::string& what) -> Error { return Error{what + ": " + std::strerror(errno)}; };
  // The rename would replace whatever is there: only a regular file is ours to replace.
  if (auto kind = notARegularFile(path))
    return Error{"cannot replace " + path.string() + ": it is " + *kind + ", not a regular file"};
  // The temporary shares the target's folder so that the rename stays within one file system,
  // where it can replace the target in one step.
  fs::path tmp = path;
  tmp += ".tmp-" + newGuid().substr(0, 8);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp.string());
  size_t done = 0;
  // write may take fewer bytes than asked. If 4096 of 10000 go out, the next turn starts at offset
  // 4096 with 5904 left. A call interrupted by a signal is repeated.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // fail() reads errno, and close or unlink may overwrite it, so the cause is kept and put
      // back first.
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return fail("cannot write " + tmp.string());
    }
    done += size_t(n);
  }
  // The contents must reach the disk before the rename, or a crash could leave the target's name
  // on an incomplete file.
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    return fail("cannot flush " + tmp.string());
  }
  ::close(fd);
  // Checked again just before the rename: something made meanwhile is not replaced either.
  if (auto kind = notARegularFile(path)) {
    ::unlink(tmp.c_str());
    return Error{"cannot replace " + path.string() + ": it is " + *kind + ", not a regular file"};
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail("cannot replace " + path.string());
  }
  noteChange();
  // Make the rename itself durable.
  int dfd = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so trouble opening or syncing the folder does not turn the
  // save into a failure.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<> RotatingFile::open(const fs::path& path, bool append, uint64_t limit) {
  close();
  path_ = path;
  limit_ = limit;
  // A link or a device in place of the file is refused, never written through.
  auto opened = openForWriting(path, append);
  if (!opened) return Error{opened.error()};
  file_ = *opened;
  std::error_code ec;
  // Existing bytes count towards the limit when appending; otherwise the open has just emptied the
  // file.
  size_ = append ? fs::file_size(path, ec) : 0;
  if (ec) size_ = 0;
  return {};
}

void RotatingFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool RotatingFile::write(std::string_view text) {
  if (!file_) return false;
  // With a limit of 100, a size of 90 and 20 new bytes, 110 exceeds it and the file rotates first.
  // An empty file is not rotated, so a text longer than the limit is still written whole.
  if (size_ > 0 && size_ + text.size() > limit_) {
    std::fclose(file_);
    fs::path kept = path_;
    kept += ".1";
    std::error_code ec;
    fs::rename(path_, kept, ec);
    // If the rename failed, the old contents are still at this path, so it is reopened for
    // appending to keep them. If reopening fails, file_ becomes nullptr and later writes return
    // false until open() is called again.
    file_ = openForWriting(path_, bool(ec)).valueOr(nullptr);
    if (!file_) return false;
    size_ = ec ? fs::file_size(path_, ec) : 0;
  }
  const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
  size_ += text.size();
  return ok;
}

Result<std::vector<uint8_t>> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot open " + path.string()};
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Error{"cannot read " + path.string()};
  return data;
}

}  // namespace engine::files
