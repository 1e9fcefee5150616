#include "engine/prefs/prefs.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <variant>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/state_hash.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Marks our files, so a database made by something else is not taken for a store.
constexpr int kApplicationId = 0x43525052;  // "CRPR"
constexpr int kSchemaVersion = 1;

enum StoredType { kInt = 0, kFloat = 1, kString = 2, kIdentity = 3 };

// The only schema a store may have (as SQLite keeps it in sqlite_schema).
constexpr const char* kCreateTable =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";
// The store's identity row: a random number under a BLOB key, which no caller's key (always
// TEXT) can equal. Every commit rewrites it, so every write-ahead log the store leaves holds it:
// a log whose identity differs from the file's was left by another store.
constexpr const char* kIdentityKey = "x'00'";

using Value = std::variant<int, float, std::string>;

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Why a file could not be used as it is.
enum class Verdict {
  Ok,          // read; every value is in memory
  Missing,     // no file (or an empty one): a fresh store
  Damaged,     // not a usable store: moved aside
  Newer,       // a store of a newer format: kept aside, never read or changed
  Unreadable,  // cannot be read now (permissions, I/O): nothing to read, nothing moved
};

bool isDamageCode(int rc) {
  rc &= 0xff;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
}

uint32_t bigEndian(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Checks the fixed 100-byte header of a database file without asking SQLite, which reads
// some damaged headers as "unsupported file format" or silently as read-only (a damaged
// write-version byte) instead of reporting damage. Returns what is wrong, or nothing.
std::optional<std::string> headerFault(const fs::path& path) {
  unsigned char h[100];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;  // unreadable, not damaged: SQLite reports it
  const size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (n < sizeof h) return "too short for a database header";
  if (std::memcmp(h, "SQLite format 3", 16) != 0) return "not a database";
  const uint32_t pageSize = bigEndian(h + 16, 2);
  if (pageSize != 1 && (pageSize < 512 || pageSize > 32768 || (pageSize & (pageSize - 1)) != 0))
    return "bad page size in the header";
  if (h[18] < 1 || h[18] > 2 || h[19] < 1 || h[19] > 2) return "bad file format version in the header";
  if (h[21] != 64 || h[22] != 32 || h[23] != 32) return "bad payload fractions in the header";
  if (bigEndian(h + 44, 4) > 4) return "unsupported schema format in the header";
  if (bigEndian(h + 56, 4) > 3) return "bad text encoding in the header";
  return std::nullopt;
}

// "file:" URI of a path, for opening a file read-only without locks or side files.
std::string fileUri(const fs::path& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(path).string()) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
      uri += char(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

class Db {
 public:
  Db() = default;
  Db(const Db&) = delete;
  ~Db() { close(); }
  bool open(const std::string& name, int flags, std::string& why) {
    close();
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      lastCode_ = db_ ? sqlite3_extended_errcode(db_) : rc;
      close();
      return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);
    return true;
  }
  void close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }
  int lastCode() const { return lastCode_; }

  bool exec(const char* sql, std::string* why = nullptr) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      lastCode_ = sqlite3_extended_errcode(db_);
      if (why) *why = message ? message : sqlite3_errstr(rc);
    }
    sqlite3_free(message);
    return rc == SQLITE_OK;
  }
  Stmt prepare(const char* sql, std::string& why) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      why = sqlite3_errmsg(db_);
      lastCode_ = sqlite3_extended_errcode(db_);
      sqlite3_finalize(s);
      return nullptr;
    }
    return Stmt(s);
  }
  // The first column of the first row as text (nothing on error or no row).
  std::optional<std::string> queryText(const char* sql, std::string& why) {
    Stmt s = prepare(sql, why);
    if (!s) return std::nullopt;
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
      why = rc == SQLITE_DONE ? "no result" : sqlite3_errmsg(db_);
      lastCode_ = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
      return std::nullopt;
    }
    const unsigned char* t = sqlite3_column_text(s.get(), 0);
    return std::string(t ? reinterpret_cast<const char*>(t) : "");
  }
  std::optional<int64_t> queryInt(const char* sql, std::string& why) {
    Stmt s = prepare(sql, why);
    if (!s) return std::nullopt;
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
      why = rc == SQLITE_DONE ? "no result" : sqlite3_errmsg(db_);
      lastCode_ = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
      return std::nullopt;
    }
    return sqlite3_column_int64(s.get(), 0);
  }

 private:
  sqlite3* db_ = nullptr;
  int lastCode_ = SQLITE_OK;
};

using ValueMap = std::map<std::string, Value, std::less<>>;

// A stored key as log lines quote it: control bytes escaped, cut after 60 bytes.
std::string shownKey(std::string_view key) {
  std::string out;
  for (size_t i = 0; i < key.size() && i < 60; ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    out += c < 0x20 || c == 0x7f ? fmt::format("\\x{:02x}", c) : std::string(1, char(c));
  }
  if (key.size() > 60) out += fmt::format("... ({} bytes)", key.size());
  return out;
}

const char* storageName(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "an integer";
    case SQLITE_FLOAT:
      return "a real number";
    case SQLITE_TEXT:
      return "text";
    case SQLITE_BLOB:
      return "a blob";
    default:
      return "NULL";
  }
}

// Reads every value of the store at `path` without changing the file in any way (no journal
// switch, no checkpoint, no table made), so a file found damaged is moved aside as it was.
// `ignoreLog` reads the file alone, as if no write-ahead log lay beside it. `identity` is the
// store's identity row (nothing in stores made before it existed).
Verdict readStore(const fs::path& path, ValueMap& values, std::string& why, std::optional<int64_t>* identity = nullptr,
                  bool ignoreLog = false) {
  values.clear();
  std::error_code ec;
  // The store and its journals are never read or written through a link (it could lead to any
  // file) or in place of a device: such a file is left alone.
  for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
    fs::path file = path;
    file += suffix;
    if (auto kind = files::notARegularFile(file)) {
      why = fmt::format("'{}' is {}", file.string(), *kind);
      return Verdict::Unreadable;
    }
  }
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      why = ec.message();
      return Verdict::Unreadable;
    }
    return Verdict::Missing;
  }
  if (!fs::is_regular_file(st)) {
    why = "not a regular file";
    return Verdict::Unreadable;
  }
  if (fs::file_size(path, ec) == 0 && !ec) return Verdict::Missing;
  if (auto fault = headerFault(path)) {
    why = *fault;
    return Verdict::Damaged;
  }

  Db db;
  auto failed = [&]() { return isDamageCode(db.lastCode()) ? Verdict::Damaged : Verdict::Unreadable; };
  if (ignoreLog) {
    if (!db.open(fileUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why)) return failed();
  } else if (!db.open(path.string(), SQLITE_OPEN_READONLY, why)) {
    return failed();
  }
  std::optional<int64_t> tables = db.queryInt("SELECT count(*) FROM sqlite_schema", why);
  if (!tables && !ignoreLog && !isDamageCode(db.lastCode())) {
    // A read-only folder cannot hold the side files a journal needs; read the file as it is.
    std::string why2;
    if (db.open(fileUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, why2))
      tables = db.queryInt("SELECT count(*) FROM sqlite_schema", why);
  }
  if (!tables) return failed();
  auto appId = db.queryInt("PRAGMA application_id", why);
  auto version = db.queryInt("PRAGMA user_version", why);
  if (!appId || !version) return failed();
  if (*tables == 0) return Verdict::Missing;
  if (*appId != kApplicationId) {
    why = "not a preference store";
    return Verdict::Damaged;
  }
  if (*version > kSchemaVersion) {
    why = fmt::format("made by a newer version (format {}, this one reads {})", *version, kSchemaVersion);
    return Verdict::Newer;
  }
  // The full check: it also finds keys out of order (one flipped bit in a key), which the quick
  // one misses. The store is small.
  auto verdict = db.queryText("PRAGMA integrity_check(1)", why);
  if (!verdict) return failed();
  if (*verdict != "ok") {
    why = *verdict;
    return Verdict::Damaged;
  }
  // The schema must be exactly ours: one table of that shape, and no index, trigger or view
  // (a trigger could drop every save, or make the store unwritable for good).
  {
    Stmt schema = db.prepare("SELECT type, name, sql FROM sqlite_schema", why);
    if (!schema) return failed();
    int rc, objects = 0;
    bool ours = true;
    while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
      ++objects;
      auto column = [&](int i) {
        const unsigned char* t = sqlite3_column_text(schema.get(), i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
      };
      if (column(0) != "table" || column(1) != "prefs" || column(2) != kCreateTable) ours = false;
    }
    if (rc != SQLITE_DONE) return failed();
    if (!ours || objects != 1) {
      why = "its schema is not a preference store's (other tables, indexes, triggers or views)";
      return Verdict::Damaged;
    }
  }

  Stmt all = db.prepare("SELECT key, type, value FROM prefs", why);
  if (!all) return failed();
  int rc;
  auto text = [&](int column) {
    const void* p = sqlite3_column_blob(all.get(), column);
    const int n = sqlite3_column_bytes(all.get(), column);
    return p ? std::string(static_cast<const char*>(p), size_t(n)) : std::string();
  };
  while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
    std::string key = text(0);
    // Each column is read by its storage class: a NULL, text or blob never reads as a number.
    const int keyClass = sqlite3_column_type(all.get(), 0);
    const int typeClass = sqlite3_column_type(all.get(), 1);
    const int valueClass = sqlite3_column_type(all.get(), 2);
    const int64_t type = typeClass == SQLITE_INTEGER ? sqlite3_column_int64(all.get(), 1) : -1;
    if (keyClass == SQLITE_BLOB && type == kIdentity && valueClass == SQLITE_INTEGER) {
      if (identity) *identity = sqlite3_column_int64(all.get(), 2);
      continue;
    }
    if (keyClass != SQLITE_TEXT) {
      log::warning("Preferences: skipping a key stored as {}", storageName(keyClass));
      continue;
    }
    const int wanted = type == kInt ? SQLITE_INTEGER : type == kFloat ? SQLITE_FLOAT : SQLITE_TEXT;
    if (type >= kInt && type <= kString && valueClass != wanted && !(type == kFloat && valueClass == SQLITE_NULL)) {
      log::warning("Preferences: skipping key '{}': its value is {}, not {}", shownKey(key), storageName(valueClass),
                   storageName(wanted));
      continue;
    }
    switch (type) {
      case kInt: {
        const int64_t v = sqlite3_column_int64(all.get(), 2);
        const int64_t clamped =
            std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (clamped != v)
          log::warning("Preferences: key '{}' holds {}, beyond an integer; read as {}", shownKey(key), v, clamped);
        values[key] = int(clamped);
        break;
      }
      case kFloat:
        // SQLite keeps a NaN as NULL.
        values[key] = sqlite3_column_type(all.get(), 2) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                                       : float(sqlite3_column_double(all.get(), 2));
        break;
      case kString:
        values[key] = text(2);
        break;
      default:
        log::warning("Preferences: skipping key '{}' of unknown type", shownKey(key));
    }
  }
  if (rc != SQLITE_DONE) {
    values.clear();
    why = sqlite3_errmsg(db.get());
    return isDamageCode(rc) ? Verdict::Damaged : Verdict::Unreadable;
  }
  return Verdict::Ok;
}

class PrefsService : public Service {
 public:
  ~PrefsService() override {
    (void)commit(true);  // at shutdown no caller is left to tell; a write failure was logged
    close();
  }

  // Last of the frame end: commits what the whole frame saved.
  ServiceOrder order() const override { return {ServicePhase::FrameEnd, 100}; }
  void onFrameEnd() override { (void)commit(false); }  // retried at later frames; write failures are logged

  void ensureOpen() {
    if (opened_) return;
    (void)openAt(files::dataDir() / "prefs.sqlite");  // logged; the store goes on in memory
  }

  Result<> openAt(const fs::path& path) {
    if (opened_) {
      (void)commit(true);  // logged when it fails
      close();
    }
    opened_ = true;
    values_.clear();
    pending_.clear();
    clearAll_ = false;
    failing_ = false;
    framesToRetry_ = 0;
    path_ = path;
    keptAside_.clear();

    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string why;
    std::optional<int64_t> identity;
    Verdict verdict = readStore(path_, values_, why, &identity);
    if (verdict == Verdict::Ok && identity && foreignLog(*identity)) {
      verdict = Verdict::Damaged;
      why = "its write-ahead log (-wal) was left by another store";
    }
    if (verdict == Verdict::Damaged || verdict == Verdict::Newer) {
      values_.clear();
      if (!moveAside(verdict, why)) {
        path_.clear();
        return logged(fmt::format("cannot use '{}' ({}); values are kept in memory only", path.string(), why));
      }
    } else if (verdict == Verdict::Unreadable) {
      // Writing over a file that could not be read might destroy a save: leave it alone.
      path_.clear();
      return logged(fmt::format("cannot read '{}' ({}); values are kept in memory only", path.string(), why));
    }
    if (connect(why)) return {};
    failing_ = true;
    return logged(fmt::format("cannot write '{}' ({}); playing on the values read, writing is tried again later",
                              path_.string(), why));
  }

  const fs::path& path() const { return path_; }
  const fs::path& keptAside() const { return keptAside_; }

  const Value* find(std::string_view key) {
    ensureOpen();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
  }

  void set(std::string_view key, Value v) {
    ensureOpen();
    std::string k(key);
    values_[k] = v;
    pending_[std::move(k)] = std::move(v);
  }

  void erase(std::string_view key) {
    ensureOpen();
    auto it = values_.find(key);
    if (it == values_.end() && !pending_.contains(key)) return;
    if (it != values_.end()) values_.erase(it);
    pending_[std::string(key)] = std::nullopt;
  }

  void eraseAll() {
    ensureOpen();
    values_.clear();
    pending_.clear();
    clearAll_ = true;
  }

  bool dirty() const { return clearAll_ || !pending_.empty(); }
  bool failing() const { return failing_; }

  void hashInto(StateHash& hash) {
    ensureOpen();
    hash.add(int64_t(values_.size()));
    for (const auto& [key, value] : values_) {
      hash.add(key);
      hash.add(int64_t(value.index()));
      if (const int* i = std::get_if<int>(&value)) hash.add(int64_t(*i));
      if (const float* f = std::get_if<float>(&value)) hash.add(*f);
      if (const std::string* s = std::get_if<std::string>(&value)) hash.add(std::string_view(*s));
    }
  }

  // Writes the pending values. `now` retries a store that could not be opened for writing at
  // once; frame ends retry it only every kRetryFrames frames, as opening costs far more than
  // a commit.
  Result<> commit(bool now) {
    if (!dirty()) return {};
    if (path_.empty()) return Error{"no file to write to: values are kept in memory only"};
    std::string why;
    if (!db_) {
      if (!now && framesToRetry_ > 0) {
        --framesToRetry_;
        return Error{"writing is tried again later"};
      }
      framesToRetry_ = kRetryFrames;
      if (!connect(why)) return Error{fmt::format("cannot write '{}' ({})", path_.string(), why)};
    }
    if (writePending(why)) {
      files::noteChange();
      pending_.clear();
      clearAll_ = false;
      if (failing_) log::info("Preferences: writing to '{}' works again", path_.string());
      failing_ = false;
      return {};
    }
    db_.exec("ROLLBACK");
    const std::string text =
        fmt::format("cannot write '{}' ({}); values are kept in memory and tried again", path_.string(), why);
    // Logged once per run of failures: a full disk would otherwise log every frame.
    if (!failing_) log::error("Preferences: {}", text);
    failing_ = true;
    return Error{text};
  }

 private:
  static constexpr int kRetryFrames = 60;

  static Error logged(std::string text) {
    log::error("Preferences: {}", text);
    return Error{std::move(text)};
  }

  // Whether a write-ahead log beside the file belongs to another store: read without it, the
  // file holds another identity (every commit of ours rewrites the identity row into the log).
  bool foreignLog(int64_t identity) const {
    fs::path log = path_;
    log += "-wal";
    std::error_code ec;
    if (fs::file_size(log, ec) == 0 || ec) return false;
    ValueMap ignored;
    std::optional<int64_t> own;
    std::string why;
    if (readStore(path_, ignored, why, &own, true) != Verdict::Ok) return false;
    return own && *own != identity;
  }

  // Opens path_ for writing: makes the table when missing (idempotently, in one transaction,
  // so two processes starting on one fresh folder both end up with the same store), switches
  // to write-ahead logging and prepares the statements.
  bool connect(std::string& why) {
    close();
    if (!db_.open(path_.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, why)) return false;
    // One immediate transaction: a second process waits for the first and then finds the
    // table and the marks in place.
    auto inTransaction = [&]() {
      const std::string create = fmt::format(
          "CREATE TABLE IF NOT EXISTS{};INSERT OR IGNORE INTO prefs(key, type, value) VALUES({}, {}, random())",
          std::string_view(kCreateTable).substr(std::string_view("CREATE TABLE").size()), kIdentityKey, int(kIdentity));
      if (!db_.exec(create.c_str(), &why)) return false;
      auto appId = db_.queryInt("PRAGMA application_id", why);
      if (!appId) return false;
      if (*appId != 0) return true;
      const std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
      return db_.exec(mark.c_str(), &why);
    };
    if (!db_.exec("BEGIN IMMEDIATE", &why) || !inTransaction() || !db_.exec("COMMIT", &why)) {
      db_.exec("ROLLBACK");
      close();
      return false;
    }
    auto mode = db_.queryText("PRAGMA journal_mode=WAL", why);
    if (!mode || *mode != "wal" || !db_.exec("PRAGMA synchronous=NORMAL", &why)) {
      if (mode && *mode != "wal") why = "cannot switch to write-ahead logging";
      close();
      return false;
    }
    upsert_ = db_.prepare(
        "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"
        " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
        why);
    remove_ = db_.prepare("DELETE FROM prefs WHERE key = ?1", why);
    if (!upsert_ || !remove_) {
      close();
      return false;
    }
    return true;
  }

  bool moveAside(Verdict verdict, std::string& why) {
    const std::string reason = why;
    const std::string tag = verdict == Verdict::Newer ? ".newer-" : ".damaged-";
    fs::path target = path_;
    target += tag + utcStamp();
    for (int n = 2; fs::exists(target); ++n) {
      target = path_;
      target += tag + utcStamp() + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (ec) {
      why = "cannot move it aside: " + ec.message();
      return false;
    }
    // The journals belong to the old file and go with it; a fresh store must not read them.
    // An empty log and the shared-memory index hold nothing (reading may have made them).
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
      fs::path side = path_;
      side += suffix;
      if (!fs::exists(side, ec)) continue;
      if (std::string_view(suffix) == "-shm" || fs::file_size(side, ec) == 0) {
        fs::remove(side, ec);
        continue;
      }
      fs::path sideTarget = target;
      sideTarget += suffix;
      fs::rename(side, sideTarget, ec);
    }
    keptAside_ = target;
    if (verdict == Verdict::Newer)
      log::error("Preferences: '{}' was {}; kept it as '{}' and started a fresh store", path_.string(), reason,
                 target.string());
    else
      log::error("Preferences: '{}' is damaged ({}); moved it to '{}' and started a fresh store", path_.string(),
                 reason, target.string());
    return true;
  }

  bool writePending(std::string& why) {
    if (!db_.exec("BEGIN IMMEDIATE", &why)) return false;
    if (clearAll_ && !db_.exec("DELETE FROM prefs WHERE typeof(key) = 'text'", &why)) return false;
    if (!db_.exec(identityTouch_.c_str(), &why)) return false;
    for (auto& [key, value] : pending_) {
      sqlite3_stmt* s = value ? upsert_.get() : remove_.get();
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
      if (value) {
        if (auto* i = std::get_if<int>(&*value)) {
          sqlite3_bind_int(s, 2, kInt);
          sqlite3_bind_int64(s, 3, *i);
        } else if (auto* f = std::get_if<float>(&*value)) {
          sqlite3_bind_int(s, 2, kFloat);
          sqlite3_bind_double(s, 3, double(*f));
        } else {
          const std::string& text = std::get<std::string>(*value);
          sqlite3_bind_int(s, 2, kString);
          sqlite3_bind_text(s, 3, text.data(), int(text.size()), SQLITE_STATIC);
        }
      }
      int rc = sqlite3_step(s);
      sqlite3_reset(s);
      if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db_.get());
        return false;
      }
    }
    return db_.exec("COMMIT", &why);
  }

  void close() {
    upsert_.reset();
    remove_.reset();
    db_.close();
  }

  Db db_;
  Stmt upsert_, remove_;
  const std::string identityTouch_ = fmt::format("UPDATE prefs SET value = value WHERE key = {}", kIdentityKey);
  fs::path keptAside_;
  bool opened_ = false;
  bool failing_ = false;
  int framesToRetry_ = 0;
  fs::path path_;
  ValueMap values_;
  // Writes not on disk yet, by key; nothing = deleted. Applied after a pending clear-all.
  std::map<std::string, std::optional<Value>, std::less<>> pending_;
  bool clearAll_ = false;
};

PrefsService& store() { return Runtime::current().service<PrefsService>(); }

}  // namespace

bool Prefs::hasKey(std::string_view key) { return store().find(key) != nullptr; }

Prefs::Type Prefs::typeOf(std::string_view key) {
  const Value* v = store().find(key);
  if (!v) return Type::None;
  if (std::holds_alternative<int>(*v)) return Type::Int;
  if (std::holds_alternative<float>(*v)) return Type::Float;
  return Type::String;
}

int Prefs::getInt(std::string_view key, int fallback) {
  const Value* v = store().find(key);
  const int* i = v ? std::get_if<int>(v) : nullptr;
  return i ? *i : fallback;
}

float Prefs::getFloat(std::string_view key, float fallback) {
  const Value* v = store().find(key);
  const float* f = v ? std::get_if<float>(v) : nullptr;
  return f ? *f : fallback;
}

std::string Prefs::getString(std::string_view key, std::string_view fallback) {
  const Value* v = store().find(key);
  const std::string* s = v ? std::get_if<std::string>(v) : nullptr;
  return s ? *s : std::string(fallback);
}

void Prefs::setInt(std::string_view key, int value) { store().set(key, value); }
void Prefs::setFloat(std::string_view key, float value) { store().set(key, value); }
void Prefs::setString(std::string_view key, std::string_view value) { store().set(key, std::string(value)); }
void Prefs::deleteKey(std::string_view key) { store().erase(key); }
void Prefs::deleteAll() { store().eraseAll(); }

Result<> Prefs::save() {
  auto& s = store();
  s.ensureOpen();
  return s.commit(true);
}

bool Prefs::writeFailing() {
  auto& s = store();
  s.ensureOpen();
  return s.failing();
}

Result<> Prefs::open(const std::filesystem::path& path) { return store().openAt(path); }

std::filesystem::path Prefs::keptAside() {
  auto& s = store();
  s.ensureOpen();
  return s.keptAside();
}

std::filesystem::path Prefs::path() {
  auto& s = store();
  s.ensureOpen();
  return s.path();
}

void Prefs::hashInto(StateHash& hash) { store().hashInto(hash); }

bool Prefs::hasUnsavedChanges() {
  auto& s = store();
  s.ensureOpen();
  return s.dirty();
}

}  // namespace engine
