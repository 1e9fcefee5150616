/*
 * Keeps race outcomes and field snapshots in function-local statics, built on first use, and turns
 * them into JSON when the report's providers run. Finished races go in through record, while
 * recordFinish copies the field into plain values that no longer depend on the racers. The field
 * at exit is read through the callback from watchLive at the moment its provider runs.
 */
#include "game/screens/race/race_results.h"

#include "engine/core/latest.h"
#include "engine/core/report.h"
#include "game/models/racer.h"

namespace race_results {
namespace {
engine::Latest<Result>& results() {
  static engine::Latest<Result> r(engine::kReportKept);
  return r;
}
std::vector<Lane>& finish() {
  static std::vector<Lane> f;
  return f;
}
std::function<std::vector<Lane>()>& live() {
  static std::function<std::vector<Lane>()> l;
  return l;
}
nlohmann::json toJson(const std::vector<Lane>& lanes) {
  nlohmann::json list = nlohmann::json::array();
  for (const Lane& l : lanes)
    list.push_back({{"lane", l.lane},
                    {"x", l.x},
                    {"speed", l.speed},
                    {"stamina", l.stamina},
                    {"place", l.place},
                    {"finished", l.finished}});
  return list;
}
}  // namespace

void record(const Result& result) { results().push(result); }
const std::deque<Result>& all() { return results().kept(); }

// The lane number is the index in `racers`, not in the result: racers {A, null, C} give two
// entries with lanes 0 and 2.
std::vector<Lane> lanesOf(const std::vector<engine::Ref<Racer>>& racers) {
  std::vector<Lane> lanes;
  for (size_t i = 0; i < racers.size(); ++i) {
    const Racer* r = racers[i].get();
    if (!r) continue;
    lanes.push_back({int(i), r->transform()->position().x, r->_speed, r->_stamina, r->place, r->ifFinished});
  }
  return lanes;
}

void recordFinish(const std::vector<engine::Ref<Racer>>& racers) { finish() = lanesOf(racers); }
const std::vector<Lane>& atFinish() { return finish(); }

// Leaves the live callback in place.
void clear() {
  results().clear();
  finish().clear();
}

// The callback is kept until the next call replaces it, so whatever it captures must stay valid
// until then or be checked inside it.
void watchLive(std::function<std::vector<Lane>()> field) { live() = std::move(field); }

void registerReport() {
  engine::report::provide("races", [] {
    nlohmann::json list = nlohmann::json::array();
    for (const Result& r : results().kept())
      list.push_back({{"place", r.place}, {"prize", r.prize}, {"race_seconds", r.raceSeconds}});
    return list;
  });
  engine::report::provide("races_total", [] { return nlohmann::json(results().total()); });
  engine::report::provide("racers", [] {
    // Calling an empty std::function throws, so it is tested first.
    return nlohmann::json{{"exit", toJson(live() ? live()() : std::vector<Lane>{})}, {"finish", toJson(finish())}};
  });
}

}  // namespace race_results
