#pragma once
// What the run report tells of races:
// "races": the latest races finished (at most engine::kReportKept), [{"place": p, "prize": m,
//   "race_seconds": t}], race_seconds = scaled seconds from GO to the player's finish;
// "races_total": how many races were finished in all;
// "racers": the field lane by lane, {"exit": [...], "finish": [...]}: at exit (empty when no race
//   is on) and at the player's latest finish (empty before one), each lane as {"lane", "x",
//   "speed", "stamina", "place", "finished"}.
#include <deque>
#include <functional>
#include <vector>

#include "engine/core/core.h"

class Racer;

namespace race_results {

struct Result {
  int place = 0;
  int prize = 0;
  double raceSeconds = 0;
};

/// One racer as the report shows it.
struct Lane {
  int lane = 0;
  float x = 0, speed = 0, stamina = 0;
  int place = 0;
  bool finished = false;
};

void record(const Result& result);
/// The latest races finished (at most engine::kReportKept), oldest first.
const std::deque<Result>& all();
/// A field by lane (lanes without a racer left out).
std::vector<Lane> lanesOf(const std::vector<engine::Ref<Racer>>& racers);
/// Keeps the field as it is at the player's finish.
void recordFinish(const std::vector<engine::Ref<Racer>>& racers);
const std::vector<Lane>& atFinish();
/// Where the report's "racers" "exit" field comes from: the live race's field, or an empty
/// function when no race is on.
void watchLive(std::function<std::vector<Lane>()> live);
/// Registers the report keys (idempotent).
void registerReport();
/// Forgets the results (tests).
void clear();

}  // namespace race_results
