#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"

#include "Support/LogCapture.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace
{
// Every value set to something no default has: float i + 0.5 for record position i, flags set.
GameRules Distinct()
{
  GameRules rules;
  int i = 0;
  for (const GameRules::Field& field : GameRules::Fields())
  {
    ++i;
    if (field.mKind == GameRules::Field::eFloat)
      rules.*field.mFloat = float(i) + 0.5f;
    else if (field.mKind == GameRules::Field::eBool)
      rules.*field.mBool = !(rules.*field.mBool);
    else
      rules.*field.mByte = 1;
  }
  return rules;
}

float FloatAt(const PacketData& packet, uint32_t offset)
{
  float value;
  std::memcpy(&value, packet.mData.data() + offset, 4);
  return value;
}
} // namespace

TEST(GameRulesTest, ClientDefaults)
{
  GameRules rules;
  EXPECT_EQ(rules.mPlayerVsPlayerDamage, 1.0f);
  EXPECT_EQ(rules.mBulletDrag, 0.005f);
  EXPECT_EQ(rules.mPlayerGravity, 60.0f);
  EXPECT_EQ(rules.mBulletGravity, 30.0f);
  EXPECT_EQ(rules.mPlayerSprintingSpeed, 70.0f);
  EXPECT_EQ(rules.mVoxelMiningScaler, 0.015625f);
  EXPECT_EQ(rules.mRespawnTimeDelay, 15.0f);
  EXPECT_FALSE(rules.mProjectilesUseWeaponSpeed);
  EXPECT_TRUE(rules.mAutosaveEnabled);
  EXPECT_EQ(rules.mAutosaveFrequency, 15.0f);
  EXPECT_EQ(rules.mBulletDamageScale, 0.001f);
  EXPECT_EQ(rules.mPlayerFoodUsedPerHealth, 0.5f);
  EXPECT_FALSE(rules.mUsersNoclip);
  EXPECT_TRUE(rules.mUsersNoclipRestricted);
  EXPECT_EQ(rules.mPlayerExperienceGainPerVoxel, 0.5f);
  EXPECT_FALSE(rules.mSinglePlayer);
}

TEST(GameRulesTest, RecordOffsets)
{
  GameRules rules = Distinct();
  PacketData packet;
  rules.Write(packet);
  ASSERT_EQ(packet.Size(), GameRules::kRecordSize);

  struct Offset
  {
    int record; // position in the record, from 1
    uint32_t offset;
  };
  const Offset floats[] = {{1, 0},    {8, 28},   {19, 72},  {22, 78},  {23, 82},  {26, 94},
                           {27, 98},  {28, 102}, {33, 122}, {35, 127}, {36, 131}, {39, 137}};
  for (const Offset& f : floats)
    EXPECT_EQ(FloatAt(packet, f.offset), float(f.record) + 0.5f) << "record " << f.record;
  const uint32_t bytes[] = {76, 77, 126, 135, 136};
  for (uint32_t offset : bytes)
    EXPECT_LE(packet.mData[offset], 1) << offset;
  EXPECT_EQ(packet.mData[76], 1); // "Projectiles Use Weapon Speed" turned on
  EXPECT_EQ(packet.mData[77], 0); // "Autosave Enabled" turned off
  EXPECT_EQ(packet.mData[126], 1);
  EXPECT_EQ(packet.mData[135], 1);
  EXPECT_EQ(packet.mData[136], 0);
}

TEST(GameRulesTest, FieldsNameTheSettingsKeys)
{
  const auto& fields = GameRules::Fields();
  EXPECT_STREQ(fields[0].mKey, "Player Vs Player Damage");
  EXPECT_STREQ(fields[7].mKey, "Player Gravity");
  EXPECT_STREQ(fields[8].mKey, "Bullet Gravity");
  EXPECT_STREQ(fields[33].mKey, "Time Progress");
  EXPECT_STREQ(fields[38].mKey, "Player Experience Gain Per Voxel");
  int floats = 0;
  for (const GameRules::Field& field : fields)
    floats += field.mKind == GameRules::Field::eFloat;
  EXPECT_EQ(floats, 34);
}

TEST(GameRulesTest, GameStartMessageReadsFromThePositionAndAdvances141Bytes)
{
  GameRules sent = Distinct();
  PacketData message;
  message.AddByte(0);
  message.AddByte(5);
  sent.Write(message);
  message.AddByte(0xEE); // whatever follows stays unread
  ASSERT_EQ(message.Size(), 144u);
  message.mData[2 + 126] = 7; // "Time Progress"
  message.mData[2 + 135] = 7; // "Users Noclip"

  GameRules received;
  received.mSinglePlayer = true;
  message.mPosition = 2;
  ASSERT_EQ(received.Read(message), 0);
  EXPECT_EQ(message.mPosition, 143u);
  EXPECT_EQ(received.mTimeProgress, 7);
  EXPECT_TRUE(received.mUsersNoclip);
  EXPECT_TRUE(received.mSinglePlayer);
  EXPECT_EQ(received.mPlayerExperienceGainPerVoxel, sent.mPlayerExperienceGainPerVoxel);
}

TEST(GameRulesTest, WriteThenReadGivesEveryValueBack)
{
  GameRules sent = Distinct();
  sent.mBulletDrag = 1e-30f;
  PacketData packet;
  sent.Write(packet);
  packet.mPosition = 0;
  GameRules received;
  ASSERT_EQ(received.Read(packet), 0);
  for (const GameRules::Field& field : GameRules::Fields())
  {
    if (field.mKind == GameRules::Field::eFloat)
      EXPECT_EQ(std::memcmp(&(received.*field.mFloat), &(sent.*field.mFloat), 4), 0) << field.mKey;
    else if (field.mKind == GameRules::Field::eBool)
      EXPECT_EQ(received.*field.mBool, sent.*field.mBool) << field.mKey;
    else
      EXPECT_EQ(received.*field.mByte, sent.*field.mByte) << field.mKey;
  }
}

TEST(GameRulesTest, OlderSaveRecordKeepsTheDayCycle)
{
  GameRules saved = Distinct();
  PacketData full;
  saved.Write(full);
  // The same record without records 34 to 36 (offsets 126 to 134).
  PacketData old;
  old.AddBytes(full.mData.data(), 126);
  old.AddBytes(full.mData.data() + 135, 6);
  ASSERT_EQ(old.Size(), GameRules::kRecordSizeWithoutDayCycle);
  old.mPosition = 0;

  GameRules loaded;
  loaded.mTimeProgress = 1;
  loaded.mStartTime = 0.25f;
  loaded.mDayLength = 600.0f;
  ASSERT_EQ(loaded.Read(old, 67), 0);
  EXPECT_EQ(old.mPosition, 132u);
  EXPECT_EQ(loaded.mTimeProgress, 1);
  EXPECT_EQ(loaded.mStartTime, 0.25f);
  EXPECT_EQ(loaded.mDayLength, 600.0f);
  EXPECT_EQ(loaded.mUsersNoclip, saved.mUsersNoclip);
  EXPECT_EQ(loaded.mPlayerExperienceGainPerVoxel, saved.mPlayerExperienceGainPerVoxel);
  EXPECT_EQ(loaded.mPlayerFoodUsedPerHealth, saved.mPlayerFoodUsedPerHealth);
}

TEST(GameRulesTest, ShortRecordChangesNothing)
{
  LogCapture log;
  PacketData packet;
  Distinct().Write(packet);
  packet.mData.resize(140);
  packet.mPosition = 0;
  GameRules rules;
  EXPECT_EQ(rules.Read(packet), -1);
  EXPECT_TRUE(packet.IsBad());
  EXPECT_EQ(packet.mPosition, 0u);
  EXPECT_EQ(rules.mPlayerVsPlayerDamage, 1.0f);
  EXPECT_TRUE(log.Contains("Error: Game rule record is incomplete: 140 of 141 bytes")) << log.Text();
}

TEST(GameRulesTest, OneInstancePerProgram)
{
  EXPECT_EQ(&GameRules::Instance(), &GameRules::Instance());
  EXPECT_EQ(GameRules::Instance().mPlayerGravity, 60.0f);
}
