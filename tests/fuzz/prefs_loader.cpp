// The preference store's loader on any file: random bytes or a mutated valid store must give
// a store that works (read, damaged and moved aside, or kept in memory), never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/core.h"
#include "engine/prefs/prefs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Memory-backed where there is one: the store syncs its file, which a disk makes slow.
  static const fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              ("crankset-fuzz-prefs-" + std::to_string(::getpid()));
  static const bool quiet = (engine::log::setStderrEnabled(false), true);
  (void)quiet;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const fs::path file = dir / "prefs.sqlite";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    engine::Runtime rt;
    (void)engine::Prefs::open(file);
    for (const char* key : {"nowLv", "money", "bikeInfo"}) {
      (void)engine::Prefs::typeOf(key);
      (void)engine::Prefs::getInt(key);
      (void)engine::Prefs::getString(key);
    }
    engine::Prefs::setInt("nowLv", engine::Prefs::getInt("nowLv") / 2 + 1);
    (void)engine::Prefs::save();
  }
  fs::remove_all(dir, ec);
  return 0;
}
