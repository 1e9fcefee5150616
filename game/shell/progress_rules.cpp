/*
 * Holds the arithmetic behind prices, prizes, idle income and bike ownership, as functions that
 * keep no state. Integer sums are widened to 64 bits and float results pass through toInt32, so
 * extreme values stop at the int32 limits instead of overflowing. Upgrade prices feed winMoneyFor,
 * whose result is the base for raceMoney and idlePayment.
 */
#include "game/shell/progress_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"

namespace progress {

namespace {
constexpr int64_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp(v, kMin, kMax)); }
}  // namespace

int32_t toInt32(float v) {
  if (std::isnan(v)) return 0;
  // 2^31 is exact in float; every float below it converts without overflow.
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  // Strictly less, because -2^31 itself fits an int32.
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t addSaturated(int32_t a, int32_t b) { return saturate(int64_t{a} + b); }

int32_t raceMoney(int32_t winMoney, int32_t lvIncome, int32_t place) {
  float p = static_cast<float>(winMoney);
  if (place == 1)
    p *= 5;
  else if (place == 2)
    p *= 3;
  else if (place == 3)
    p *= 2;
  // Places other than 1 to 3 keep the base prize. A base of 100 at income level 150 pays 500 * 1.5
  // = 750 for first place.
  p *= static_cast<float>(lvIncome) / 100.0f;
  return toInt32(p);
}

UpgradePrices upgradePrices(int32_t lvSta, int32_t lvSpeed, int32_t lvIncome) {
  UpgradePrices p;
  // The division truncates before the multiplication, so the price moves in steps: levels 60 and
  // 61 cost 100, level 62 costs 150. Levels far enough below 60 give a negative price, which
  // canBuy refuses.
  p.sta = saturate((int64_t{lvSta} - 60) / 2 * 50 + 100);
  p.speed = saturate((int64_t{lvSpeed} - 100) / 5 * 50 + 100);
  p.income = saturate((int64_t{lvIncome} - 100) / 5 * 50 + 100);
  return p;
}

bool canBuy(int32_t money, int32_t price) { return price >= 0 && money >= price; }

int32_t winMoneyFor(const UpgradePrices& prices) {
  return saturate((int64_t{prices.sta} + prices.speed + prices.income) / 6);
}

int32_t idlePayment(int32_t winMoney, int32_t lvIncome) {
  // Both branches meet at 1600, where 1600 / 160 is also 10, so the payment doesn't jump there.
  int32_t base = winMoney < 1600 ? 10 : winMoney / 160;
  // The product of two in-range values fits 64 bits; as a float it rounds as the 32-bit
  // product did wherever that one did not overflow.
  return toInt32(std::floor(static_cast<float>(int64_t{base} * lvIncome) / 100.0f));
}

int32_t clampLoaded(std::string_view key, int32_t value, int32_t lo, int32_t hi) {
  if (value >= lo && value <= hi) return value;
  int32_t used = std::clamp(value, lo, hi);
  engine::log::warning("Saved progress: \"{}\" is {}, outside {}..{}; playing with {}", key, value, lo, hi, used);
  return used;
}

std::string ownershipDigits(std::string_view owned) {
  std::string out(owned.size(), '0');
  for (size_t i = 0; i < owned.size(); ++i)
    if (owned[i] == '1') out[i] = '1';
  return out;
}

bool isOwned(std::string_view owned, int index) {
  return index >= 0 && static_cast<size_t>(index) < owned.size() && owned[static_cast<size_t>(index)] == '1';
}

std::string ownershipAfterBuy(std::string_view owned, int bikeID, int catalogueSize) {
  std::string out = ownershipDigits(owned);
  // Only ever lengthens the string; digits beyond the catalogue size are kept.
  if (catalogueSize > 0 && out.size() < static_cast<size_t>(catalogueSize))
    out.resize(static_cast<size_t>(catalogueSize), '0');
  if (bikeID >= 0 && static_cast<size_t>(bikeID) < out.size()) out[static_cast<size_t>(bikeID)] = '1';
  return out;
}

std::string newOwnership(int catalogueSize) {
  if (catalogueSize <= 0) return {};
  std::string out(static_cast<size_t>(catalogueSize), '0');
  out[0] = '1';
  return out;
}

int bikeState(int32_t nowLv, int32_t unlockLv, bool owned) {
  // The level check comes first, so even an owned bike reads as 2 while the player is below its
  // unlock level.
  if (nowLv < unlockLv) return 2;
  return owned ? 0 : 1;
}

float unlockLook(int state) {
  switch (state) {
    case 0:
      return 1.0f;
    case 1:
      return 0.2f;
    default:
      return 0.0f;
  }
}

}  // namespace progress
