// crankset: the game's executable. Windowed by default; --headless runs the same loop with the
// null renderer and a fixed frame time, so a run with the same seed and input repeats exactly.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/session.h"
#include "engine/core/core.h"
#include "engine/core/report.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const engine::Result<Options> parsed = parseOptions(args);
  if (!parsed) {
    std::fprintf(stderr, "crankset: %s\n", parsed.error().c_str());
    return 2;
  }
  const Options& options = *parsed;
  if (options.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("crankset %s\n", CRANKSET_VERSION);
    return 0;
  }
  if (options.bindRider) return runBindRider();
  return runSession(options);
}
