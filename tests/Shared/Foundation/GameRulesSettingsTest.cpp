#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/SettingsFile.h"

#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace GameRulesSettingsTests
{

namespace
{
// A "Server.cfg" that gives every float rule its own value: record number + 0.25.
constexpr const char* kServerConfig = R"(// rules of a test server
Player Vs Player Damage=1.25
Player Vs Object Damage=2.25
Player Vs Enemy Damage=3.25
Player Vs Terrain Damage=4.25
Enemy Vs Player Damage=5.25
Bullet Drag=6.25
Player Drag=7.25
Player Gravity=8.25
Bullet Gravity=9.25
Player Jump=10.25
Player Running Speed=11.25
Player Backwards Speed=12.25
Player Side Step Speed=13.25
Player Sprinting Speed=14.25
Player Mining Rate=15.25
Player Mining Durability Rate=16.25
Voxel Mining Scaler=17.25
Player Jump Endurance=18.25
Respawn Time Delay=19.25
Projectiles Use Weapon Speed=yes
Autosave Enabled=false
Autosave Frequency=22.25
Collision Endurance Speed=23.25
Collision Endurance Multiplier=24.25
Collision Health Speed=25.25
Collision Health Multiplier=26.25
Bullet Damage Scale=27.25
Player Idle Food Rate=28.25
Player Movement Endurance Drain=29.25
Player Endurance Regen Rate=30.25
Player Food Used Per Endurance=31.25
Player Health Regen Rate=32.25
Player Food Used Per Health=33.25
Time Progress=TRUE
Start Time=35.25
Day Length=36.25
Users Noclip=1
Users Noclip Restricted=0
Player Experience Gain Per Voxel=39.25
)";

void PutFloat(std::string& bytes, size_t offset, float value)
{
  std::memcpy(bytes.data() + offset, &value, 4);
}

// The record of kServerConfig, byte by byte at the offsets of the record layout.
std::string ExpectedRecord()
{
  std::string bytes(141, '\0');
  for (int record = 1; record <= 19; ++record)
    PutFloat(bytes, size_t(record - 1) * 4, float(record) + 0.25f);
  bytes[76] = 1; // Projectiles Use Weapon Speed
  bytes[77] = 0; // Autosave Enabled
  PutFloat(bytes, 78, 22.25f);
  for (int record = 23; record <= 26; ++record)
    PutFloat(bytes, 82 + size_t(record - 23) * 4, float(record) + 0.25f);
  PutFloat(bytes, 98, 27.25f);
  for (int record = 28; record <= 33; ++record)
    PutFloat(bytes, 102 + size_t(record - 28) * 4, float(record) + 0.25f);
  bytes[126] = 1; // Time Progress
  PutFloat(bytes, 127, 35.25f);
  PutFloat(bytes, 131, 36.25f);
  bytes[135] = 1; // Users Noclip
  bytes[136] = 0; // Users Noclip Restricted
  PutFloat(bytes, 137, 39.25f);
  return bytes;
}

std::string Bytes(const PacketData& packet)
{
  return std::string(packet.mData.begin(), packet.mData.end());
}

class GameRulesSettingsTest : public testing::Test
{
protected:
  GameRules Load(const std::string& text)
  {
    mFolder.Write("Server.cfg", text);
    SettingsFile settings;
    EXPECT_TRUE(settings.LoadSettings(mFolder.File("Server.cfg")));
    GameRules rules;
    rules.mSinglePlayer = true;
    rules.LoadSettings(settings);
    return rules;
  }

  TempFolder mFolder;
  LogCapture mLog;
};
} // namespace

TEST_F(GameRulesSettingsTest, KnownServerConfigGivesTheRecordByteForByte)
{
  GameRules rules = Load(kServerConfig);
  EXPECT_FALSE(rules.mSinglePlayer);
  PacketData record;
  rules.Write(record);
  EXPECT_EQ(Bytes(record), ExpectedRecord());
  EXPECT_FALSE(mLog.Contains("Warning"));
}

TEST_F(GameRulesSettingsTest, GameStartMessageIsIdSubTypeAndTheRecord)
{
  GameRules rules = Load(kServerConfig);
  PacketData message;
  rules.WriteMessage(message);
  ASSERT_EQ(message.Size(), 143u);
  EXPECT_EQ(Bytes(message), std::string("\0\5", 2) + ExpectedRecord());
}

TEST_F(GameRulesSettingsTest, ClientReadsBackWhatTheServerLoaded)
{
  GameRules server = Load(kServerConfig);
  PacketData message;
  server.WriteMessage(message);
  message.mPosition = 2;
  GameRules client;
  ASSERT_EQ(client.Read(message), 0);
  EXPECT_EQ(message.mPosition, 143u);
  PacketData again;
  client.Write(again);
  EXPECT_EQ(Bytes(again), ExpectedRecord());
}

TEST_F(GameRulesSettingsTest, FlagTextsReadAsTheSettingsFileReadsThem)
{
  struct Case
  {
    const char* text;
    bool value;
  };
  const Case cases[] = {{"TRUE", true}, {"Yes", true}, {"1", true}, {"false", false}, {"0", false}, {"", false}};
  for (const Case& c : cases)
  {
    GameRules rules = Load(std::string("Autosave Enabled=") + c.text + "\n");
    EXPECT_EQ(rules.mAutosaveEnabled, c.value) << c.text;
  }
}

TEST_F(GameRulesSettingsTest, MissingKeysReadAsZeroWithWarningsInLookupOrder)
{
  GameRules rules = Load("// nothing but a comment\n");
  EXPECT_EQ(rules.mDayLength, 0.0f);
  EXPECT_EQ(rules.mPlayerGravity, 0.0f);
  EXPECT_FALSE(rules.mUsersNoclipRestricted);
  EXPECT_TRUE(mLog.Contains("Warning: GetFloat: key not found: Day Length in file " + mFolder.File("Server.cfg")))
    << mLog.Text();
  EXPECT_TRUE(mLog.Contains("Warning: GetBool: key not found: Autosave Enabled"));

  const std::vector<std::string> order = {
    "Enemy Vs Player Damage",   "Bullet Drag",
    "Bullet Gravity",           "Player Drag",
    "Player Gravity",           "Player Jump",
    "Player Mining Durability Rate", "Player Experience Gain Per Voxel",
    "Player Jump Endurance",    "Users Noclip",
    "Users Noclip Restricted",  "Respawn Time Delay",
    "Collision Health Multiplier", "Autosave Enabled",
    "Autosave Frequency",       "Projectiles Use Weapon Speed",
    "Bullet Damage Scale",      "Player Idle Food Rate",
    "Voxel Mining Scaler",      "Player Movement Endurance Drain",
    "Player Food Used Per Health", "Time Progress",
    "Start Time",               "Day Length",
  };
  std::string log = mLog.Text();
  size_t last = 0;
  for (const std::string& key : order)
  {
    size_t at = log.find("key not found: " + key + " in file");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
}

} // namespace GameRulesSettingsTests
