/*
 * Checks the random picks, shuffles, list and queue rotations, membership tests, grid search and
 * repeating callback of the collections helpers. Tests with random picks seed the engine's shared
 * generator first, so a run gives the same draws each time. Shuffle takes its own seed argument
 * instead, apart from the form that mixes in the clock. The callback tests need a live Runtime,
 * because the timer moves on only when frames are run.
 */
#include "toolkit/foundation/collections/collections.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>

#include "engine/core/core.h"

using namespace Pelmar;
using namespace Pelmar::PelmarExtensions;

namespace {

TEST(Collections, RandFromStartPicksEvenlyAmongTheTailAndAStartPastTheEndPicksTheLast) {
  engine::Random::setSeed(7);
  const std::vector<int> five{0, 1, 2, 3, 4};
  std::map<int, int> seen;
  // The second argument is the first index that may be drawn, so start 3 leaves entries 3 and 4.
  // Each should get about 1000 of 2000 draws; the margin of 120 is more than five standard
  // deviations (about 22).
  for (int i = 0; i < 2000; ++i) ++seen[Rand(five, 3)];
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NEAR(seen[3], 1000, 120);
  EXPECT_NEAR(seen[4], 1000, 120);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Rand(five, 7), 4);
  const std::array<int, 3> array{5, 6, 7};
  EXPECT_EQ(Rand(array, 9), 7);
}

TEST(Collections, RandToEndDefaultsToTheFirstElementAndCapsTheEnd) {
  engine::Random::setSeed(3);
  const std::vector<std::string> names{"a", "b", "c"};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(RandToEnd(names), "a");
  std::set<std::string> seen;
  // The end is exclusive and capped at the size: 50 becomes 3, so the three names can all turn up.
  for (int i = 0; i < 200; ++i) seen.insert(RandToEnd(names, 50));
  EXPECT_EQ(seen.size(), 3u);
}

TEST(Collections, PicksFromEmptyCollectionsAreIndexErrors) {
  std::vector<int> empty;
  EXPECT_THROW(Rand(empty), std::out_of_range);
  EXPECT_THROW(RandToEnd(empty), std::out_of_range);
  EXPECT_THROW(GetOutLast(empty), std::out_of_range);
  std::queue<int> queue;
  EXPECT_THROW(GetToLast(queue), std::out_of_range);
}

TEST(Collections, ARangeVectorGivesFloatsWithBothEndsIncluded) {
  engine::Random::setSeed(1);
  for (int i = 0; i < 200; ++i) {
    const float f = Rand(engine::Vec2(2, 3));
    EXPECT_GE(f, 2);
    EXPECT_LE(f, 3);
  }
  EXPECT_EQ(RandomBetween(engine::Vec2(4, 4)), 4);
}

TEST(Collections, ShuffleRepeatsForTheSameSeedAndKeepsEveryElement) {
  std::array<int, 10> a{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::array<int, 10> b = a;
  Shuffle(a);
  // The second call must give the order of the first, so the order may depend on the seed alone
  // and not on state left behind by an earlier shuffle.
  Shuffle(b);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::array<int, 10> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::array<int, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  const std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<int> shuffled = Shuffle(list);
  EXPECT_EQ(list, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "the list form leaves the list alone";
  EXPECT_TRUE(std::equal(shuffled.begin(), shuffled.end(), a.begin())) << "both forms shuffle the same way";
  EXPECT_NE(Shuffle(list, 5), shuffled);

  // With mix the order comes from the clock: two hundred-element shuffles practically never match.
  std::vector<int> big(100);
  for (int i = 0; i < 100; ++i) big[size_t(i)] = i;
  EXPECT_NE(Shuffle(big, kShuffleSeed, true), Shuffle(big, kShuffleSeed, true));
}

TEST(Collections, ListOperationsKeepOrderAndRepeats) {
  EXPECT_EQ(RandWithOut(std::vector<char>{'a', 'b', 'a', 'c'}, std::vector<char>{'a'}), (std::vector<char>{'b', 'c'}));
  EXPECT_EQ(RandWithOut(std::vector<int>{1, 2, 2}, std::vector<int>{}), (std::vector<int>{1, 2, 2}));

  std::vector<char> xyx{'x', 'y', 'x'};
  // The element is taken from the front: x, y, x becomes y, x.
  EXPECT_EQ(GetOutLast(xyx), 'x');
  EXPECT_EQ(xyx, (std::vector<char>{'y', 'x'}));

  // Both queue calls return the front and move it to the back. 1 2 3 becomes 2 3 1 after the
  // first, then 3 1 2 after the second.
  std::queue<int> q = ListToQueue(std::vector<int>{1, 2, 3});
  EXPECT_EQ(GetToLast(q), 1);
  EXPECT_EQ(LastOne(q), 2);
  EXPECT_EQ(q.front(), 3);
  EXPECT_EQ(q.back(), 2);
  EXPECT_TRUE(ListToQueue<int>(nullptr).empty());

  const std::vector<int> list{4, 5};
  const std::set<int> set{4, 5};
  EXPECT_TRUE(Inside(5, list));
  EXPECT_TRUE(Outside(6, list));
  EXPECT_TRUE(Inside(4, set));
  EXPECT_TRUE(Outside(7, set));
  EXPECT_FLOAT_EQ(Progress(4, 1), 0.25f);
}

TEST(Collections, IndexOfSkipsEmptyCellsAndSearchesRowByRow) {
  int a = 1, b = 1;
  const std::vector<std::vector<int*>> cells{{nullptr, &b}, {&a, nullptr}};
  // Both ints hold 1, so comparing the values pointed at would stop at &b in (0, 1). Only
  // comparing the pointers gives (1, 0).
  EXPECT_EQ(IndexOf(cells, &a), (std::pair<int, int>{1, 0}));
  EXPECT_EQ(IndexOf(cells, static_cast<int*>(nullptr)), (std::pair<int, int>{-1, -1})) << "empty cells never match";
  const std::vector<std::vector<int>> numbers{{0, 7}, {7, 0}};
  // 7 stands at (0, 1) and (1, 0); going column by column would find the second one first.
  EXPECT_EQ(IndexOf(numbers, 7), (std::pair<int, int>{0, 1}));
  EXPECT_EQ(IndexOf(numbers, 3), (std::pair<int, int>{-1, -1}));
}

// The timer runs from the frame loop on real (headless: simulated) time.
TEST(Collections, CallbackRepeatsUntilCancelledAndEndsWithoutAnotherCall) {
  engine::Runtime rt;
  CancellationTokenSource source;
  int calls = 0;
  Task task = Callback(source, 0.1f, [&] { ++calls; });
  for (int i = 0; i < 30; ++i) rt.frame(0.01);  // 0.3 s
  // Three waits of 0.1 s just fit into 0.3 s, so rounding in the summed frame times decides
  // whether the third call still happens.
  EXPECT_GE(calls, 2);
  EXPECT_LE(calls, 3);
  EXPECT_EQ(task.Status(), TaskStatus::Running);
  source.Cancel();
  const int before = calls;
  for (int i = 0; i < 30; ++i) rt.frame(0.01);
  EXPECT_EQ(calls, before);
  EXPECT_EQ(task.Status(), TaskStatus::Canceled) << "cancelled during a wait";

  CancellationTokenSource selfStop;
  // The callback cancels its own source, so the loop sees it before it starts a new wait and ends
  // normally. A cancel during a wait gives Canceled instead, as above.
  Task once = Callback(selfStop, 0.05f, [&] { selfStop.Cancel(); });
  for (int i = 0; i < 10; ++i) rt.frame(0.01);
  EXPECT_EQ(once.Status(), TaskStatus::RanToCompletion) << "cancelled before the next wait";
}

TEST(Collections, CallbackUnderAMillisecondCallsOncePerFrameInsteadOfSpinning) {
  engine::Runtime rt;
  CancellationTokenSource source;
  int calls = 0;
  Callback(source, 0.0004f, [&] { ++calls; });
  EXPECT_EQ(calls, 0) << "never calls back before the caller's frame ends";
  for (int i = 0; i < 5; ++i) rt.frame(1.0 / 60);
  EXPECT_EQ(calls, 5);
  // The callback holds a reference to the local counter, so it is stopped before the test returns.
  source.Cancel();
}

}  // namespace
