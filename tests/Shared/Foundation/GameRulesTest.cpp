/*
 * Pins down the 141-byte game rule record and the settings keys that fill it. Two descriptions of
 * the record check each other: kLayout lists the values by hand with key, width and default, while
 * Distinct() walks GameRules::Fields() and gives each float a value that tells its position. The
 * tests turn rules into bytes with Write, compare them or patch them, and hand them back to Read,
 * which starts at the packet's mPosition. Tests that read a packet they have just written
 * therefore set mPosition first.
 */
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"

#include "Shared/Foundation/SettingsFile.h"

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Every value set to something no default has: float i + 0.5 for record position i, flags set.
GameRules Distinct()
{
  GameRules rules;
  // Raised before use, so positions count from 1: the first float becomes 1.5, and the last value,
  // at position 39, becomes 39.5. Halves of this size are exact in a float, which lets the tests
  // compare them with plain equality.
  int i = 0;
  for (const GameRules::Field& field : GameRules::Fields())
  {
    ++i;
    // mKind tells which of the member pointers applies to this field, so it has to be checked
    // before one of them is used.
    if (field.mKind == GameRules::Field::eFloat)
      rules.*field.mFloat = float(i) + 0.5f;
    else if (field.mKind == GameRules::Field::eBool)
      rules.*field.mBool = !(rules.*field.mBool);
    else
      rules.*field.mByte = 1;
  }
  return rules;
}

// Copies the bytes instead of casting the pointer, because floats in the record are not aligned:
// the one at offset 78 follows two single bytes. The caller must make sure that four bytes exist
// from the offset on.
float FloatAt(const PacketData& packet, uint32_t offset)
{
  float value;
  std::memcpy(&value, packet.mData.data() + offset, 4);
  return value;
}
} // namespace

namespace
{
// The record as its layout gives it: every value in order with its settings key, its width and
// the client's default (the day cycle, which has none, starts still at noon of a 20-minute day).
struct LayoutRow
{
  const char* mKey;
  char mKind; // 'f' float, 'b' bool, 't' the "Time Progress" byte
  // For the one-byte kinds this holds 0 or 1, which ValueBytes narrows to the stored byte.
  float mDefault;
};
// The order of the rows is part of the expectation, since offsets are found by adding up the
// widths of the rows before. The 34 floats and 5 single bytes make 34 * 4 + 5 = 141 bytes.
const LayoutRow kLayout[] = {
  {"Player Vs Player Damage", 'f', 1.0f},
  {"Player Vs Object Damage", 'f', 1.0f},
  {"Player Vs Enemy Damage", 'f', 1.0f},
  {"Player Vs Terrain Damage", 'f', 1.0f},
  {"Enemy Vs Player Damage", 'f', 1.0f},
  {"Bullet Drag", 'f', 0.005f},
  {"Player Drag", 'f', 0.005f},
  {"Player Gravity", 'f', 60.0f},
  {"Bullet Gravity", 'f', 30.0f},
  {"Player Jump", 'f', 30.0f},
  {"Player Running Speed", 'f', 40.0f},
  {"Player Backwards Speed", 'f', 20.0f},
  {"Player Side Step Speed", 'f', 30.0f},
  {"Player Sprinting Speed", 'f', 70.0f},
  {"Player Mining Rate", 'f', 0.2f},
  {"Player Mining Durability Rate", 'f', 0.001f},
  {"Voxel Mining Scaler", 'f', 0.015625f},
  {"Player Jump Endurance", 'f', 10.0f},
  {"Respawn Time Delay", 'f', 15.0f},
  {"Projectiles Use Weapon Speed", 'b', 0.0f},
  {"Autosave Enabled", 'b', 1.0f},
  {"Autosave Frequency", 'f', 15.0f},
  {"Collision Endurance Speed", 'f', 30.0f},
  {"Collision Endurance Multiplier", 'f', 2.0f},
  {"Collision Health Speed", 'f', 50.0f},
  {"Collision Health Multiplier", 'f', 2.0f},
  {"Bullet Damage Scale", 'f', 0.001f},
  {"Player Idle Food Rate", 'f', 0.05f},
  {"Player Movement Endurance Drain", 'f', 0.05f},
  {"Player Endurance Regen Rate", 'f', 10.0f},
  {"Player Food Used Per Endurance", 'f', 0.025f},
  {"Player Health Regen Rate", 'f', 1.0f},
  {"Player Food Used Per Health", 'f', 0.5f},
  {"Time Progress", 't', 0.0f},
  {"Start Time", 'f', 0.5f},
  {"Day Length", 'f', 1200.0f},
  {"Users Noclip", 'b', 0.0f},
  {"Users Noclip Restricted", 'b', 1.0f},
  {"Player Experience Gain Per Voxel", 'f', 0.5f},
};

// The bytes of one value as the record holds it.
std::vector<uint8_t> ValueBytes(char kind, float value)
{
  // Flags and the "Time Progress" byte both take one byte; only 'f' rows take four.
  if (kind != 'f')
    return {static_cast<uint8_t>(value)};
  std::vector<uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

std::string Upper(std::string text)
{
  // The lambda takes unsigned char because std::toupper is undefined for negative values other
  // than EOF, which a plain char could hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// Writes into a fresh packet, so index 0 of the result is offset 0 of the record.
std::vector<uint8_t> RecordBytes(const GameRules& rules)
{
  PacketData packet;
  rules.Write(packet);
  return {packet.mData.begin(), packet.mData.end()};
}
} // namespace

TEST(GameRulesTest, DefaultRecordFollowsTheLayoutByteForByte)
{
  std::vector<uint8_t> expected;
  for (const LayoutRow& row : kLayout)
  {
    std::vector<uint8_t> bytes = ValueBytes(row.mKind, row.mDefault);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  // Checks the table's own size first, so a missing or extra row is reported as such and not as a
  // long byte mismatch.
  ASSERT_EQ(expected.size(), GameRules::kRecordSize);
  EXPECT_EQ(RecordBytes(GameRules()), expected);
  // mSinglePlayer has no row in the table, so its default needs a check of its own.
  EXPECT_FALSE(GameRules().mSinglePlayer);
}

// Each key, alone in a settings file (in another letter case), fills its own place in the record
// and no other: a key bound to the wrong value, or two values sharing a key, shows here.
TEST(GameRulesTest, EachSettingsKeyFillsOnlyItsOwnPlaceInTheRecord)
{
  LogCapture log;
  TempFolder folder;
  SettingsFile empty;
  folder.Write("empty.cfg", "// no rules\n");
  ASSERT_TRUE(empty.LoadSettings(folder.File("empty.cfg")));
  // The baseline is a load from a file without keys, not a plain GameRules(), so the comparison
  // below holds whatever value a missing key leaves behind.
  GameRules missing;
  missing.LoadSettings(empty);
  const std::vector<uint8_t> blank = RecordBytes(missing);

  size_t offset = 0;
  for (const LayoutRow& row : kLayout)
  {
    SCOPED_TRACE(row.mKey);
    // 777.25 has an exact float form, so parsing the text must give the very same four bytes.
    float value = row.mKind == 'f' ? 777.25f : 1.0f;
    folder.Write("one.cfg", Upper(row.mKey) + "=" + (row.mKind == 'f' ? "777.25" : "1") + "\n");
    SettingsFile settings;
    ASSERT_TRUE(settings.LoadSettings(folder.File("one.cfg")));
    GameRules rules;
    rules.LoadSettings(settings);
    std::vector<uint8_t> expected = blank;
    std::vector<uint8_t> bytes = ValueBytes(row.mKind, value);
    // Patches only this row's bytes into the baseline. For "Autosave Frequency" that is offset 78:
    // 19 floats and two flags come before it.
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    EXPECT_EQ(RecordBytes(rules), expected);
    offset += bytes.size();
  }
  // The widths must add up to the whole record, or some byte of it was left without a key.
  EXPECT_EQ(offset, GameRules::kRecordSize);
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
  // Single bytes shift what follows them: record 19 is at 18 * 4 = 72, but record 22 is at 78,
  // after the flags at 76 and 77. Distinct() stored position + 0.5, so a value in the wrong place
  // shows which one it is.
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

TEST(GameRulesTest, GameStartMessageReadsFromThePositionAndAdvances141Bytes)
{
  GameRules sent = Distinct();
  PacketData message;
  // Two leading bytes put the record at an odd start: 2 + 141 + 1 trailing byte = 144, and Read
  // must stop at 143.
  message.AddByte(0);
  message.AddByte(5);
  sent.Write(message);
  message.AddByte(0xEE); // whatever follows stays unread
  ASSERT_EQ(message.Size(), 144u);
  // The same raw 7 goes into a byte value and a flag. The byte must come back as 7, while the flag
  // must become true.
  message.mData[2 + 126] = 7; // "Time Progress"
  message.mData[2 + 135] = 7; // "Users Noclip"

  GameRules received;
  // Not part of the record, so Read must leave it as it was.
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
  // A tiny value that must keep its exact bits and not be rounded to zero.
  sent.mBulletDrag = 1e-30f;
  PacketData packet;
  sent.Write(packet);
  packet.mPosition = 0;
  GameRules received;
  ASSERT_EQ(received.Read(packet), 0);
  for (const GameRules::Field& field : GameRules::Fields())
  {
    if (field.mKind == GameRules::Field::eFloat)
    {
      // Compares bits, which is stricter than ==, since == treats 0.0 and -0.0 as equal.
      EXPECT_EQ(std::memcmp(&(received.*field.mFloat), &(sent.*field.mFloat), 4), 0) << field.mKey;
    }
    else if (field.mKind == GameRules::Field::eBool)
    {
      EXPECT_EQ(received.*field.mBool, sent.*field.mBool) << field.mKey;
    }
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
  // Skips the nine bytes of the day cycle (1 + 4 + 4) and appends the last six: two flags and one
  // float. That gives 126 + 6 = 132 bytes.
  old.AddBytes(full.mData.data() + 135, 6);
  ASSERT_EQ(old.Size(), GameRules::kRecordSizeWithoutDayCycle);
  old.mPosition = 0;

  GameRules loaded;
  loaded.mTimeProgress = 1;
  // Neither the default (0.5) nor the saved value (35.5), so both a reset and a misread would
  // show. The day length below is chosen the same way.
  loaded.mStartTime = 0.25f;
  loaded.mDayLength = 600.0f;
  // With 67 as the second argument Read takes the shorter layout and must still find the three
  // values behind the gap.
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
  // One byte short. The first value is complete and would read as 1.5, so finding 1.0 afterwards
  // shows that nothing is stored before the length is known to suffice.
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
  // Holds only while no other test in the same program changes the shared object.
  EXPECT_EQ(GameRules::Instance().mPlayerGravity, 60.0f);
}
