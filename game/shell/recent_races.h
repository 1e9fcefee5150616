#pragma once
// The places of the player's last three races, kept in the preference store under
// "recentPlaces" as decimal places separated by commas, oldest first ("4,1,2"). The race's
// pacing hint reads it: it keeps teaching until the player wins most of their recent races.
#include <string>
#include <string_view>
#include <vector>

namespace recent_races {

inline constexpr const char* kKey = "recentPlaces";
/// How many races the record keeps.
inline constexpr int kKept = 3;

/// The record's places, oldest first, at most kKept. A damaged entry (not a place from 1 to 99)
/// is dropped; the rest stand.
std::vector<int> parse(std::string_view stored);
std::string format(const std::vector<int>& places);

/// The stored record.
std::vector<int> load();
/// Adds `place` as the newest race and saves the record (the oldest beyond kKept goes).
void record(int place);

/// True when at least two of the last three races were won (fewer races recorded count as not
/// won).
bool wonMost(const std::vector<int>& places);

}  // namespace recent_races
