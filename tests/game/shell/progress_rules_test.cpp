/*
 * Checks the money, price, ownership and lock rules against tables of inputs and expected results,
 * with no runtime or store needed. The first tests fix the values of ordinary play, where an
 * income level of 100 leaves an amount unchanged. The last ones pass extreme integers and
 * malformed strings, which must saturate or read as zero.
 */
#include "game/shell/progress_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The prize is win x place factor x income / 100, with factors 5, 3 and 2 for the first three
// places and 1 otherwise, place 0 included. For example 33 x 1 x 1.1 = 36.3 pays 36.
TEST(RaceMoney, PlaceMultipliesAndIncomeScalesTruncating) {
  struct Case {
    int win, income, place, prize;
  };
  const Case cases[] = {
      {100, 100, 1, 500}, {100, 100, 2, 300}, {100, 100, 3, 200}, {100, 100, 4, 100},
      {100, 110, 2, 330}, {33, 110, 4, 36},   {0, 100, 1, 0},     {100, 100, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress::raceMoney(c.win, c.income, c.place), c.prize) << c.win << " " << c.income << " " << c.place;
}

TEST(UpgradePrices, LaddersFollowTheLevels) {
  struct Case {
    int sta, speed, income, staP, speedP, incomeP, win;
  };
  // The win amount is a sixth of the three prices together, truncated: 150 + 100 + 200 = 450 gives
  // 75, and 100 + 100 + 200 = 400 gives 66.
  const Case cases[] = {
      {60, 100, 100, 100, 100, 100, 50},  // new save
      {62, 102, 110, 150, 100, 200, 75}, {60, 100, 110, 100, 100, 200, 66}, {64, 104, 100, 200, 100, 100, 66},
      {60, 106, 100, 100, 150, 100, 58}, {60, 110, 100, 100, 200, 100, 66},
  };
  for (const Case& c : cases) {
    auto p = progress::upgradePrices(c.sta, c.speed, c.income);
    EXPECT_EQ(p.sta, c.staP);
    EXPECT_EQ(p.speed, c.speedP);
    EXPECT_EQ(p.income, c.incomeP);
    EXPECT_EQ(progress::winMoneyFor(p), c.win);
  }
}

TEST(IdlePayment, BaseTenBelowSixteenHundredThenScaled) {
  struct Case {
    int win, income, pay;
  };
  // From 1600 up the rows fit a base of win / 160, so there is no jump at the threshold. 1920
  // gives 12, and an income level of 115 makes that 13.8, paid as 13.
  const Case cases[] = {{50, 100, 10},   {66, 110, 11},   {1599, 100, 10},
                        {1600, 100, 10}, {1920, 100, 12}, {1920, 115, 13}};
  for (const Case& c : cases) EXPECT_EQ(progress::idlePayment(c.win, c.income), c.pay) << c.win << " " << c.income;
}

TEST(Ownership, BuyingSetsOneCharacterAndPadsShortStrings) {
  struct Case {
    const char* before;
    int bike;
    const char* after;
  };
  const Case cases[] = {
      {"1000000", 3, "1001000"}, {"1001000", 3, "1001000"}, {"", 2, "0010000"},
      {"11", 6, "1100001"},      {"1000000", 7, "1000000"}, {"1000000", -1, "1000000"},
  };
  // The last argument is the number of bikes: it sets the padded length and the first id that is
  // refused.
  for (const Case& c : cases) EXPECT_EQ(progress::ownershipAfterBuy(c.before, c.bike, 7), c.after) << c.before;
  EXPECT_EQ(progress::newOwnership(7), "1000000");
  // An index past the end of a short string reads as not owned.
  EXPECT_FALSE(progress::isOwned("10", 5));
  EXPECT_TRUE(progress::isOwned("10", 0));
}

// State 2 is locked by level, 1 is open but not owned, 0 is owned. Reaching the required level
// exactly is enough, as 3 against 3 shows.
TEST(BikeState, LevelLocksWhateverTheOwnership) {
  EXPECT_EQ(progress::bikeState(1, 3, true), 2);
  EXPECT_EQ(progress::bikeState(3, 3, false), 1);
  EXPECT_EQ(progress::bikeState(3, 3, true), 0);
  EXPECT_FLOAT_EQ(progress::unlockLook(0), 1.0f);
  EXPECT_FLOAT_EQ(progress::unlockLook(1), 0.2f);
  EXPECT_FLOAT_EQ(progress::unlockLook(2), 0.0f);
}

}  // namespace

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();

// Any stored value: no overflow (the sanitizer aborts on one), saturated results; reachable
// values keep their 32-bit float truncation.
TEST(HostileValues, ArithmeticSaturatesAndKeepsFloatTruncation) {
  struct Prize {
    int32_t win, income, place, prize;
  };
  // A negative income level turns the prize negative, so saturation has to work at both ends: 1000
  // x 3 x -1 = -3000, while the largest win with the lowest level stops at kMin.
  const Prize prizes[] = {
      {16777217, 100, 4, 16777216},  // the float cannot hold 2^24 + 1
      {123457, 110, 1, 679013},      // 123457 x 5 x 1.1f, truncated
      {kMax, 100, 1, kMax},         {kMax, kMax, 1, kMax},  {kMin, 100, 1, kMin},
      {kMax, kMin, 1, kMin},        {1000, -100, 2, -3000},
  };
  for (const Prize& c : prizes)
    EXPECT_EQ(progress::raceMoney(c.win, c.income, c.place), c.prize) << c.win << " " << c.income;
  auto p = progress::upgradePrices(kMax, kMin, kMax);
  EXPECT_EQ(p.sta, kMax);
  EXPECT_EQ(p.speed, kMin);
  // The sum of three maximal prices does not fit in 32 bits, yet a sixth of it does.
  EXPECT_EQ(progress::winMoneyFor({kMax, kMax, kMax}), kMax / 2);
  EXPECT_EQ(progress::idlePayment(kMax, kMax), kMax);
  EXPECT_EQ(progress::idlePayment(kMax, kMin), kMin);
  EXPECT_EQ(progress::addSaturated(kMax, 1), kMax);
  EXPECT_EQ(progress::addSaturated(kMin, -1), kMin);
  // Converting NaN to an integer with a plain cast is undefined behaviour, so zero is the defined
  // answer here.
  EXPECT_EQ(progress::toInt32(std::nanf("")), 0);
}

TEST(HostileValues, OwnershipReadsAnythingButOneAsZero) {
  EXPECT_EQ(progress::ownershipDigits("1\xff\xfe"
                                      "0010"),
            "1000010");
  EXPECT_EQ(progress::ownershipAfterBuy("1\xc3\xa9"
                                        "0000",
                                        1, 7),
            "1100000");  // a two-byte letter
  // The x reads as 0, giving "01"; padding makes it "0100000", and buying bike 0 then sets the
  // first digit.
  EXPECT_EQ(progress::ownershipAfterBuy("x1", 0, 7), "1100000");
}

}  // namespace
