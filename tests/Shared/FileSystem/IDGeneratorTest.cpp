#include "Shared/FileSystem/IDGenerator.h"

#include "Shared/Foundation/Random.h"

#include <set>

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

uint32_t InverseOfMultiplier()
{
  uint32_t inverse = kMultiplier; // Newton's iteration doubles the correct low bits each step.
  for (int i = 0; i < 5; ++i)
    inverse *= 2u - kMultiplier * inverse;
  return inverse;
}

// A seed after which the generator's next two values are both 0, so the first draw is the id 0.
uint32_t SeedThatDrawsZero()
{
  for (uint32_t top = 0; top < 2; ++top)
    for (uint32_t low = 0; low < 65536; ++low)
    {
      uint32_t first = (top << 31) | low;
      uint32_t second = first * kMultiplier + kIncrement;
      if (((second >> 16) & 0x7FFF) == 0)
        return (first - kIncrement) * InverseOfMultiplier();
    }
  return 0;
}
} // namespace

TEST(IDGenerator, NeverHandsOutZeroEvenWhenTheGeneratorDrawsIt)
{
  uint32_t seed = SeedThatDrawsZero();
  Random::Seed(seed);
  ASSERT_EQ(Random::Next(), 0);
  ASSERT_EQ(Random::Next(), 0);

  IDGenerator generator;
  Random::Seed(seed);
  EXPECT_NE(generator.NewID(), 0);
  EXPECT_EQ(generator.ReleaseID(0), 0);
  EXPECT_EQ(generator.ReleaseID(-1), 0);
  Random::Seed(seed);
  EXPECT_NE(generator.NewID(), 0) << "0 stays reserved after an attempt to release it";
}

TEST(IDGenerator, IdentifiersAreUniqueUntilReleased)
{
  Random::Seed(12345);
  IDGenerator generator;
  std::set<int32_t> seen;
  for (int i = 0; i < 20000; ++i)
  {
    int32_t id = generator.NewID();
    EXPECT_GT(id, 0);
    EXPECT_EQ(id & 0x80008000, 0);
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

TEST(IDGenerator, ReleasedIdentifierMayComeBack)
{
  IDGenerator generator;
  Random::Seed(777);
  int32_t first = generator.NewID();
  Random::Seed(777);
  EXPECT_NE(generator.NewID(), first) << "still in use";

  EXPECT_EQ(generator.ReleaseID(first), 1);
  EXPECT_EQ(generator.ReleaseID(first), 0);
  Random::Seed(777);
  EXPECT_EQ(generator.NewID(), first);
}

TEST(IDGenerator, RecordedIdentifiersAreNotHandedOut)
{
  Random::Seed(99);
  IDGenerator probe;
  int32_t next = probe.NewID();

  IDGenerator generator;
  EXPECT_TRUE(generator.AddID(next));
  EXPECT_FALSE(generator.AddID(next));
  Random::Seed(99);
  EXPECT_NE(generator.NewID(), next);
}
