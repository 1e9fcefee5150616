#pragma once
// Nicknames for computer-controlled opponents or pretend players, drawn without repetition from
// a built-in list of 425 until the list is used up, then again.
//
//   rival->name = UserNames::GetRandomName();
//
// Each cycle starts by shuffling the list in place with the seeded shuffle (seed 1987, no extra
// mixing; so the order after the first shuffle is the same in every run, and each later cycle
// reshuffles the last one) and then draws uniformly with the engine's random generator.
// Costs: a draw is O(1) (the last entry fills the drawn one's place) and allocates nothing for
// names of up to 15 bytes (the text's own buffer); the start of a cycle shuffles and copies the
// list once. Main thread only.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Pelmar {

class UserNames {
 public:
  static constexpr size_t kCount = 425;
  /// One name; every entry of `names` once per cycle of 425 calls (the doubled ones twice).
  static std::string GetRandomName();
  /// The built-in list in its current order.
  static const std::array<std::string_view, kCount>& Names() { return names; }
  /// Names still to be drawn in this cycle.
  static size_t Remaining() { return nameList.size(); }

 private:
  static std::array<std::string_view, kCount> names;
  static std::vector<std::string_view> nameList;
};

}  // namespace Pelmar
