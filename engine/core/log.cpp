/*
 * Counts each line by level, then hands it to the innermost live capture, to stderr and to a
 * rotating file. One shared state, built on first use, holds the counters, the switches and the
 * file. Its mutex keeps lines from several threads whole and in one order. The mutex is not
 * recursive, so nothing that runs while it is held may log.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

#include "engine/core/files.h"

namespace engine::log {

namespace {
struct State {
  std::mutex mutex;
  files::RotatingFile file;
  bool toStderr = true;
  Level stderrLevel = Level::Info;
  Counts counts;
  Capture* capture = nullptr;
};
State& state() {
  static State s;
  return s;
}
const char* prefix(Level l) {
  switch (l) {
    case Level::Info:
      return "";
    case Level::Warning:
      return "warning: ";
    case Level::Error:
      return "error: ";
  }
  return "";
}
}  // namespace

void write(Level level, std::string_view text) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  switch (level) {
    case Level::Info:
      ++s.counts.infos;
      break;
    case Level::Warning:
      ++s.counts.warnings;
      break;
    case Level::Error:
      ++s.counts.errors;
      break;
  }
  if (s.capture) s.capture->lines_.push_back({level, std::string(text)});
  // Levels compare in declaration order: with Warning as the least, Info (0) is dropped here while
  // Warning (1) and Error (2) pass. The capture above and the file below ignore this setting.
  if (s.toStderr && level >= s.stderrLevel)
    std::fprintf(stderr, "%s%.*s\n", prefix(level), int(text.size()), text.data());
  if (s.file.isOpen()) s.file.write(fmt::format("{}{}\n", prefix(level), text));
}

Counts counts() {
  std::lock_guard lock(state().mutex);
  return state().counts;
}

void resetCounts() {
  std::lock_guard lock(state().mutex);
  state().counts = {};
}

Result<> openFile(const std::string& path, uint64_t maxBytes) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.file.open(path, true, maxBytes);
}

void closeFile() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.file.close();
}

void setStderrLevel(Level least) {
  std::lock_guard lock(state().mutex);
  state().stderrLevel = least;
}

void setStderrEnabled(bool enabled) {
  std::lock_guard lock(state().mutex);
  state().toStderr = enabled;
}

// Captures nest as a stack: while an inner one lives, the outer receives no lines. They must
// therefore end in reverse order of creation, or the destructor would restore a pointer to a dead
// capture.
Capture::Capture() {
  std::lock_guard lock(state().mutex);
  previous_ = state().capture;
  state().capture = this;
}

Capture::~Capture() {
  std::lock_guard lock(state().mutex);
  state().capture = previous_;
}

bool Capture::contains(std::string_view text) const {
  for (auto& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

int Capture::count(Level level) const {
  int n = 0;
  for (auto& l : lines_) n += l.level == level;
  return n;
}

}  // namespace engine::log
