/*
 * Pins down the byte layout of a player's statistics: the fields get different values, so two
 * swapped fields would be noticed, and the bytes are read at fixed offsets before being turned
 * back into a block.
 */
#include "Server/Players/PlayerStatBlock.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
int32_t IntAt(const UserMessages::StatsBlock& bytes, size_t offset)
{
  // The byte array promises no alignment for an int32, so the value is copied out.
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

TEST(PlayerStatBlockTest, FieldsLieAtTheirOffsets)
{
  PlayerStatBlock block;
  block.mPlayerKills = 1;
  block.mPlayerDeaths = 2;
  block.mNPCKills = 3;
  block.mNPCDeaths = 4;
  block.mOtherDeaths = 5;
  block.mVoxelsMined = 6;
  block.mTimePlayed = 7.5;
  block.mMeleeKills = 8;
  block.mProjectileKills = 9;
  block.mMeleeDeaths = 10;
  block.mProjectileDeaths = 11;
  block.mSmeltedAmount = 12.25f;
  block.mBulletsFired = 13;
  block.mMeleeSwings = 14;
  UserMessages::StatsBlock bytes = block.ToBytes();
  // The gaps at 24 and 48 belong to the double and the float checked below.
  const std::pair<size_t, int32_t> counters[] = {{0, 1},  {4, 2},   {8, 3},   {12, 4},  {16, 5},  {20, 6},
                                                 {32, 8}, {36, 9},  {40, 10}, {44, 11}, {52, 13}, {56, 14}, {60, 0}};
  for (auto [offset, value] : counters)
    EXPECT_EQ(IntAt(bytes, offset), value) << offset;
  double time = 0;
  std::memcpy(&time, bytes.data() + 24, sizeof(time));
  EXPECT_EQ(time, 7.5);
  float smelted = 0;
  std::memcpy(&smelted, bytes.data() + 48, sizeof(smelted));
  EXPECT_EQ(smelted, 12.25f);
  EXPECT_EQ(PlayerStatBlock::FromBytes(bytes).ToBytes(), bytes);
}
} // namespace
