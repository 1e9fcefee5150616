#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace engine::log {

namespace {
struct State {
  std::mutex mutex;
  FILE* file = nullptr;
  bool toStderr = true;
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
  if (s.toStderr) std::fprintf(stderr, "%s%.*s\n", prefix(level), int(text.size()), text.data());
  if (s.file) {
    std::fprintf(s.file, "%s%.*s\n", prefix(level), int(text.size()), text.data());
    std::fflush(s.file);
  }
}

Counts counts() {
  std::lock_guard lock(state().mutex);
  return state().counts;
}

void resetCounts() {
  std::lock_guard lock(state().mutex);
  state().counts = {};
}

bool openFile(const std::string& path) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = std::fopen(path.c_str(), "a");
  return s.file != nullptr;
}

void closeFile() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

void setStderrEnabled(bool enabled) {
  std::lock_guard lock(state().mutex);
  state().toStderr = enabled;
}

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
