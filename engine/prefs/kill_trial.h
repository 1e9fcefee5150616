#pragma once
// Kill trials for the preference store: a child process writes a few related keys in every
// frame and reports each completed frame through a pipe; the parent kills it with SIGKILL and
// checks that the store holds the last reported frame (or the one after it, when the kill came
// between the commit and the report) with all its keys consistent.
//
// Call with no Runtime alive in this process: the trial makes its own, before and after the
// child runs. POSIX only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/result.h"

namespace engine::prefs_kill {

/// The frame counter around one kill.
struct Trial {
  int64_t startFrame = 0;     // the counter before the child started
  int64_t reportedFrame = 0;  // the last frame the child reported as completed
  int64_t storedFrame = 0;    // the counter read back after the kill
};

/// Runs one trial on the store at `path` (made when missing; the counter carries on from the
/// previous trial), killing the child `killAfter` after it was started. The error says what was
/// wrong: the store lost or mixed a frame, or the trial could not run (pipe, fork).
Result<Trial> runTrial(const std::filesystem::path& path, std::chrono::microseconds killAfter);

}  // namespace engine::prefs_kill
