#include "game/shell/progress_rules.h"

#include <cmath>

namespace progress {

int32_t raceMoney(int32_t winMoney, int32_t lvIncome, int32_t place) {
  float p = static_cast<float>(winMoney);
  if (place == 1) p *= 5;
  else if (place == 2) p *= 3;
  else if (place == 3) p *= 2;
  p *= static_cast<float>(lvIncome) / 100.0f;
  return static_cast<int32_t>(p);
}

UpgradePrices upgradePrices(int32_t lvSta, int32_t lvSpeed, int32_t lvIncome) {
  UpgradePrices p;
  p.sta = (lvSta - 60) / 2 * 50 + 100;
  p.speed = (lvSpeed - 100) / 5 * 50 + 100;
  p.income = (lvIncome - 100) / 5 * 50 + 100;
  return p;
}

int32_t winMoneyFor(const UpgradePrices& prices) { return (prices.sta + prices.speed + prices.income) / 6; }

int32_t idlePayment(int32_t winMoney, int32_t lvIncome) {
  int32_t base = winMoney < 1600 ? 10 : winMoney / 160;
  return static_cast<int32_t>(std::floor(static_cast<float>(base * lvIncome) / 100.0f));
}

bool isOwned(std::string_view owned, int index) {
  return index >= 0 && static_cast<size_t>(index) < owned.size() && owned[static_cast<size_t>(index)] == '1';
}

std::string ownershipAfterBuy(std::string_view owned, int bikeID, int catalogueSize) {
  std::string out(owned);
  if (catalogueSize > 0 && out.size() < static_cast<size_t>(catalogueSize)) out.resize(static_cast<size_t>(catalogueSize), '0');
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
  if (nowLv < unlockLv) return 2;
  return owned ? 0 : 1;
}

float unlockLook(int state) {
  switch (state) {
    case 0: return 1.0f;
    case 1: return 0.2f;
    default: return 0.0f;
  }
}

}  // namespace progress
