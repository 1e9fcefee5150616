/*
 * Keeps a short list of finishing places as text in the preference store; record loads, appends,
 * trims and saves it in one call.
 */
#include "game/shell/recent_races.h"

#include <algorithm>
#include <charconv>

#include "engine/prefs/prefs.h"

namespace recent_races {

std::vector<int> parse(std::string_view stored) {
  std::vector<int> places;
  while (!stored.empty()) {
    const size_t comma = stored.find(',');
    const std::string_view entry = stored.substr(0, comma);
    int place = 0;
    auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), place);
    // The whole entry must be a number: "12x" stops early and an empty entry gives an error, so
    // both are dropped.
    if (error == std::errc() && end == entry.data() + entry.size() && place >= 1 && place <= 99)
      places.push_back(place);
    if (comma == std::string_view::npos) break;
    stored.remove_prefix(comma + 1);
  }
  // Trimming comes after the damaged entries are gone, so they take no slot: "4,x,1,2,3" gives 1,
  // 2, 3.
  if (places.size() > size_t(kKept)) places.erase(places.begin(), places.end() - kKept);
  return places;
}

std::string format(const std::vector<int>& places) {
  std::string out;
  for (int p : places) {
    if (!out.empty()) out += ',';
    out += std::to_string(p);
  }
  return out;
}

std::vector<int> load() { return parse(engine::Prefs::getString(kKey)); }

void record(int place) {
  std::vector<int> places = load();
  places.push_back(place);
  if (places.size() > size_t(kKept)) places.erase(places.begin(), places.end() - kKept);
  engine::Prefs::setString(kKey, format(places));
}

bool wonMost(const std::vector<int>& places) {
  const size_t from = places.size() > size_t(kKept) ? places.size() - kKept : 0;
  // Two wins give 4 > 3, true; one gives 2 > 3, false.
  return std::count(places.begin() + long(from), places.end(), 1) * 2 > kKept;
}

}  // namespace recent_races
