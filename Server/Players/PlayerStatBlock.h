#pragma once
// One player's statistics over a period (the current quarter-hour round, the previous round, or
// the player's whole life). Its 64-byte record goes unchanged into the statistics message and the
// users save section: little-endian, the fields in declaration order, the last 4 bytes always 0.
// Plain value; engine thread.

#include "Shared/Protocol/UserMessages.h"

#include <cstdint>

struct PlayerStatBlock
{
  int32_t mPlayerKills = 0;
  int32_t mPlayerDeaths = 0;
  int32_t mNPCKills = 0;
  int32_t mNPCDeaths = 0;
  int32_t mOtherDeaths = 0;
  int32_t mVoxelsMined = 0;
  double mTimePlayed = 0.0; // seconds with a connected user
  int32_t mMeleeKills = 0;
  int32_t mProjectileKills = 0;
  int32_t mMeleeDeaths = 0;
  int32_t mProjectileDeaths = 0;
  float mSmeltedAmount = 0.0f;
  int32_t mBulletsFired = 0;
  int32_t mMeleeSwings = 0;

  // The 64-byte record.
  UserMessages::StatsBlock ToBytes() const;
  static PlayerStatBlock FromBytes(const UserMessages::StatsBlock& bytes);
};
