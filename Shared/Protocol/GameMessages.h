#pragma once
// The in-game messages about players, shots, windows and quests that the client reads, with
// their field lists in order: the local player's vitals, position and experience (1/1, 1/2,
// 1/8), other players' states (2) and events (3), the shots of other players (6), the
// interaction windows' small messages (12) and the quest messages (16). Encoders build each in a
// fresh PacketData (byte 0 the id, byte 1 the sub-type, then the fields little-endian); decoders
// are called just past the sub-type byte (past the id for message 2) and return 0, or -1 with the
// reader bad when the message ends early or a value is out of range (a position, velocity,
// rotation or amount that is not finite, a count past the bytes that remain). Bytes after the
// last field are ignored. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameMessages
{
enum UserEventSub : uint8_t
{
  eGrappleDetached = 0, // int32 user id
  eUserParty = 1,       // int32 user id, int32 party id
  // eUserJoined (2) and eUserLeft (3) as UserMessages lists them
  ePartyInfo = 4,       // int32 party id, string name
  ePartyRenamed = 5,    // int32 party id, string name
  ePartyRemoved = 6,    // int32 party id
  // eUserFlashlight (7), eUserBeacon (8), eUserWeapon (9)
};

enum WeaponFireSub : uint8_t
{
  eProjectileFired = 0, // see ProjectileFirePacket
  eWeaponStruck = 1,    // see StrikePacket
};

enum QuestSub : uint8_t
{
  eQuestState = 0,     // the quest record (Quest::StartQuestClient)
  eQuestObjective = 1, // int32 quest id, int32 objective id, int32 state
  eQuestStage = 2,     // int32 quest id, int32 state
  eQuestSound = 3,     // int32 quest id, int32 audio id, string sound name
  eQuestList = 4,      // uint32 n, n x {int32 quest id, string name}
};

enum WindowSub : uint8_t
{
  ePlayerMenu = 1,    // int32 user id
  eRequest = 2,       // uint8 kind (0 party, 1 trade), int32 requesting user id
  eObjectWindow = 3,  // int32 object index
  eTradeOpen = 8,     // string name of the other player
  eTradeState = 9,    // the trade window's own record
  eVendor = 10,       // the vendor window's own record
  eCloseMenu = 255,   // nothing
};

// 2: one state of another player.
struct UserStatePacket
{
  int32_t mClock = 0; // milliseconds of the server clock, wrapping
  int32_t mUserId = 0;
  UserMessages::Motion mMotion;
  uint8_t mFlags = 0; // UserMessages::UserStateFlag bits; others ignored
};

// 3/x: the id every user event starts with (a user id, or a party id for 4 to 6).
struct UserEventHeader
{
  int32_t mId = 0;
};

struct UserJoinedPacket
{
  std::string mName;
  bool mJustJoined = false;
  int32_t mAvatar = 0;
};

// 6/0: another player fired a projectile weapon.
struct ProjectileFirePacket
{
  int32_t mWeapon = 0;
  int32_t mSeed = 0;
  float mRotation[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z
  Fpt3 mPosition;
  Fpt3 mVelocity;
  uint32_t mAmmo = 0; // packed AmmoRef
  int32_t mUserId = 0;
  float mCharge = 0.0f;
};

// What a strike hit.
enum HitKind : uint8_t
{
  ePlayerHit = 0,
  eNPCHit = 1,
  eWorldObjectHit = 2,
  eTerrainHit = 3,
};

// 6/1: another player struck with a weapon that fires no projectile.
struct StrikePacket
{
  int32_t mUserId = 0;
  int32_t mWeapon = 0;
  Fpt3 mPosition;
  Fpt3 mVelocity;
  bool mHit = false;
  // Present when mHit: the kind, the point, and for terrain the material, for a player, NPC or
  // world object the target and where it stood when it was hit. Other kinds carry nothing more.
  uint8_t mKind = 0;
  Fpt3 mHitPoint;
  int32_t mMaterial = 0;
  int32_t mTargetId = 0;
  Fpt3 mTargetPosition;
};

struct QuestObjectivePacket
{
  int32_t mQuestId = 0;
  int32_t mObjectiveId = 0;
  int32_t mState = 0;
};

struct QuestStagePacket
{
  int32_t mQuestId = 0;
  int32_t mState = 0;
};

// The name is read only for an active quest, so the reader stops after the ids; ReadQuestSoundName
// reads the rest.
struct QuestSoundPacket
{
  int32_t mQuestId = 0;
  int32_t mAudioId = 0;
};

struct QuestListEntry
{
  int32_t mQuestId = 0;
  std::string mName;
};

struct RequestPacket
{
  uint8_t mKind = 0;
  int32_t mUserId = 0;
};

PacketData UserState(const UserStatePacket& message);
PacketData GrappleDetached(int32_t userId);
PacketData UserParty(int32_t userId, int32_t partyId);
PacketData PartyInfo(int32_t partyId, const std::string& name);
PacketData PartyRenamed(int32_t partyId, const std::string& name);
PacketData PartyRemoved(int32_t partyId);
PacketData Encode(const ProjectileFirePacket& message);
PacketData Encode(const StrikePacket& message);
PacketData Encode(const QuestObjectivePacket& message);
PacketData Encode(const QuestStagePacket& message);
PacketData QuestSound(int32_t questId, int32_t audioId, const std::string& soundName);
PacketData QuestList(const std::vector<QuestListEntry>& quests);
PacketData PlayerMenu(int32_t userId);
PacketData Encode(const RequestPacket& message);
PacketData ObjectWindow(int32_t objectIndex);
PacketData TradeOpen(const std::string& name);
PacketData CloseMenu();

int Decode(PacketData& packet, UserMessages::Vitals& out);
int Decode(PacketData& packet, UserMessages::Motion& out);
// 1/8: experience within the level, then the level.
int DecodeExperience(PacketData& packet, float& experience, int32_t& level);
int Decode(PacketData& packet, UserStatePacket& out);
int Decode(PacketData& packet, UserEventHeader& out);
int Decode(PacketData& packet, UserJoinedPacket& out);
int Decode(PacketData& packet, ProjectileFirePacket& out);
int Decode(PacketData& packet, StrikePacket& out);
int Decode(PacketData& packet, QuestObjectivePacket& out);
int Decode(PacketData& packet, QuestStagePacket& out);
int Decode(PacketData& packet, QuestSoundPacket& out);
// The count is checked against the bytes that remain (5 bytes an entry at least) first.
int Decode(PacketData& packet, std::vector<QuestListEntry>& out);
int Decode(PacketData& packet, RequestPacket& out);
} // namespace GameMessages
