/*
 * One table of settings keys and member pointers drives the binary reader, the binary writer and
 * the settings loader, so a rule's key, type and place in the record are stated once. Each of the
 * three picks its stream or settings call by the field's kind. The reader can pass over the
 * day-cycle fields, the writer emits them all, and the loader visits the table through a separate
 * order list.
 */
#include "Shared/Foundation/GameRules.h"

#include <string>

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"

namespace
{
using Field = GameRules::Field;

// Just the member pointer that matches the kind is set. The other two are null, so code must
// switch on mKind before it dereferences one.
constexpr Field F(const char* key, float GameRules::*member, bool dayCycle = false)
{
  return {key, Field::eFloat, member, nullptr, nullptr, dayCycle};
}
constexpr Field B(const char* key, bool GameRules::*member)
{
  return {key, Field::eBool, nullptr, member, nullptr, false};
}

// The order here is the byte order of the record: moving, adding or removing an entry changes how
// existing saves and the other program's records are read. It also shifts the 1-based numbers in
// kSettingsOrder and must agree with the size constants. The three day-cycle entries are two
// floats and one byte, 9 bytes, which is the difference between 141 and 132.
const std::array<Field, 39> kFields = {{
  F("Player Vs Player Damage", &GameRules::mPlayerVsPlayerDamage),
  F("Player Vs Object Damage", &GameRules::mPlayerVsObjectDamage),
  F("Player Vs Enemy Damage", &GameRules::mPlayerVsEnemyDamage),
  F("Player Vs Terrain Damage", &GameRules::mPlayerVsTerrainDamage),
  F("Enemy Vs Player Damage", &GameRules::mEnemyVsPlayerDamage),
  F("Bullet Drag", &GameRules::mBulletDrag),
  F("Player Drag", &GameRules::mPlayerDrag),
  F("Player Gravity", &GameRules::mPlayerGravity),
  F("Bullet Gravity", &GameRules::mBulletGravity),
  F("Player Jump", &GameRules::mPlayerJump),
  F("Player Running Speed", &GameRules::mPlayerRunningSpeed),
  F("Player Backwards Speed", &GameRules::mPlayerBackwardsSpeed),
  F("Player Side Step Speed", &GameRules::mPlayerSideStepSpeed),
  F("Player Sprinting Speed", &GameRules::mPlayerSprintingSpeed),
  F("Player Mining Rate", &GameRules::mPlayerMiningRate),
  F("Player Mining Durability Rate", &GameRules::mPlayerMiningDurabilityRate),
  F("Voxel Mining Scaler", &GameRules::mVoxelMiningScaler),
  F("Player Jump Endurance", &GameRules::mPlayerJumpEndurance),
  F("Respawn Time Delay", &GameRules::mRespawnTimeDelay),
  B("Projectiles Use Weapon Speed", &GameRules::mProjectilesUseWeaponSpeed),
  B("Autosave Enabled", &GameRules::mAutosaveEnabled),
  F("Autosave Frequency", &GameRules::mAutosaveFrequency),
  F("Collision Endurance Speed", &GameRules::mCollisionEnduranceSpeed),
  F("Collision Endurance Multiplier", &GameRules::mCollisionEnduranceMultiplier),
  F("Collision Health Speed", &GameRules::mCollisionHealthSpeed),
  F("Collision Health Multiplier", &GameRules::mCollisionHealthMultiplier),
  F("Bullet Damage Scale", &GameRules::mBulletDamageScale),
  F("Player Idle Food Rate", &GameRules::mPlayerIdleFoodRate),
  F("Player Movement Endurance Drain", &GameRules::mPlayerMovementEnduranceDrain),
  F("Player Endurance Regen Rate", &GameRules::mPlayerEnduranceRegenRate),
  F("Player Food Used Per Endurance", &GameRules::mPlayerFoodUsedPerEndurance),
  F("Player Health Regen Rate", &GameRules::mPlayerHealthRegenRate),
  F("Player Food Used Per Health", &GameRules::mPlayerFoodUsedPerHealth),
  {"Time Progress", Field::eByte, nullptr, nullptr, &GameRules::mTimeProgress, true},
  F("Start Time", &GameRules::mStartTime, true),
  F("Day Length", &GameRules::mDayLength, true),
  B("Users Noclip", &GameRules::mUsersNoclip),
  B("Users Noclip Restricted", &GameRules::mUsersNoclipRestricted),
  F("Player Experience Gain Per Voxel", &GameRules::mPlayerExperienceGainPerVoxel),
}};
// The order the server asks its settings for the values, as record numbers (1 to 39); it only
// decides the order of the warnings for missing keys. 0 marks where the single-player flag is
// cleared.
constexpr std::array<int, 40> kSettingsOrder = {1,  2,  3,  4,  5,  6,  9,  7,  8,  10, 11, 12, 13, 14,
                                                15, 16, 39, 18, 37, 38, 19, 23, 24, 25, 26, 21, 22, 20,
                                                0,  27, 28, 17, 29, 30, 31, 32, 33, 34, 35, 36};

constexpr uint8_t kMessageId = 0;
constexpr uint8_t kGameRulesSubType = 5;
} // namespace

const std::array<Field, 39>& GameRules::Fields()
{
  return kFields;
}

GameRules& GameRules::Instance()
{
  // The language guards the creation against concurrent first calls, but not later access to the
  // members.
  static GameRules rules;
  return rules;
}

int GameRules::Read(PacketData& reader, int version)
{
  bool dayCycle = version >= kDayCycleVersion;
  uint32_t size = dayCycle ? kRecordSize : kRecordSizeWithoutDayCycle;
  // The whole size is checked before the first field is stored, so a short buffer cannot leave a
  // mix of old and new rules.
  if (reader.IsBad() || reader.Remaining() < size)
  {
    reader.MarkBad("game rules need " + std::to_string(size) + " bytes");
    LOG_ERROR("Game rule record is incomplete: " + std::to_string(reader.Remaining()) + " of " +
              std::to_string(size) + " bytes");
    return -1;
  }
  for (const Field& field : kFields)
  {
    // An older record has no bytes for these fields, so nothing may be consumed: the byte after
    // mPlayerFoodUsedPerHealth already belongs to mUsersNoclip. The skipped members keep the
    // values they had before the call.
    if (field.mDayCycle && !dayCycle)
      continue;
    switch (field.mKind)
    {
    case Field::eFloat:
      this->*field.mFloat = reader.GetFloat();
      break;
    case Field::eBool:
      this->*field.mBool = reader.GetByte() != 0;
      break;
    case Field::eByte:
      this->*field.mByte = reader.GetByte();
      break;
    }
  }
  return 0;
}

// There is no version choice here: the day-cycle values are always included, so the result must be
// read back with a version of at least kDayCycleVersion.
void GameRules::Write(PacketData& writer) const
{
  for (const Field& field : kFields)
  {
    switch (field.mKind)
    {
    case Field::eFloat:
      writer.AddFloat(this->*field.mFloat);
      break;
    case Field::eBool:
      writer.AddBool(this->*field.mBool);
      break;
    case Field::eByte:
      // The byte is reduced to a flag, so a stored 7 and a stored 1 are written alike.
      writer.AddBool(this->*field.mByte != 0);
      break;
    }
  }
}

void GameRules::WriteMessage(PacketData& writer) const
{
  // Read starts at the record itself, so a receiver has to consume these two bytes before calling
  // it.
  writer.AddByte(kMessageId);
  writer.AddByte(kGameRulesSubType);
  Write(writer);
}

void GameRules::LoadSettings(const SettingsFile& settings)
{
  for (int record : kSettingsOrder)
  {
    // Has to be handled before the lookup below, where 0 would give index -1.
    if (record == 0)
    {
      mSinglePlayer = false;
      continue;
    }
    // Record numbers start at 1: the 39 that follows 16 in the list selects kFields[38], the
    // experience gain per voxel.
    const Field& field = kFields[record - 1];
    switch (field.mKind)
    {
    case Field::eFloat:
      this->*field.mFloat = settings.GetFloat(field.mKey);
      break;
    case Field::eBool:
      this->*field.mBool = settings.GetBool(field.mKey);
      break;
    case Field::eByte:
      // From the settings this byte becomes only 0 or 1, whereas Read keeps whatever byte arrived.
      this->*field.mByte = settings.GetBool(field.mKey) ? 1 : 0;
      break;
    }
  }
}
