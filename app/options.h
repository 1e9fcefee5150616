#pragma once
// Command-line options of the crankset executable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/screen.h"

/// The range of --fixed-dt in seconds: below it a limited run would take for ever.
inline constexpr double kMinFixedDt = 1e-4, kMaxFixedDt = 1;

struct Options {
  bool help = false;
  bool version = false;  // print the version and exit
  bool headless = false;
  bool verbose = false;  // every log line on stderr, not only warnings and errors
  bool autoplay = false;
  bool bindRider = false;  // run the rider binding tool on the built-in rider and print its lines
  uint64_t seed = 1;
  bool seedGiven = false;
  double fixedDt = 1.0 / 60;
  int64_t frames = -1;  // -1: no frame limit
  double seconds = -1;  // -1: no time limit (simulated seconds headless, real in a window)
  std::string dataDir;  // empty: the default data folder
  std::string report;   // "" or "json"
  std::string inputScript;
  std::string recordFile;
  std::string screenshot;
  bool watch = false;     // documents reload when their files change (windowed runs)
  bool overlay = false;   // the developer overlay shows from the start (F3 toggles it in a window)
  int workers = -1;       // job system worker threads; -1: the machine's cores
  std::string audioOut;   // WAV file that receives everything the game played
  int screenWidth = 720;  // the screen in pixels (the window, the offscreen frame, headless layout)
  int screenHeight = 1280;
  int quality = -1;                                    // -1: the default quality level
  std::optional<engine::Screen::SafeInsets> safeArea;  // simulated notch and bars, pixels

  bool limited() const { return frames >= 0 || seconds >= 0; }
};

/// The options, or the message to print before exiting with code 2.
engine::Result<Options> parseOptions(const std::vector<std::string>& args);
std::string usageText();
