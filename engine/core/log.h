#pragma once
// The debug log: info, warning and error lines to stderr and to the log file in the data
// folder. Text is kept as written (colour tags included); formats use fmt's "{0}" style.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace engine::log {

enum class Level { Info, Warning, Error };

void write(Level level, std::string_view text);

template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Info, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void warning(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Warning, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
  write(Level::Error, fmt::format(f, std::forward<Args>(args)...));
}
inline void info(std::string_view text) { write(Level::Info, text); }
inline void warning(std::string_view text) { write(Level::Warning, text); }
inline void error(std::string_view text) { write(Level::Error, text); }

struct Counts {
  int infos = 0, warnings = 0, errors = 0;
};
/// Lines written since start (or since resetCounts).
Counts counts();
void resetCounts();

/// Opens (appends to) the log file; lines also keep going to stderr unless muted. Past
/// `maxBytes` the file is renamed to "<path>.1" (one generation kept) and started afresh. Fails,
/// saying why, when the file cannot be written (a link, device or FIFO in its place is refused).
Result<> openFile(const std::string& path, uint64_t maxBytes = uint64_t(2) << 20);
void closeFile();
/// Stops copying lines to stderr (tests, benchmarks).
void setStderrEnabled(bool enabled);
/// The least level copied to stderr (Info by default: every line); lines below it go to the log
/// file only. The game's executable shows warnings and errors unless told --verbose.
void setStderrLevel(Level least);

/// Collects the lines written while it lives (tests).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  struct Line {
    Level level;
    std::string text;
  };
  const std::vector<Line>& lines() const { return lines_; }
  bool contains(std::string_view text) const;
  int count(Level level) const;

 private:
  friend void write(Level, std::string_view);
  std::vector<Line> lines_;
  Capture* previous_;
};

}  // namespace engine::log
