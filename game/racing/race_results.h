#pragma once
// The races finished in this run, for the run report's "races" key:
// [{"place": p, "prize": m, "race_seconds": t}], race_seconds = scaled seconds from GO to the
// player's finish.
#include <vector>

namespace race_results {

struct Result {
  int place = 0;
  int prize = 0;
  double raceSeconds = 0;
};

void record(const Result& result);
const std::vector<Result>& all();
/// Registers the report key (idempotent).
void registerReport();
/// Forgets the results (tests).
void clear();

}  // namespace race_results
