/*
 * Keeps the finished races in one process-wide list and gives them to the run report as a JSON
 * array, built afresh whenever the report asks for it.
 */
#include "game/racing/race_results.h"

#include "engine/core/report.h"

namespace race_results {
namespace {
// Built on first use, so a call made during another file's static initialisation still finds a
// live list.
std::vector<Result>& results() {
  static std::vector<Result> r;
  return r;
}
}  // namespace

void record(const Result& result) { results().push_back(result); }
const std::vector<Result>& all() { return results(); }
void clear() { results().clear(); }

void registerReport() {
  engine::report::provide("races", [] {
    nlohmann::json list = nlohmann::json::array();
    for (const Result& r : results())
      list.push_back({{"place", r.place}, {"prize", r.prize}, {"race_seconds", r.raceSeconds}});
    return list;
  });
}

}  // namespace race_results
