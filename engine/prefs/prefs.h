#pragma once
// The key-value preference store: int, float and string values by key, kept between runs.
//
// Reads and writes work on memory, so a write is visible to the next read at once. The writes
// of one frame are committed to disk together at the end of that frame, in one transaction: a
// multi-key save made in one frame is all-or-nothing, and a process killed at any moment
// restarts with every value written before its last completed frame. Writes made while no
// frame runs (tools, tests, shutdown code) are committed by save() or when the runtime ends.
//
// The file is "prefs.sqlite" in the data folder (engine::files::dataDir()) unless open() names
// another. A damaged file is logged, moved aside as "<name>.damaged-<UTC time>" (never
// deleted) and replaced by a fresh store. When the disk cannot be written (full, read-only),
// the failure is logged and the values stay in memory; the next commit tries again.
//
// The store belongs to the current Runtime (a Service made on first use); main thread only.
// Keys are any text (quotes, SQL, NUL bytes included); they are never part of a statement.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
 public:
  enum class Type { None, Int, Float, String };

  static bool hasKey(std::string_view key);
  /// The type the key holds, or None when it is missing.
  static Type typeOf(std::string_view key);

  /// The stored value, or `fallback` when the key is missing or holds another type.
  static int getInt(std::string_view key, int fallback = 0);
  static float getFloat(std::string_view key, float fallback = 0.0f);
  static std::string getString(std::string_view key, std::string_view fallback = "");

  /// Stores a value under `key`, replacing whatever it held (of any type).
  static void setInt(std::string_view key, int value);
  static void setFloat(std::string_view key, float value);
  static void setString(std::string_view key, std::string_view value);

  static void deleteKey(std::string_view key);
  static void deleteAll();

  /// Commits the writes not yet on disk now. Returns false (and logs why) when they could not
  /// be written; they stay in memory and are tried again at the next commit.
  static bool save();

  /// Uses the store at `path` from now on (tests, tools): commits and closes the current one,
  /// then opens or creates `path`, recovering from a damaged file as described above. Returns
  /// false when the file cannot be used at all (the store then runs in memory only).
  static bool open(const std::filesystem::path& path);
  /// The file in use (empty while the store runs in memory only).
  static std::filesystem::path path();
  /// Whether some writes are not on disk yet (waiting for the end of the frame, or kept in
  /// memory after a failed commit).
  static bool hasUnsavedChanges();
};

}  // namespace engine
