#include "toolkit/ui/user_names/user_names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/random.h"
#include "toolkit/foundation/collections/collections.h"

using Pelmar::UserNames;

namespace {

TEST(UserNames, EachCycleReturnsEveryEntryOnceAndTheNextStartsAfresh) {
  // The built-in list before any draw.
  const auto& names = UserNames::Names();
  EXPECT_EQ(names[0], "Aspect");
  EXPECT_EQ(names[1], "Kraken");
  EXPECT_EQ(names[420], "Wicked");
  EXPECT_EQ(names[424], "Xenon");
  std::map<std::string, int> listed;
  for (auto n : names) ++listed[std::string(n)];
  EXPECT_EQ(listed.size(), 422u);
  for (const char* twice : {"Cannon", "Ranger", "Skull Crusher"}) EXPECT_EQ(listed[twice], 2) << twice;

  // The first shuffle is the seeded one: the same order in every run.
  auto expected = names;
  Pelmar::PelmarExtensions::Shuffle(expected, 1987, false);

  engine::Random::setSeed(3);
  std::map<std::string, int> drawn;
  for (size_t i = 0; i < UserNames::kCount; ++i) ++drawn[UserNames::GetRandomName()];
  EXPECT_EQ(drawn, listed);
  EXPECT_EQ(UserNames::Names(), expected);
  EXPECT_EQ(UserNames::Remaining(), 0u);

  const std::string next = UserNames::GetRandomName();  // a new cycle, from a reshuffled list
  EXPECT_EQ(listed.count(next), 1u);
  EXPECT_EQ(UserNames::Remaining(), UserNames::kCount - 1);
}

}  // namespace
