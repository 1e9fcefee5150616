// Kills a child that writes the preference store every frame, again and again, and checks after
// each kill that the store holds the child's last completed frame, whole.
//
//   prefs_kill [trials=150] [folder]   (exit 0 when every trial held)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/prefs/kill_trial.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 150;
  const fs::path dir =
      argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / ("crankset-prefs-kill-" + engine::newGuid());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
    return 2;
  }
  engine::log::setStderrEnabled(false);
  const fs::path file = dir / "prefs.sqlite";

  std::mt19937 gen(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(1'000, 40'000);
  int failures = 0, caughtBetween = 0;
  int64_t framesWritten = 0;
  std::vector<int64_t> perTrial;
  for (int i = 0; i < trials; ++i) {
    auto r = engine::prefs_kill::runTrial(file, std::chrono::microseconds(delayUs(gen)));
    if (!r) {
      ++failures;
      std::printf("trial %d failed: %s\n", i + 1, r.error().c_str());
      continue;  // no frames to count
    }
    if (r->storedFrame == r->reportedFrame + 1) ++caughtBetween;
    perTrial.push_back(r->storedFrame - r->startFrame);
    framesWritten += r->storedFrame - r->startFrame;
  }
  std::sort(perTrial.begin(), perTrial.end());
  std::printf(
      "%d kills, %d failed; %lld frames committed in all (median %lld per run); "
      "%d kills fell between a commit and its report\n",
      trials, failures, static_cast<long long>(framesWritten),
      static_cast<long long>(perTrial.empty() ? 0 : perTrial[perTrial.size() / 2]), caughtBetween);
  fs::remove_all(dir, ec);
  return failures == 0 ? 0 : 1;
}
