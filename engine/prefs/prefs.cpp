#include "engine/prefs/prefs.h"

#include <sqlite3.h>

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

namespace engine {
namespace {

namespace fs = std::filesystem;

// Marks our files, so a database made by something else is not taken for a store.
constexpr int kApplicationId = 0x43525052;  // "CRPR"
constexpr int kSchemaVersion = 1;

enum StoredType { kInt = 0, kFloat = 1, kString = 2 };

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

class PrefsService : public Service {
 public:
  ~PrefsService() override {
    commit();
    close();
  }

  void onFrameEnd() override { commit(); }

  void ensureOpen() {
    if (opened_) return;
    openAt(files::dataDir() / "prefs.sqlite");
  }

  bool openAt(const fs::path& path) {
    if (opened_) {
      commit();
      close();
    }
    opened_ = true;
    values_.clear();
    pending_.clear();
    clearAll_ = false;
    failing_ = false;
    path_ = path;

    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string why;
    if (tryOpen(why)) return true;
    if (damaged_) {
      close();
      if (!moveAside(why) || !tryOpen(why)) {
        close();
        log::error("Preferences: cannot use '{}' ({}); values are kept in memory only", path.string(), why);
        path_.clear();
        return false;
      }
      return true;
    }
    close();
    log::error("Preferences: cannot open '{}' ({}); values are kept in memory only", path.string(), why);
    path_.clear();
    return false;
  }

  const fs::path& path() const { return path_; }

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

  bool commit() {
    if (!dirty()) return true;
    if (!db_) return false;  // in memory only: nothing to write to
    std::string why;
    if (writePending(why)) {
      pending_.clear();
      clearAll_ = false;
      if (failing_) log::info("Preferences: writing to '{}' works again", path_.string());
      failing_ = false;
      return true;
    }
    exec("ROLLBACK");
    // Logged once per run of failures: a full disk would otherwise log every frame.
    if (!failing_)
      log::error("Preferences: cannot write '{}' ({}); values are kept in memory and tried again",
                 path_.string(), why);
    failing_ = true;
    return false;
  }

 private:
  struct Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
  };

  bool exec(const char* sql, std::string* why = nullptr) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && why) *why = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc == SQLITE_OK;
  }

  Stmt prepare(const char* sql, std::string& why) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      why = sqlite3_errmsg(db_);
      damaged_ = damaged_ || isDamageCode(sqlite3_extended_errcode(db_));
      sqlite3_finalize(s);
      return nullptr;
    }
    return Stmt(s);
  }

  static bool isDamageCode(int rc) {
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
  }

  int queryInt(const char* sql, std::string& why) {
    Stmt s = prepare(sql, why);
    if (!s) return -1;
    int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) {
      why = sqlite3_errmsg(db_);
      damaged_ = damaged_ || isDamageCode(rc);
      return -1;
    }
    return sqlite3_column_int(s.get(), 0);
  }

  // Opens path_ and loads every value; sets damaged_ when the file is not a usable store.
  bool tryOpen(std::string& why) {
    auto fail = [&](const std::string& reason) {
      if (&reason != &why) why = reason;
      return false;
    };
    damaged_ = false;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);

    // The first read of the header tells a foreign or damaged file apart.
    const int tables = queryInt("SELECT count(*) FROM sqlite_schema", why);
    if (tables < 0) return fail(why);
    const int appId = queryInt("PRAGMA application_id", why);
    if (appId < 0) return fail(why);
    if (tables > 0 && appId != kApplicationId) {
      damaged_ = true;
      return fail("not a preference store");
    }
    if (tables > 0) {
      Stmt check = prepare("PRAGMA quick_check", why);
      if (!check) return fail(why);
      rc = sqlite3_step(check.get());
      if (rc != SQLITE_ROW) {
        damaged_ = damaged_ || isDamageCode(rc);
        return fail(sqlite3_errmsg(db_));
      }
      const char* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
      if (!verdict || std::string_view(verdict) != "ok") {
        damaged_ = true;
        return fail(verdict ? verdict : "integrity check failed");
      }
    }

    if (!exec("PRAGMA journal_mode=WAL", &why) || !exec("PRAGMA synchronous=NORMAL", &why)) return fail(why);
    if (tables == 0) {
      const std::string create = "BEGIN;"
                                 "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"
                                 " WITHOUT ROWID;"
                                 "PRAGMA application_id=" + std::to_string(kApplicationId) + ";"
                                 "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";"
                                 "COMMIT;";
      if (!exec(create.c_str(), &why)) {
        exec("ROLLBACK");
        return fail(why);
      }
    }

    Stmt all = prepare("SELECT key, type, value FROM prefs", why);
    if (!all) {
      damaged_ = true;  // ours by its mark, but without the table we expect
      return fail(why);
    }
    while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
      std::string key(reinterpret_cast<const char*>(sqlite3_column_blob(all.get(), 0)),
                      size_t(sqlite3_column_bytes(all.get(), 0)));
      switch (sqlite3_column_int(all.get(), 1)) {
        case kInt:
          values_[key] = int(sqlite3_column_int64(all.get(), 2));
          break;
        case kFloat:
          // SQLite keeps a NaN as NULL.
          values_[key] = sqlite3_column_type(all.get(), 2) == SQLITE_NULL
                             ? std::numeric_limits<float>::quiet_NaN()
                             : float(sqlite3_column_double(all.get(), 2));
          break;
        case kString:
          values_[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_blob(all.get(), 2)),
                                     size_t(sqlite3_column_bytes(all.get(), 2)));
          break;
        default:
          log::warning("Preferences: skipping key '{}' of unknown type", key);
      }
    }
    if (rc != SQLITE_DONE) {
      damaged_ = damaged_ || isDamageCode(rc);
      values_.clear();
      return fail(sqlite3_errmsg(db_));
    }

    upsert_ = prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3)"
                      " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                      why);
    remove_ = prepare("DELETE FROM prefs WHERE key = ?1", why);
    if (!upsert_ || !remove_) return fail(why);
    return true;
  }

  bool moveAside(std::string& why) {
    const std::string reason = why;
    fs::path target = path_;
    target += ".damaged-" + utcStamp();
    for (int n = 2; fs::exists(target); ++n) {
      target = path_;
      target += ".damaged-" + utcStamp() + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (ec) {
      why = "cannot move the damaged file aside: " + ec.message();
      return false;
    }
    // The journal files belong to the damaged file; a fresh store must not read them.
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path side = path_;
      side += suffix;
      if (!fs::exists(side, ec)) continue;
      fs::path sideTarget = target;
      sideTarget += suffix;
      fs::rename(side, sideTarget, ec);
    }
    log::error("Preferences: '{}' is damaged ({}); moved it to '{}' and started a fresh store", path_.string(),
               reason, target.string());
    return true;
  }

  bool writePending(std::string& why) {
    if (!exec("BEGIN IMMEDIATE", &why)) return false;
    if (clearAll_ && !exec("DELETE FROM prefs", &why)) return false;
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
        why = sqlite3_errmsg(db_);
        return false;
      }
    }
    return exec("COMMIT", &why);
  }

  void close() {
    upsert_.reset();
    remove_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  Stmt upsert_, remove_;
  bool opened_ = false;
  bool damaged_ = false;
  bool failing_ = false;
  fs::path path_;
  std::map<std::string, Value, Less> values_;
  // Writes not on disk yet, by key; nothing = deleted. Applied after a pending clear-all.
  std::map<std::string, std::optional<Value>, Less> pending_;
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

bool Prefs::save() {
  auto& s = store();
  s.ensureOpen();
  return s.commit();
}

bool Prefs::open(const std::filesystem::path& path) { return store().openAt(path); }

std::filesystem::path Prefs::path() {
  auto& s = store();
  s.ensureOpen();
  return s.path();
}

bool Prefs::hasUnsavedChanges() {
  auto& s = store();
  s.ensureOpen();
  return s.dirty();
}

}  // namespace engine
