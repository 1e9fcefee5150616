/*
 * Checks the key-value store against real SQLite files, mostly by writing in one Runtime and
 * reading back in a later one, as a restarted program would. Values change in memory at once and
 * reach the disk together at the end of a frame, at save() or when the Runtime ends. The rest puts
 * the store in trouble: damaged or foreign files, full and read-only disks, a killed process and
 * two processes at once. There the tests look at what can still be read, what is moved aside and
 * how often the log speaks.
 */
#include "engine/prefs/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/state_hash.h"
#include "engine/prefs/kill_trial.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A new folder for each test, so that files moved aside or left by one cannot be counted by
    // another.
    dir = files::dataDir() / ("prefs-test-" + newGuid());
    fs::create_directories(dir);
    file = dir / "prefs.sqlite";
    // Many tests provoke errors on purpose; they inspect the log through a Capture instead of
    // printing it.
    log::setStderrEnabled(false);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    log::setStderrEnabled(true);
  }
  // A fresh runtime on the same file, as a restarted process would see it.
  template <class F>
  void inRun(F&& f) {
    // The Runtime ends when this returns, which also commits writes that were not yet saved.
    // ASSERT_TRUE leaves the function early, so f does not run on a store that failed to open.
    Runtime rt;
    ASSERT_TRUE(Prefs::open(file));
    f(rt);
  }
  std::vector<fs::path> damagedFiles() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with("prefs.sqlite.damaged-")) out.push_back(e.path());
    return out;
  }
  fs::path dir, file;
};

TEST_F(PrefsTest, ValuesKeepTheirTypeAndMissingOrMismatchedKeysReadAsDefaults) {
  inRun([](Runtime&) {
    EXPECT_FALSE(Prefs::hasKey("money"));
    EXPECT_EQ(Prefs::getInt("money"), 0);
    EXPECT_EQ(Prefs::getFloat("money"), 0.0f);
    EXPECT_EQ(Prefs::getString("money"), "");
    EXPECT_EQ(Prefs::getInt("money", 200), 200);

    // INT_MIN has to be spelt this way, as 2147483648 does not fit an int and negating it would
    // not be an int literal.
    Prefs::setInt("money", -2147483647 - 1);
    Prefs::setFloat("speed", 0.1f);
    // A string of digits, to catch a store that turns it into a number on the way to the disk or
    // back.
    Prefs::setString("bikeInfo", "1000000");
    Prefs::setString("empty", "");
    Prefs::setFloat("nan", std::nanf(""));
    (void)Prefs::save();
  });
  inRun([](Runtime&) {
    struct Case {
      const char* key;
      Prefs::Type type;
      int i;
      float f;
      std::string s;
    };
    // A column that does not match the key's type holds the fallback passed below: -1, -1.0f or
    // "fallback".
    const Case cases[] = {
        {"money", Prefs::Type::Int, -2147483647 - 1, -1.0f, "fallback"},
        {"speed", Prefs::Type::Float, -1, 0.1f, "fallback"},
        {"bikeInfo", Prefs::Type::String, -1, -1.0f, "1000000"},
        {"empty", Prefs::Type::String, -1, -1.0f, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_TRUE(Prefs::hasKey(c.key));
      EXPECT_EQ(Prefs::typeOf(c.key), c.type);
      // A key of another type gives the fallback, never a converted value.
      EXPECT_EQ(Prefs::getInt(c.key, -1), c.i);
      EXPECT_EQ(Prefs::getFloat(c.key, -1.0f), c.f);
      EXPECT_EQ(Prefs::getString(c.key, "fallback"), c.s);
    }
    // NaN is unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(Prefs::getFloat("nan")));
  });
}

TEST_F(PrefsTest, SettingAnotherTypeReplacesTheValue) {
  inRun([](Runtime&) {
    Prefs::setString("lv", "ten");
    Prefs::setInt("lv", 10);
    EXPECT_EQ(Prefs::getString("lv", "none"), "none");
    (void)Prefs::save();
  });
  inRun([](Runtime&) {
    EXPECT_EQ(Prefs::typeOf("lv"), Prefs::Type::Int);
    EXPECT_EQ(Prefs::getInt("lv"), 10);
  });
}

// The hash sees every key with its type and value, whatever order they were written in.
TEST_F(PrefsTest, StateHashCoversKeysTypesAndValuesInKeyOrder) {
  // Clears the store before each write, so the hash depends on that one set of keys and not on the
  // sets hashed earlier.
  auto hashOf = [](auto&& write) {
    StateHash h;
    Prefs::deleteAll();
    write();
    Prefs::hashInto(h);
    return h.value();
  };
  inRun([&](Runtime&) {
    uint64_t base = hashOf([] {
      Prefs::setInt("a", 1);
      Prefs::setString("b", "x");
    });
    EXPECT_EQ(hashOf([] {
                Prefs::setString("b", "x");
                Prefs::setInt("a", 1);
              }),
              base);
    EXPECT_NE(hashOf([] {
                Prefs::setInt("a", 2);
                Prefs::setString("b", "x");
              }),
              base);
    EXPECT_NE(hashOf([] {
                // The same number under another type must change the hash.
                Prefs::setFloat("a", 1);
                Prefs::setString("b", "x");
              }),
              base);
    EXPECT_NE(hashOf([] {
                Prefs::setInt("a", 1);
                Prefs::setString("b", "x");
                // A key that holds 0 is not the same state as a missing key.
                Prefs::setInt("c", 0);
              }),
              base);
  });
}

TEST_F(PrefsTest, DeletesReachTheDisk) {
  inRun([](Runtime& rt) {
    Prefs::setInt("a", 1);
    Prefs::setInt("b", 2);
    Prefs::setInt("c", 3);
    // Puts the three keys on disk first. The delete then has to remove a stored row, not just
    // cancel a write still waiting in memory.
    rt.frame(1.0 / 60);
    Prefs::deleteKey("b");
    Prefs::deleteKey("never there");
    EXPECT_FALSE(Prefs::hasKey("b"));
    rt.frame(1.0 / 60);
  });
  inRun([](Runtime& rt) {
    EXPECT_TRUE(Prefs::hasKey("a"));
    EXPECT_FALSE(Prefs::hasKey("b"));
    // Clear, then write again in the same frame: only the later write survives.
    Prefs::deleteAll();
    EXPECT_FALSE(Prefs::hasKey("a"));
    Prefs::setInt("after", 7);
    rt.frame(1.0 / 60);
  });
  inRun([](Runtime&) {
    EXPECT_FALSE(Prefs::hasKey("a"));
    EXPECT_FALSE(Prefs::hasKey("c"));
    EXPECT_EQ(Prefs::getInt("after"), 7);
  });
}

TEST_F(PrefsTest, KeysAreDataNeverStatements) {
  // Quotes, SQL text, LIKE wildcards, non-ASCII letters and a lone space. The NUL key passes its
  // length of 8, since a plain literal would end at the NUL.
  const std::string keys[] = {
      "it's", "\"quoted\"", "x'); DROP TABLE prefs; --", "%_*", "ключ", std::string("nul\0byte", 8), " ",
  };
  inRun([&](Runtime&) {
    int n = 0;
    // Gives each key its own number, so two keys that end up as one show as a wrong value.
    for (const auto& k : keys) Prefs::setInt(k, ++n);
    Prefs::setString("value'); DELETE FROM prefs; --", "'); DELETE FROM prefs; --");
    (void)Prefs::save();
  });
  inRun([&](Runtime&) {
    int n = 0;
    for (const auto& k : keys) EXPECT_EQ(Prefs::getInt(k), ++n) << k;
    EXPECT_FALSE(Prefs::hasKey("nul"));  // the NUL is part of the key, not its end
    EXPECT_EQ(Prefs::getString("value'); DELETE FROM prefs; --"), "'); DELETE FROM prefs; --");
  });
}

// Reads what is on disk now, bypassing the store (as a process started at this moment would).
std::optional<int> readOnDisk(const fs::path& file, const std::string& key) {
  // A second, read-only connection sees committed data only. The result is empty when the file,
  // the table or the key is missing, so "not written yet" needs no special case.
  sqlite3* db = nullptr;
  std::optional<int> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) out = sqlite3_column_int(s, 0);
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare. The
    // connection is closed even after a failed open, because SQLite may still have allocated it.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// Writes in its update, then looks at what the disk holds while the frame is still running.
struct WriteInUpdate : Component {
  std::function<void()> write;
  fs::path file;
  std::optional<int> moneyOnDisk, lvOnDisk;

 protected:
  void onUpdate() override {
    if (!write) return;
    write();
    // Makes this a one-time action: later frames return at the top and leave the captured disk
    // values alone.
    write = nullptr;
    moneyOnDisk = readOnDisk(file, "money");
    lvOnDisk = readOnDisk(file, "lv");
  }
};

TEST_F(PrefsTest, TheWritesOfOneFrameCommitTogetherAtItsEnd) {
  inRun([&](Runtime& rt) {
    Prefs::setInt("money", 1);
    Prefs::setInt("lv", 1);
    // Commits known old values for both keys, so the next frame has something to be compared with.
    rt.frame(1.0 / 60);
    auto* c = GameObject::create("saver")->add<WriteInUpdate>();
    c->file = file;
    c->write = [] {
      Prefs::setInt("money", 200);
      Prefs::setInt("lv", 2);
      EXPECT_EQ(Prefs::getInt("money"), 200);  // visible at once
    };
    rt.frame(1.0 / 60);
    // Mid-frame the disk still held the previous frame's values for both keys; after the
    // frame it holds the new ones for both.
    EXPECT_EQ(c->moneyOnDisk, 1);
    EXPECT_EQ(c->lvOnDisk, 1);
    EXPECT_EQ(readOnDisk(file, "money"), 200);
    EXPECT_EQ(readOnDisk(file, "lv"), 2);
  });
}

TEST_F(PrefsTest, WritesOutsideAFrameAreDurableAtSaveOrShutdown) {
  {
    Runtime rt;
    (void)Prefs::open(file);
    Prefs::setInt("tool", 1);
    EXPECT_TRUE(Prefs::hasUnsavedChanges());
    EXPECT_FALSE(readOnDisk(file, "tool"));
    EXPECT_TRUE(Prefs::save());
    EXPECT_FALSE(Prefs::hasUnsavedChanges());
    EXPECT_EQ(readOnDisk(file, "tool"), 1);
    // Left unsaved on purpose: the end of the Runtime's scope must write it.
    Prefs::setInt("tool", 2);
  }
  EXPECT_EQ(readOnDisk(file, "tool"), 2);
}

TEST_F(PrefsTest, TheDefaultFileLivesInTheDataFolder) {
  Runtime rt;
  // No open() call is made here; the path comes from the Runtime's own start.
  EXPECT_EQ(Prefs::path(), files::dataDir() / "prefs.sqlite");
}

TEST_F(PrefsTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
  // A good store to truncate.
  inRun([](Runtime&) {
    // About 50 KB of values, so cutting the file to a third loses many pages and not just unused
    // space at its end.
    for (int i = 0; i < 500; ++i) Prefs::setString("key" + std::to_string(i), std::string(100, 'x'));
  });
  const auto goodSize = fs::file_size(file);
  std::string good(goodSize, '\0');
  std::ifstream(file, std::ios::binary).read(good.data(), long(goodSize));

  auto garbage = [] {
    std::string bytes(4096, '\0');
    // The fixed seed gives the same bytes in every run.
    std::mt19937 gen(7);
    for (char& c : bytes) c = char(gen());
    return bytes;
  };
  auto foreignDatabase = [&] {
    fs::path other = dir / "other.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    // A valid database with a table of the expected name but other columns, so neither the file
    // check nor the table name alone can tell it apart.
    sqlite3_exec(db, "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES(1, 2);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ifstream in(other, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    fs::remove(other);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"garbage bytes", garbage()},
      {"text", "this is not a database\n"},
      {"truncated store", good.substr(0, good.size() / 3)},
      {"another program's database", foreignDatabase()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& p : damagedFiles()) fs::remove(p);
    // SQLite pairs these side files with the store by name, so leftovers of the previous case
    // would be taken as part of the new bytes.
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(c.bytes.data(), long(c.bytes.size()));

    log::Capture capture;
    {
      Runtime rt;
      EXPECT_TRUE(Prefs::open(file));
      // One error for the whole event, and open() still succeeds because a fresh store takes the
      // damaged one's place.
      EXPECT_EQ(capture.count(log::Level::Error), 1);
      EXPECT_FALSE(Prefs::hasKey("key1"));
      Prefs::setInt("fresh", 1);
    }
    auto kept = damagedFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(fs::file_size(kept[0]), c.bytes.size());  // moved, byte for byte
    EXPECT_TRUE(capture.contains(kept[0].filename().string()));
    inRun([](Runtime&) { EXPECT_EQ(Prefs::getInt("fresh"), 1); });
  }
}

TEST_F(PrefsTest, AFolderThatCannotBeMadeKeepsValuesInMemory) {
  std::ofstream(dir / "a file") << "x";
  log::Capture capture;
  Runtime rt;
  // A regular file stands where a folder is needed, which fails even for root, whom file
  // permissions would not stop. The store stays usable in memory, but save() keeps reporting
  // failure.
  EXPECT_FALSE(Prefs::open(dir / "a file" / "prefs.sqlite"));
  EXPECT_EQ(capture.count(log::Level::Error), 1);
  Prefs::setInt("money", 5);
  rt.frame(1.0 / 60);
  EXPECT_EQ(Prefs::getInt("money"), 5);
  EXPECT_FALSE(Prefs::save());
}

TEST_F(PrefsTest, AFullDiskLogsOnceKeepsValuesAndRecovers) {
  inRun([](Runtime&) { Prefs::setInt("seed", 1); });
  // A file size limit makes writes fail as they do on a full disk.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes the
  // write fail with an error instead, so this must come before the limit is lowered.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  log::Capture capture;
  {
    Runtime rt;
    (void)Prefs::open(file);
    rlimit tight = old;
    // Leaves 8 KB above the present file size, while the loop writes 40 values of 4 KB. Only the
    // soft limit is lowered, so it can be raised again afterwards.
    tight.rlim_cur = fs::file_size(file) + 8192;
    setrlimit(RLIMIT_FSIZE, &tight);
    const std::string big(4096, 'b');
    for (int i = 0; i < 40; ++i) {
      Prefs::setString("big" + std::to_string(i), big);
      rt.frame(1.0 / 60);
    }
    // Forty frames try to write, yet the failure is logged once and not once a frame.
    EXPECT_EQ(capture.count(log::Level::Error), 1);
    EXPECT_TRUE(Prefs::hasUnsavedChanges());
    EXPECT_EQ(Prefs::getString("big39"), big);
    setrlimit(RLIMIT_FSIZE, &old);
    rt.frame(1.0 / 60);  // room again: everything kept in memory is written
    EXPECT_FALSE(Prefs::hasUnsavedChanges());
  }
  std::signal(SIGXFSZ, oldHandler);
  inRun([](Runtime&) {
    EXPECT_EQ(Prefs::getInt("seed"), 1);
    EXPECT_EQ(Prefs::getString("big39").size(), 4096u);
  });
}

TEST_F(PrefsTest, AKilledProcessRestartsWithItsLastCompletedFrame) {
  // A fixed seed gives the same sequence of delays, from 2 to 60 ms, so the kills are spread over
  // different moments; where exactly they land still depends on timing.
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> delayUs(2'000, 60'000);
  int64_t last = 0;
  for (int i = 0; i < 6; ++i) {
    // The trials share one file, so each starts from what the previous kill left behind.
    auto r = prefs_kill::runTrial(file, std::chrono::microseconds(delayUs(gen)));
    EXPECT_TRUE(r) << "trial " << i << ": " << r.error();
    if (r) last = r->storedFrame;
  }
  // Without this, children killed before their first frame would let the test pass with nothing
  // proved.
  EXPECT_GT(last, 0) << "the child never completed a frame";
  EXPECT_TRUE(damagedFiles().empty());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A file that cannot be opened reads as an empty string, so callers that need content check for
// it.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), long(bytes.size()));
}
// Edits a store behind the engine's back, so no Runtime should have it open. Closing the last
// connection folds a write-ahead log into the file, leaving a single file with the edit in it. A
// failed ASSERT leaves this helper, not the test that called it.
void sql(const fs::path& file, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

// Hostile files in place of the store: what the store makes of each.
TEST_F(PrefsTest, HostileStoreFiles) {
  inRun([](Runtime&) {
    Prefs::setInt("lv", 7);
    Prefs::setString("text", "kept");
  });
  const std::string good = readBytes(file);
  // SQLite's file header is 100 bytes long; the byte edits below, the furthest at offset 47, rely
  // on it being there.
  ASSERT_GE(good.size(), 100u);
  auto withByte = [&](size_t at, char value) {
    std::string b = good;
    b[at] = value;
    return b;
  };
  // A store whose keys a flipped bit puts out of order: "lv_speed" read as "lv_wpeed".
  std::string flipped;
  {
    Runtime rt;
    ASSERT_TRUE(Prefs::open(dir / "levels.sqlite"));
    for (const char* key : {"lv_money", "lv_speed", "lv_stamina"}) Prefs::setInt(key, 4);
  }
  flipped = readBytes(dir / "levels.sqlite");
  const size_t at = flipped.find("lv_speed");
  ASSERT_NE(at, std::string::npos);
  // Offset 3 is the 's', 0x73; flipping bit 0x04 makes it 0x77, 'w'. "lv_wpeed" now stands before
  // "lv_stamina", though it sorts after it, so a search by key could miss rows that are there.
  flipped[at + 3] ^= 0x04;
  // Another store's write-ahead log, taken while that store was open (its commits not yet
  // checkpointed into its file).
  std::string otherLog;
  {
    Runtime rt;
    ASSERT_TRUE(Prefs::open(dir / "other.sqlite"));
    Prefs::setInt("lv", 3);
    Prefs::setString("text", "another player's");
    ASSERT_TRUE(Prefs::save());
    // Must be read while the store is open, as a clean close empties the log into its file and
    // removes it.
    otherLog = readBytes(dir / "other.sqlite-wal");
  }
  ASSERT_FALSE(otherLog.empty());
  // The store's own table layout written by hand. The row lv = 7 is put back because a case with
  // Outcome::Read must find that value.
  const char* kOurTable =
      "DROP TABLE prefs; CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT "
      "ROWID; INSERT INTO prefs VALUES('lv', 0, 7);";

  // Read means the file is used where it stands; the other two mean that it is renamed with a tag
  // for the reason and a fresh store takes its place.
  enum class Outcome { Read, MovedAsDamaged, KeptAsNewer };
  struct Case {
    const char* name;
    std::function<void()> make;
    Outcome outcome;
    bool withLog = false;  // its write-ahead log is kept aside with it
  };
  const Case cases[] = {
      {"a good store", [&] { writeBytes(file, good); }, Outcome::Read},
      {"damaged magic", [&] { writeBytes(file, withByte(3, 'X')); }, Outcome::MovedAsDamaged},
      {"damaged write-version byte", [&] { writeBytes(file, withByte(18, 9)); }, Outcome::MovedAsDamaged},
      {"damaged read-version byte", [&] { writeBytes(file, withByte(19, 9)); }, Outcome::MovedAsDamaged},
      {"damaged schema format (unsupported file format)", [&] { writeBytes(file, withByte(47, 9)); },
       Outcome::MovedAsDamaged},
      {"damaged page size", [&] { writeBytes(file, withByte(16, 3)); }, Outcome::MovedAsDamaged},
      {"only a header", [&] { writeBytes(file, good.substr(0, 60)); }, Outcome::MovedAsDamaged},
      {"table of the wrong shape",
       [&] {
         writeBytes(file, good);
         // Lacks the type column, so a stored value could not be told apart by type.
         sql(file, "DROP TABLE prefs; CREATE TABLE prefs(key TEXT, value); INSERT INTO prefs VALUES('lv', 7);");
       },
       Outcome::MovedAsDamaged},
      {"key without its primary key",
       [&] {
         writeBytes(file, good);
         sql(file, "DROP TABLE prefs; CREATE TABLE prefs(key TEXT, type INTEGER, value);");
       },
       Outcome::MovedAsDamaged},
      {"newer format",
       [&] {
         writeBytes(file, good);
         // A version number above the store's own marks a file from a later format. It is kept
         // aside like a damaged file but named and tagged as newer.
         sql(file, "PRAGMA user_version=2;");
       },
       Outcome::KeptAsNewer},
      {"keys out of order", [&] { writeBytes(file, flipped); }, Outcome::MovedAsDamaged},
      {"a trigger that drops every save",
       [&] {
         writeBytes(file, good);
         // RAISE(IGNORE) skips the insert without an error, so saves would look successful while
         // nothing is stored.
         sql(file, "CREATE TRIGGER t BEFORE INSERT ON prefs BEGIN SELECT RAISE(IGNORE); END;");
       },
       Outcome::MovedAsDamaged},
      {"a trigger that refuses every save",
       [&] {
         writeBytes(file, good);
         // Here the update fails with an error, so a value already stored could not be changed.
         sql(file, "CREATE TRIGGER t BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END;");
       },
       Outcome::MovedAsDamaged},
      {"an index",
       [&] {
         writeBytes(file, good);
         sql(file, "CREATE INDEX i ON prefs(value);");
       },
       Outcome::MovedAsDamaged},
      {"a view",
       [&] {
         writeBytes(file, good);
         sql(file, "CREATE VIEW v AS SELECT key FROM prefs;");
       },
       Outcome::MovedAsDamaged},
      {"another table",
       [&] {
         writeBytes(file, good);
         sql(file, "CREATE TABLE more(x);");
       },
       Outcome::MovedAsDamaged},
      {"a CHECK constraint",
       [&] {
         writeBytes(file, good);
         // The columns look right, but the constraint would refuse ordinary values such as the 7
         // used here.
         sql(file,
             "DROP TABLE prefs; CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value "
             "CHECK(value < 5)) WITHOUT ROWID;");
       },
       Outcome::MovedAsDamaged},
      {"our table made again (no identity)",
       [&] {
         writeBytes(file, good);
         sql(file, kOurTable);
       },
       Outcome::Read},
      {"another store's write-ahead log",
       [&] {
         writeBytes(file, good);
         // The log is valid in itself and SQLite ties it to the store by file name, so opening the
         // pair as it stands would mix the other store's pages into this one.
         writeBytes(file.string() + "-wal", otherLog);
       },
       Outcome::MovedAsDamaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from an empty folder. The bytes the cases need were read into memory above, so
    // removing their source files does no harm.
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    c.make();
    // Taken after make(), so the file set aside is compared with the damaged bytes and not with
    // the good ones.
    const std::string before = readBytes(file);
    log::Capture capture;
    {
      Runtime rt;
      EXPECT_TRUE(Prefs::open(file));
      EXPECT_EQ(Prefs::getInt("lv"), c.outcome == Outcome::Read ? 7 : 0);
      EXPECT_EQ(Prefs::keptAside().empty(), c.outcome == Outcome::Read);
      EXPECT_EQ(capture.count(log::Level::Error), c.outcome == Outcome::Read ? 0 : 1);
      Prefs::setInt("fresh", 1);
      rt.frame(1.0 / 60);
      // Shows that the store in place now accepts writes, which the files with triggers or
      // constraints might not.
      EXPECT_FALSE(Prefs::hasUnsavedChanges());
    }
    std::vector<fs::path> aside;
    // The Runtime has ended, so the store's own side files are gone and whatever else is in the
    // folder was set aside.
    for (auto& e : fs::directory_iterator(dir))
      if (e.path() != file) aside.push_back(e.path());
    // Directory order is not defined. Sorted, the store comes before its log, whose name is the
    // same with "-wal" added.
    std::sort(aside.begin(), aside.end());
    if (c.outcome == Outcome::Read) {
      EXPECT_TRUE(aside.empty());
    } else {
      ASSERT_EQ(aside.size(), c.withLog ? 2u : 1u);
      const std::string tag = c.outcome == Outcome::KeptAsNewer ? "prefs.sqlite.newer-" : "prefs.sqlite.damaged-";
      EXPECT_TRUE(aside[0].filename().string().starts_with(tag)) << aside[0];
      EXPECT_EQ(readBytes(aside[0]), before);  // unaltered
      EXPECT_TRUE(capture.contains(aside[0].filename().string()));
      if (c.withLog) {
        EXPECT_EQ(readBytes(aside[1]), otherLog);
        EXPECT_TRUE(capture.contains("write-ahead log (-wal) was left by another store"));
      }
    }
    inRun([](Runtime&) { EXPECT_EQ(Prefs::getInt("fresh"), 1); });
  }
}

TEST_F(PrefsTest, IntegersBeyondTheRangeReadClampedWithAWarning) {
  inRun([](Runtime&) { Prefs::setInt("money", 1); });
  // setInt cannot produce such numbers, so they go in through SQL: one beyond each end of the int
  // range, for one warning each.
  sql(file,
      "UPDATE prefs SET value = 9000000000 WHERE key = 'money';"
      "INSERT INTO prefs VALUES('low', 0, -9000000000);");
  log::Capture capture;
  inRun([](Runtime&) {
    EXPECT_EQ(Prefs::getInt("money"), std::numeric_limits<int>::max());
    EXPECT_EQ(Prefs::getInt("low"), std::numeric_limits<int>::min());
  });
  EXPECT_EQ(capture.count(log::Level::Warning), 2);
  EXPECT_TRUE(capture.contains("'money'"));
}

// Each value is read by its storage class: what does not match its type is skipped with a
// warning (a NULL level no longer plays level 0), and the other keys read as stored.
TEST_F(PrefsTest, ValuesOfTheWrongStorageClassAreSkippedWithAWarning) {
  inRun([](Runtime&) { Prefs::setInt("money", 5); });
  // The columns are key, type and value, with type 0 for integers, 1 for floats and 2 for strings.
  // In the last three rows the type itself is bad: 1099511627776 is 2^40, whose low 32 bits are 0,
  // so cutting it to an int would pass it off as type 0, and 0.5 would truncate to 0 as well.
  sql(file,
      "INSERT INTO prefs VALUES('nowLv', 0, NULL), ('blob', 0, x'01'), ('decimal', 0, 2.5), ('textInt', 0, '7'),"
      "('floatText', 1, 'x'), ('stringInt', 2, 5), ('typeText', 'zero', 1), ('typeHuge', 1099511627776, 1),"
      "('typeReal', 0.5, 1);");
  log::Capture capture;
  inRun([](Runtime&) {
    for (const char* key :
         {"nowLv", "blob", "decimal", "textInt", "floatText", "stringInt", "typeText", "typeHuge", "typeReal"})
      EXPECT_FALSE(Prefs::hasKey(key)) << key;
    EXPECT_EQ(Prefs::getInt("money"), 5);
  });
  // One warning for each of the nine bad rows, and none for money.
  EXPECT_EQ(capture.count(log::Level::Warning), 9);
  EXPECT_TRUE(capture.contains("'nowLv': its value is NULL, not an integer"));
}

// Makes `folder` unwritable and writable again: a read-only tmpfs remount as root (whom file
// modes do not stop), the folder's mode otherwise.
class WriteBlocker {
 public:
  explicit WriteBlocker(fs::path folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    // The mount can be refused even to root, for instance in a container; usable() is then false
    // and the test skips.
    if (::geteuid() == 0) mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  // Undoes the block before the fixture's TearDown deletes the folder, also when an ASSERT ends
  // the test early. A detached unmount works even while files are still open.
  ~WriteBlocker() {
    if (mounted_)
      ::umount2(folder_.c_str(), MNT_DETACH);
    else
      fs::permissions(folder_, fs::perms::owner_all);
  }
  bool usable() const { return ::geteuid() != 0 || mounted_; }
  bool block(bool on) {
    if (mounted_) return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), "size=1m") == 0;
    std::error_code ec;
    // Read and execute without write: existing files can be opened, but none can be created in the
    // folder, SQLite's side files included.
    fs::permissions(folder_, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, ec);
    return !ec;
  }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST_F(PrefsTest, AReadOnlyFolderPlaysOnTheLoadedValuesAndRetriesLater) {
  WriteBlocker blocker(dir / "ro");
  if (!blocker.usable()) GTEST_SKIP() << "cannot make a read-only folder here";
  const fs::path store = blocker.folder() / "prefs.sqlite";
  {
    Runtime rt;
    ASSERT_TRUE(Prefs::open(store));
    Prefs::setInt("lv", 7);
  }
  ASSERT_TRUE(blocker.block(true));
  log::Capture capture;
  {
    Runtime rt;
    // False says that saving does not work; the values were loaded all the same.
    EXPECT_FALSE(Prefs::open(store));
    EXPECT_EQ(Prefs::getInt("lv"), 7);  // the save is read, not replaced by a fresh one
    EXPECT_TRUE(Prefs::writeFailing());
    Prefs::setInt("lv", 8);
    for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
    EXPECT_TRUE(Prefs::hasUnsavedChanges());
    EXPECT_EQ(capture.count(log::Level::Error), 1);
    ASSERT_TRUE(blocker.block(false));
    // The 70 frames are about 1.2 seconds of game time, an upper bound for the wait. The loop
    // stops as soon as the write succeeds.
    for (int i = 0; i < 70 && Prefs::hasUnsavedChanges(); ++i) rt.frame(1.0 / 60);  // retried at a later frame end
    EXPECT_FALSE(Prefs::hasUnsavedChanges());
    EXPECT_FALSE(Prefs::writeFailing());
  }
  EXPECT_EQ(readOnDisk(store, "lv"), 8);
  EXPECT_TRUE(capture.contains("works again"));
}

TEST_F(PrefsTest, AFullTmpfsKeepsTheSaveAndWritesOnceThereIsRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path folder = dir / "small";
  fs::create_directories(folder);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "mount not allowed";
  struct Unmount {
    fs::path p;
    // Runs when the test function is left by any path, before TearDown removes the folder the file
    // system is mounted on.
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{folder};
  const fs::path store = folder / "prefs.sqlite";
  {
    Runtime rt;
    ASSERT_TRUE(Prefs::open(store));
    Prefs::setInt("lv", 7);
  }
  // Fill the disk to the last byte.
  {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // The stream turns false at the first write that does not fit, which ends the loop.
    while (filler.write(block.data(), long(block.size()))) {
    }
  }
  log::Capture capture;
  {
    Runtime rt;
    (void)Prefs::open(store);
    EXPECT_EQ(Prefs::getInt("lv"), 7);
    // No room for 64 KB now, but plenty within the 256 KB once the filler is gone.
    Prefs::setString("big", std::string(64 * 1024, 'b'));
    for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
    EXPECT_TRUE(Prefs::hasUnsavedChanges());
    EXPECT_TRUE(Prefs::writeFailing());
    fs::remove(folder / "filler");
    // An explicit save tries again at once, with no later frame needed.
    EXPECT_TRUE(Prefs::save());
  }
  EXPECT_EQ(capture.count(log::Level::Error), 1);
  inRun([&](Runtime&) {
    // inRun has opened the fixture's own file, so switch to the one on the tmpfs. This must happen
    // before the unmount, which discards its contents.
    ASSERT_TRUE(Prefs::open(store));
    EXPECT_EQ(Prefs::getInt("lv"), 7);
    EXPECT_EQ(Prefs::getString("big").size(), 64u * 1024);
  });
}

TEST_F(PrefsTest, TwoProcessesStartingOnOneFreshFolderBothSave) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    // Forked before this test creates a Runtime, because an SQLite connection must not be carried
    // across a fork.
    children[i] = ::fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      char c;
      ::close(go[1]);
      // Blocks until the parent writes, which holds both children at the same starting point. Code
      // 3 marks a child that never got its byte.
      if (::read(go[0], &c, 1) != 1) ::_exit(3);
      bool ok;
      {
        // The inner scope ends the Runtime before _exit, which runs no destructors.
        Runtime rt;
        ok = Prefs::open(file).ok();
        Prefs::setInt("child" + std::to_string(i), 1);
        // save() stands first so that it runs even when open() failed.
        ok = Prefs::save() && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  ::close(go[0]);
  // Two bytes, one for each child to read.
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start at once
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  // Both rows must be there: neither child may have replaced the file the other had just created,
  // nor taken it for a damaged one.
  EXPECT_EQ(readOnDisk(file, "child0"), 1);
  EXPECT_EQ(readOnDisk(file, "child1"), 1);
  EXPECT_TRUE(damagedFiles().empty());
}

}  // namespace
}  // namespace engine
