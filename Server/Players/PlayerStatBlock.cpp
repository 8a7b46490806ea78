/*
 * Converts a statistics block to and from its fixed binary record by copying each field to or from
 * a set byte offset. Both directions walk the int32 counters through one visitor function, so they
 * cannot disagree on a counter's place. The double and the float are copied beside that walk, once
 * in each direction.
 */
#include "Server/Players/PlayerStatBlock.h"

#include <cstring>

namespace
{
// Offsets of the record; the last 4 bytes carry no counter.
constexpr size_t kTimePlayed = 24;
constexpr size_t kMeleeKills = 32;
// Four int32 counters start at 32, so this field is at 32 + 4 * 4 = 48. The last counter, at 56,
// ends at byte 60.
constexpr size_t kSmeltedAmount = 48;
constexpr size_t kBulletsFired = 52;
constexpr size_t kMeleeSwings = 56;

// Little-endian copies of one field; the build targets are little-endian, as the record is.
template <class T>
void Put(UserMessages::StatsBlock& bytes, size_t offset, T value)
{
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

template <class T>
void Get(const UserMessages::StatsBlock& bytes, size_t offset, T& value)
{
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
}

// The int32 counters in record order with their offsets.
template <class Block, class Visit>
void ForEachCounter(Block& block, Visit visit)
{
  visit(0, block.mPlayerKills);
  visit(4, block.mPlayerDeaths);
  visit(8, block.mNPCKills);
  visit(12, block.mNPCDeaths);
  visit(16, block.mOtherDeaths);
  visit(20, block.mVoxelsMined);
  visit(kMeleeKills, block.mMeleeKills);
  visit(kMeleeKills + 4, block.mProjectileKills);
  visit(kMeleeKills + 8, block.mMeleeDeaths);
  visit(kMeleeKills + 12, block.mProjectileDeaths);
  visit(kBulletsFired, block.mBulletsFired);
  visit(kMeleeSwings, block.mMeleeSwings);
}
} // namespace

UserMessages::StatsBlock PlayerStatBlock::ToBytes() const
{
  // The braces zero the array, which is what keeps the four bytes after the last counter at 0.
  UserMessages::StatsBlock bytes{};
  ForEachCounter(*this, [&](size_t offset, int32_t value) { Put(bytes, offset, value); });
  Put(bytes, kTimePlayed, mTimePlayed);
  Put(bytes, kSmeltedAmount, mSmeltedAmount);
  return bytes;
}

PlayerStatBlock PlayerStatBlock::FromBytes(const UserMessages::StatsBlock& bytes)
{
  PlayerStatBlock block;
  ForEachCounter(block, [&](size_t offset, int32_t& value) { Get(bytes, offset, value); });
  Get(bytes, kTimePlayed, block.mTimePlayed);
  Get(bytes, kSmeltedAmount, block.mSmeltedAmount);
  return block;
}
