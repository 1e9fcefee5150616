#pragma once
// The arithmetic of the player's progress: prizes, upgrade prices, idle income, the ownership
// string and the garage's bike states. Pure functions, shared by the controllers and tests.
//
// Stored values are outside input: nothing here overflows for any 32-bit argument. Sums and
// products are taken in 64 bits and saturate to the 32-bit range; a float result converts with
// toInt32. For every value play reaches the results are those of plain 32-bit arithmetic.
#include <cstdint>
#include <string>
#include <string_view>

namespace progress {

/// The highest player level and upgrade level a save may hold; play stays far below (a level
/// a race, an upgrade level costs ever more money). Stored levels and money beyond the bounds
/// are clamped when loaded (see clampLoaded).
inline constexpr int32_t kMaxLevel = 1'000'000;
inline constexpr int32_t kMaxUpgradeLevel = 1'000'000;

/// `v` truncated towards zero, saturated to the 32-bit range; NaN gives 0.
int32_t toInt32(float v);
/// a + b, saturated to the 32-bit range.
int32_t addSaturated(int32_t a, int32_t b);
/// `value` clamped to [lo, hi]; a value outside logs one warning line naming `key`.
int32_t clampLoaded(std::string_view key, int32_t value, int32_t lo, int32_t hi);
/// The ownership string with every character other than "1" read as "0" (one per byte).
std::string ownershipDigits(std::string_view owned);

/// Race prize for a 1-based finishing place: winMoney x (5, 3, 2 for places 1..3, else 1) x
/// lvIncome / 100 in 32-bit floats, truncated towards zero (saturated to the 32-bit range).
int32_t raceMoney(int32_t winMoney, int32_t lvIncome, int32_t place);

/// Prices of the three room upgrades for the current levels (integer division truncates).
struct UpgradePrices {
  int32_t sta = 0;
  int32_t speed = 0;
  int32_t income = 0;
};
UpgradePrices upgradePrices(int32_t lvSta, int32_t lvSpeed, int32_t lvIncome);
/// Whether an upgrade at `price` can be bought with `money`. A negative price (levels below their
/// starting values, from a damaged or partial save) is never charged or paid out.
bool canBuy(int32_t money, int32_t price);
/// Base race prize: the sum of the three prices over 6.
int32_t winMoneyFor(const UpgradePrices& prices);
/// The room's idle payment every 3 s of crank time: 10 (or winMoney / 160 from 1600 up) scaled
/// by lvIncome percent, floored.
int32_t idlePayment(int32_t winMoney, int32_t lvIncome);

/// Whether bike `index` is marked owned in `owned`; characters past the end read as "0".
bool isOwned(std::string_view owned, int index);
/// The ownership string after buying `bikeID`, as digits (ownershipDigits): padded with "0" to
/// `catalogueSize`, then position `bikeID` set to "1". An id outside the string is ignored.
std::string ownershipAfterBuy(std::string_view owned, int bikeID, int catalogueSize);
/// The ownership string of a new save: "1" then "0" for every further bike.
std::string newOwnership(int catalogueSize);

/// A garage bike's state: 0 owned, 1 for sale, 2 locked (level below its unlock level).
int bikeState(int32_t nowLv, int32_t unlockLv, bool owned);
/// The bike material's "_Unlock" value of a state: 1, 0.2 or 0.
float unlockLook(int state);

}  // namespace progress
