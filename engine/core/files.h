#pragma once
// The data folder and safe file names. Everything the game writes lives under the data folder
// (XDG data home + "crankset", or the --data-dir option). Every file operation that takes a
// name from code or content goes through safePath, so a name can never leave its folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

/// The data folder (made on first use). Defaults to $XDG_DATA_HOME/crankset or ~/.local/share/crankset.
const std::filesystem::path& dataDir();
void setDataDir(std::filesystem::path dir);

/// A plain file name: not empty, not "." or "..", no '/', '\\' or NUL.
bool isSafeFileName(std::string_view name);
/// `folder / name` when the name is safe and the result lies inside `folder`; otherwise nothing.
std::optional<std::filesystem::path> safePath(const std::filesystem::path& folder, std::string_view name);
/// A subfolder of the data folder (made when missing); nothing when the name is unsafe or the
/// folder cannot be made.
std::optional<std::filesystem::path> dataSubdir(std::string_view name);

/// Writes `bytes` to `path` atomically: a temporary file in the same folder, flushed to disk,
/// then renamed over the target. On failure the old file is untouched and `error` says why.
bool writeAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error = nullptr);
/// Reads a whole file; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readAll(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace engine::files
