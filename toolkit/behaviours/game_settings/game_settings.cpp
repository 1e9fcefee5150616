/*
 * Lets adverts start strictly after a reference date plus a waiting period.
 */
#include "toolkit/behaviours/game_settings/game_settings.h"

#include <chrono>

bool PelmarAdsSetting::ShowAds() const {
  return UDateTime::Now() > overTime.dateTime + std::chrono::days(showAfterDays);
}
