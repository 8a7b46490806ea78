#pragma once
// The in-game messages about players, windows and quests that the client reads, with their field
// lists in order: the local player's vitals, position and experience (1/1, 1/2, 1/8), other
// players' states (2) and events (3), the interaction windows' requests (12/2) and the quest
// messages (16). The server's own encoders build the player, party and window messages
// (UserMessages, InteractMessages) and the shots and swings (CombatMessages); the quest messages'
// encoders are here. Encoders build each in a fresh PacketData (byte 0 the id, byte 1 the
// sub-type, then the fields little-endian); decoders are called just past the sub-type byte (past
// the id for message 2) and return 0, or -1 with the reader bad when the message ends early or a
// value is out of range (a position, velocity, rotation or amount that is not finite, a count past
// the bytes that remain). Bytes after the last field are ignored. Any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace GameMessages
{
enum QuestSub : uint8_t
{
  eQuestState = 0,     // the quest record (Quest::StartQuestClient)
  eQuestObjective = 1, // int32 quest id, int32 objective id, int32 state
  eQuestStage = 2,     // int32 quest id, int32 state
  eQuestSound = 3,     // int32 quest id, int32 audio id, string sound name
  eQuestList = 4,      // uint32 n, n x {int32 quest id, string name}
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

// 12/2: another player asks to join a party or a trade (InteractMessages::Request).
struct RequestPacket
{
  uint8_t mKind = 0;
  int32_t mUserId = 0;
};

// 16/0: the quest record as Quest::StartQuestClient reads it.
PacketData QuestState(int32_t questId, int32_t questType, int32_t state, const std::vector<int32_t>& objectiveStates);
PacketData Encode(const QuestObjectivePacket& message);
PacketData Encode(const QuestStagePacket& message);
PacketData QuestSound(int32_t questId, int32_t audioId, const std::string& soundName);
PacketData QuestList(const std::vector<QuestListEntry>& quests);

int Decode(PacketData& packet, UserMessages::Vitals& out);
int Decode(PacketData& packet, UserMessages::Motion& out);
// 1/8: experience within the level, then the level.
int DecodeExperience(PacketData& packet, float& experience, int32_t& level);
int Decode(PacketData& packet, UserStatePacket& out);
int Decode(PacketData& packet, UserEventHeader& out);
int Decode(PacketData& packet, UserJoinedPacket& out);
int Decode(PacketData& packet, QuestObjectivePacket& out);
int Decode(PacketData& packet, QuestStagePacket& out);
int Decode(PacketData& packet, QuestSoundPacket& out);
// The count is checked against the bytes that remain (5 bytes an entry at least) first.
int Decode(PacketData& packet, std::vector<QuestListEntry>& out);
int Decode(PacketData& packet, RequestPacket& out);
} // namespace GameMessages
