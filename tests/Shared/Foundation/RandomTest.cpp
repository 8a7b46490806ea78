/*
 * Pins the generator to a known sequence for seed 1, so that a given seed keeps giving the same
 * numbers.
 */
#include "Shared/Foundation/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SeedOneGivesTheClassicSequence)
{
  Random::Seed(1);
  EXPECT_EQ(Random::Next(), 41);
  EXPECT_EQ(Random::Next(), 18467);
  EXPECT_EQ(Random::Next(), 6334);
  EXPECT_EQ(Random::Next(), 26500);
}

TEST(RandomTest, ReseedingRepeatsTheSequenceAndStaysInRange)
{
  Random::Seed(12345);
  int first[100];
  for (int& value : first)
  {
    value = Random::Next();
    EXPECT_GE(value, 0);
    EXPECT_LE(value, Random::kMax);
  }
  Random::Seed(12345);
  for (int value : first)
    EXPECT_EQ(Random::Next(), value);
}

TEST(RandomTest, RandomFloatReachesItsArgumentAtTheTopDraw)
{
  uint32_t seed = 0;
  // Tries seeds until the first draw is kMax, then seeds again because the search has used up that
  // draw.
  for (Random::Seed(seed); Random::Next() != Random::kMax; Random::Seed(++seed))
  {
  }
  Random::Seed(seed);
  EXPECT_EQ(RandomFloat(2.5f), 2.5f);
  Random::Seed(1);
  EXPECT_EQ(RandomFloat(1.0f), 41.0f / 32767.0f);
}
