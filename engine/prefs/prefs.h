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
// another. Opening reads every value first, without changing the file, and only then opens it
// for writing:
// - a damaged file (header, pages, keys out of order, a schema that is not exactly ours: other
//   tables, indexes, triggers or views; another program's database; a write-ahead log left
//   by another store) is logged, moved aside unaltered as "<name>.damaged-<UTC time>" with its
//   journals (never deleted) and replaced by a fresh store; a store of a newer format is kept
//   the same way as "<name>.newer-<UTC time>"; keptAside() names the file so the game can tell
//   the player;
// - a value whose storage class does not match its type (a NULL, blob or real number under an
//   integer, a type that is not a known integer) is skipped with a warning, as a missing key;
// - a file that can be read but not written (read-only folder, full disk) keeps its values in
//   use: the failure is logged once, writeFailing() turns true, and the writes stay in memory
//   and are tried again at later frame ends (about once a second) and at every save();
// - a file that cannot be read at all is left alone and the store runs in memory only.
// Creating the table is idempotent and happens in one transaction, so two processes starting
// on one fresh folder share one store.
// Integers stored beyond the 32-bit range read as the nearest 32-bit value, with a warning.
//
// The store belongs to the current Runtime (a Service made on first use); main thread only.
// Keys are any text (quotes, SQL, NUL bytes included); they are never part of a statement.
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace engine {

class StateHash;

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

  /// Commits the writes not yet on disk now. Fails, saying why, when they could not be written
  /// (a failed write is also logged, once per run of failures); they stay in memory and are
  /// tried again at the next commit.
  static Result<> save();

  /// Whether the last attempt to write failed (the store could not be opened for writing, or a
  /// commit failed); the unsaved values are kept and tried again. The game tells the player.
  static bool writeFailing();

  /// Uses the store at `path` from now on (tests, tools): commits and closes the current one,
  /// then reads `path` and opens it for writing, recovering from a damaged file as described
  /// above. Fails, saying why (also logged), when it cannot be written now (the values read
  /// stay in use, or the store runs in memory only).
  static Result<> open(const std::filesystem::path& path);
  /// Where the file found damaged (or newer) at the last open was moved, or empty when none was.
  static std::filesystem::path keptAside();
  /// The file in use (empty while the store runs in memory only).
  static std::filesystem::path path();
  /// Whether some writes are not on disk yet (waiting for the end of the frame, or kept in
  /// memory after a failed commit).
  static bool hasUnsavedChanges();

  /// Feeds every stored key with its type and value to `hash`, in key order.
  static void hashInto(StateHash& hash);
};

}  // namespace engine
