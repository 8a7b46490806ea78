#pragma once
// The server's tunable game-rule values: damage scales, projectile and player physics, movement,
// mining, vitals rates, respawn delay, autosave, the day cycle and the noclip permissions.
//
// One record type serves both programs. The server fills it from "Server.cfg" (every value by
// the settings key of its field below), replaces it with the copy of a loaded save, writes it
// as the last save section and sends it to each client at game start (message 0, sub-type 5).
// The client starts from the defaults of the constructor and reads the server's record.
//
// The record: the 39 values in the order of Fields(), floats as 4 little-endian IEEE bytes,
// flags as one byte, packed: 34 floats and 5 bytes, 141 bytes. Saves older than version 68 lack
// the three day-cycle values (132 bytes).
//
// The process-wide instance belongs to the thread that runs the frame (main or engine thread).

#include <array>
#include <cstdint>

class PacketData;
class SettingsFile;

class GameRules
{
public:
  static constexpr uint32_t kRecordSize = 141;
  static constexpr int kDayCycleVersion = 68; // first save version with the day-cycle values
  static constexpr uint32_t kRecordSizeWithoutDayCycle = 132;

  // The client defaults.
  GameRules() = default;

  // The one instance of the program, created with the defaults on first use.
  static GameRules& Instance();

  // Reads the record at the buffer's position into this object; `version` is a save's version
  // (the game-start message carries the current record). A record that the buffer does not hold
  // whole changes nothing, logs an error, marks the buffer bad and returns -1.
  int Read(PacketData& reader, int version = kDayCycleVersion);
  // Appends the current 141-byte record.
  void Write(PacketData& writer) const;
  // Appends the game-start message that carries the record: id 0, sub-type 5, the record.
  void WriteMessage(PacketData& writer) const;

  // The server's rules: every value from its settings key, a missing key read as 0 or false
  // with the settings file's warning. No value is range-checked here: each user guards its own
  // divisions. The single-player flag is cleared.
  void LoadSettings(const SettingsFile& settings);

  float mPlayerVsPlayerDamage = 1.0f;
  float mPlayerVsObjectDamage = 1.0f;
  float mPlayerVsEnemyDamage = 1.0f;
  float mPlayerVsTerrainDamage = 1.0f;
  float mEnemyVsPlayerDamage = 1.0f;
  float mBulletDrag = 0.005f;
  float mPlayerDrag = 0.005f;
  float mPlayerGravity = 60.0f;
  float mBulletGravity = 30.0f;
  float mPlayerJump = 30.0f;
  float mPlayerRunningSpeed = 40.0f;
  float mPlayerBackwardsSpeed = 20.0f;
  float mPlayerSideStepSpeed = 30.0f;
  float mPlayerSprintingSpeed = 70.0f;
  float mPlayerMiningRate = 0.2f;
  float mPlayerMiningDurabilityRate = 0.001f;
  float mVoxelMiningScaler = 0.015625f;
  float mPlayerJumpEndurance = 10.0f;
  float mRespawnTimeDelay = 15.0f;
  bool mProjectilesUseWeaponSpeed = false;
  bool mAutosaveEnabled = true;
  float mAutosaveFrequency = 15.0f; // minutes
  float mCollisionEnduranceSpeed = 30.0f;
  float mCollisionEnduranceMultiplier = 2.0f;
  float mCollisionHealthSpeed = 50.0f;
  float mCollisionHealthMultiplier = 2.0f;
  float mBulletDamageScale = 0.001f;
  float mPlayerIdleFoodRate = 0.05f;
  float mPlayerMovementEnduranceDrain = 0.05f;
  float mPlayerEnduranceRegenRate = 10.0f;
  float mPlayerFoodUsedPerEndurance = 0.025f;
  float mPlayerHealthRegenRate = 1.0f;
  float mPlayerFoodUsedPerHealth = 0.5f;
  // The day cycle has no rule before a game sets it; until then the time of day stands still at
  // noon of a 20-minute day.
  uint8_t mTimeProgress = 0; // the byte as received; non-zero lets the time of day advance
  float mStartTime = 0.5f;   // time of day (0 to 1) while the time does not progress
  float mDayLength = 1200.0f; // seconds of a full day
  bool mUsersNoclip = false;
  bool mUsersNoclipRestricted = true;
  float mPlayerExperienceGainPerVoxel = 0.5f;

  // Set when this program runs or started a single-player game; never read, written or sent.
  bool mSinglePlayer = false;

  // One value of the record: its settings key and where it lives.
  struct Field
  {
    enum Kind
    {
      eFloat,
      eBool,
      eByte,
    };
    const char* mKey;
    Kind mKind;
    float GameRules::*mFloat;
    bool GameRules::*mBool;
    uint8_t GameRules::*mByte;
    bool mDayCycle; // left out of records older than kDayCycleVersion
  };
  // The 39 values in record order.
  static const std::array<Field, 39>& Fields();
};
