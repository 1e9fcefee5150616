/*
 * Checks when adverts begin relative to a stored date, the shape of the sample advert unit ids,
 * and that animator ids equal the engine's name hashes.
 */
#include "toolkit/behaviours/game_settings/game_settings.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono;

namespace {

TEST(PelmarAdsSetting, AdvertsStartOnceShowAfterDaysHavePassedSinceOverTime) {
  struct Case {
    const char* what;
    minutes before;  // overTime lies this far before now
    bool show;
  };
  // The default wait is 30 days, tested a minute to either side. ShowAds() reads the clock
  // slightly later than the test does, and the minute absorbs that gap.
  const Case cases[] = {
      {"30 days and a minute ago", days(30) + minutes(1), true},
      {"a minute short of 30 days", days(30) - minutes(1), false},
      {"exactly now", minutes(0), false},
      {"in the future", -days(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PelmarAdsSetting s;
    s.overTime = UDateTime(UDateTime::Now() - c.before);
    EXPECT_EQ(s.ShowAds(), c.show);
  }
}

TEST(PelmarAdsSetting, SampleUnitsArePublisherSlashTenDigits) {
  const PelmarAdsSetting s;
  EXPECT_EQ(s.showAfterDays, 30);
  EXPECT_TRUE(s.adUnitIdIOS.empty());
  // The ids are checked for form, not content: exactly ten characters after the first slash, all
  // of them digits.
  for (const std::string& id :
       {s.banner, s.interstitial, s.rewarded, s.bannerAndroid, s.interstitialAndroid, s.rewardedAndroid}) {
    const size_t slash = id.find('/');
    ASSERT_NE(slash, std::string::npos) << id;
    EXPECT_EQ(id.size() - slash - 1, 10u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789", slash + 1), std::string::npos) << id;
  }
}

TEST(Ani, IdsAreTheAnimatorsNameHashes) {
  EXPECT_EQ(Pelmar::Ani::Speed, engine::nameHash("Speed"));
  // Two states sharing an id could not be told apart by the animator.
  EXPECT_NE(Pelmar::Ani::Idle, Pelmar::Ani::WavingOne);
  EXPECT_NE(Pelmar::Ani::MotionSpeed, Pelmar::Ani::Speed);
}

}  // namespace
