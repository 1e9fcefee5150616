#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/prefs/kill_trial.h"
#include "engine/prefs/prefs.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = files::dataDir() / ("prefs-test-" + newGuid());
    fs::create_directories(dir);
    file = dir / "prefs.sqlite";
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

    Prefs::setInt("money", -2147483647 - 1);
    Prefs::setFloat("speed", 0.1f);
    Prefs::setString("bikeInfo", "1000000");
    Prefs::setString("empty", "");
    Prefs::setFloat("nan", std::nanf(""));
    Prefs::save();
  });
  inRun([](Runtime&) {
    struct Case {
      const char* key;
      Prefs::Type type;
      int i;
      float f;
      std::string s;
    };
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
    EXPECT_TRUE(std::isnan(Prefs::getFloat("nan")));
  });
}

TEST_F(PrefsTest, SettingAnotherTypeReplacesTheValue) {
  inRun([](Runtime&) {
    Prefs::setString("lv", "ten");
    Prefs::setInt("lv", 10);
    EXPECT_EQ(Prefs::getString("lv", "none"), "none");
    Prefs::save();
  });
  inRun([](Runtime&) {
    EXPECT_EQ(Prefs::typeOf("lv"), Prefs::Type::Int);
    EXPECT_EQ(Prefs::getInt("lv"), 10);
  });
}

TEST_F(PrefsTest, DeletesReachTheDisk) {
  inRun([](Runtime& rt) {
    Prefs::setInt("a", 1);
    Prefs::setInt("b", 2);
    Prefs::setInt("c", 3);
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
  const std::string keys[] = {
      "it's", "\"quoted\"", "x'); DROP TABLE prefs; --", "%_*", "ключ", std::string("nul\0byte", 8), " ",
  };
  inRun([&](Runtime&) {
    int n = 0;
    for (const auto& k : keys) Prefs::setInt(k, ++n);
    Prefs::setString("value'); DELETE FROM prefs; --", "'); DELETE FROM prefs; --");
    Prefs::save();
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
  sqlite3* db = nullptr;
  std::optional<int> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) out = sqlite3_column_int(s, 0);
    }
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
    write = nullptr;
    moneyOnDisk = readOnDisk(file, "money");
    lvOnDisk = readOnDisk(file, "lv");
  }
};

TEST_F(PrefsTest, TheWritesOfOneFrameCommitTogetherAtItsEnd) {
  inRun([&](Runtime& rt) {
    Prefs::setInt("money", 1);
    Prefs::setInt("lv", 1);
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
    Prefs::open(file);
    Prefs::setInt("tool", 1);
    EXPECT_TRUE(Prefs::hasUnsavedChanges());
    EXPECT_FALSE(readOnDisk(file, "tool"));
    EXPECT_TRUE(Prefs::save());
    EXPECT_FALSE(Prefs::hasUnsavedChanges());
    EXPECT_EQ(readOnDisk(file, "tool"), 1);
    Prefs::setInt("tool", 2);
  }
  EXPECT_EQ(readOnDisk(file, "tool"), 2);
}

TEST_F(PrefsTest, TheDefaultFileLivesInTheDataFolder) {
  Runtime rt;
  EXPECT_EQ(Prefs::path(), files::dataDir() / "prefs.sqlite");
}

TEST_F(PrefsTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
  // A good store to truncate.
  inRun([](Runtime&) {
    for (int i = 0; i < 500; ++i) Prefs::setString("key" + std::to_string(i), std::string(100, 'x'));
  });
  const auto goodSize = fs::file_size(file);
  std::string good(goodSize, '\0');
  std::ifstream(file, std::ios::binary).read(good.data(), long(goodSize));

  auto garbage = [] {
    std::string bytes(4096, '\0');
    std::mt19937 gen(7);
    for (char& c : bytes) c = char(gen());
    return bytes;
  };
  auto foreignDatabase = [&] {
    fs::path other = dir / "other.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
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
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(c.bytes.data(), long(c.bytes.size()));

    log::Capture capture;
    {
      Runtime rt;
      EXPECT_TRUE(Prefs::open(file));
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
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  log::Capture capture;
  {
    Runtime rt;
    Prefs::open(file);
    rlimit tight = old;
    tight.rlim_cur = fs::file_size(file) + 8192;
    setrlimit(RLIMIT_FSIZE, &tight);
    const std::string big(4096, 'b');
    for (int i = 0; i < 40; ++i) {
      Prefs::setString("big" + std::to_string(i), big);
      rt.frame(1.0 / 60);
    }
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
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> delayUs(2'000, 60'000);
  int64_t last = 0;
  for (int i = 0; i < 6; ++i) {
    auto r = prefs_kill::runTrial(file, std::chrono::microseconds(delayUs(gen)));
    EXPECT_TRUE(r.ok) << "trial " << i << ": " << r.detail;
    last = r.storedFrame;
  }
  EXPECT_GT(last, 0) << "the child never completed a frame";
  EXPECT_TRUE(damagedFiles().empty());
}

}  // namespace
}  // namespace engine
