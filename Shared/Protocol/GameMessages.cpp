/*
 * Builds the quest messages and decodes those about vitals, movement, other players, quests and
 * requests. Encoders start from a two-byte header and append fields; decoders expect the header
 * already consumed and fill the caller's struct in wire order. Decoders do not stop at the first
 * failed field: the packet keeps the bad state, and Result reports it at the end. Output from a
 * call that returned -1 must therefore be dropped.
 */
#include "Shared/Protocol/GameMessages.h"

#include "Shared/Protocol/FieldReaders.h"

namespace GameMessages
{
using FieldReaders::FiniteFloat;
using FieldReaders::FiniteFpt3;
using FieldReaders::Result;
using namespace UserMessages;

namespace
{
PacketData Start(uint8_t id, uint8_t sub)
{
  PacketData message;
  message.AddByte(id);
  message.AddByte(sub);
  return message;
}

// Shared opening of the quest messages that begin with two int32 values; callers append any
// further fields, so their order continues from here.
PacketData IdAndValue(uint8_t id, uint8_t sub, int32_t first, int32_t second)
{
  PacketData message = Start(id, sub);
  message.AddInt(first);
  message.AddInt(second);
  return message;
}
} // namespace

PacketData QuestState(int32_t questId, int32_t questType, int32_t state, const std::vector<int32_t>& objectiveStates)
{
  PacketData message = IdAndValue(eQuestEvents, eQuestState, questId, questType);
  message.AddInt(state);
  // The count goes before the states so the reader knows where they end. Two objectives give 2 +
  // 12 + 4 + 8 = 26 bytes; an empty list still writes a count of 0.
  message.AddUInt(static_cast<uint32_t>(objectiveStates.size()));
  for (int32_t objective : objectiveStates)
    message.AddInt(objective);
  return message;
}

PacketData Encode(const QuestObjectivePacket& objective)
{
  PacketData message = IdAndValue(eQuestEvents, eQuestObjective, objective.mQuestId, objective.mObjectiveId);
  message.AddInt(objective.mState);
  return message;
}

PacketData Encode(const QuestStagePacket& stage)
{
  return IdAndValue(eQuestEvents, eQuestStage, stage.mQuestId, stage.mState);
}

PacketData QuestSound(int32_t questId, int32_t audioId, const std::string& soundName)
{
  PacketData message = IdAndValue(eQuestEvents, eQuestSound, questId, audioId);
  message.AddString(soundName);
  return message;
}

PacketData QuestList(const std::vector<QuestListEntry>& quests)
{
  PacketData message = Start(eQuestEvents, eQuestList);
  message.AddUInt(static_cast<uint32_t>(quests.size()));
  for (const QuestListEntry& quest : quests)
  {
    message.AddInt(quest.mQuestId);
    message.AddString(quest.mName);
  }
  return message;
}

int Decode(PacketData& packet, Vitals& out)
{
  // The order of this pointer list is the wire order, so moving an entry swaps values without any
  // error.
  for (float* value : {&out.mHealth, &out.mHealthRate, &out.mFood, &out.mFoodRate, &out.mEndurance,
                       &out.mEnduranceRate, &out.mBreath, &out.mBreathRate})
    *value = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, Motion& out)
{
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  out.mYaw = FiniteFloat(packet);
  out.mPitch = FiniteFloat(packet);
  return Result(packet);
}

int DecodeExperience(PacketData& packet, float& experience, int32_t& level)
{
  experience = FiniteFloat(packet);
  level = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, UserStatePacket& out)
{
  out.mClock = packet.GetInt();
  out.mUserId = packet.GetInt();
  // The nested result can be ignored because a failure stays in the packet, and the Result call
  // below reports it.
  Decode(packet, out.mMotion);
  out.mFlags = packet.GetByte();
  return Result(packet);
}

int Decode(PacketData& packet, UserEventHeader& out)
{
  out.mId = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, UserJoinedPacket& out)
{
  out.mName = packet.GetString();
  out.mJustJoined = packet.GetBool();
  out.mAvatar = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, QuestObjectivePacket& out)
{
  out.mQuestId = packet.GetInt();
  out.mObjectiveId = packet.GetInt();
  out.mState = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, QuestStagePacket& out)
{
  out.mQuestId = packet.GetInt();
  out.mState = packet.GetInt();
  return Result(packet);
}

// On success the packet is left at the sound name, so the caller can go on reading it from the
// same packet or leave it unread.
int Decode(PacketData& packet, QuestSoundPacket& out)
{
  out.mQuestId = packet.GetInt();
  out.mAudioId = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, std::vector<QuestListEntry>& out)
{
  // Four bytes for the int32 id plus one for the terminator of an empty name.
  constexpr uint32_t kSmallestEntry = 5; // the id and an empty name
  // Checking the count before the resize keeps a false count from causing a huge allocation. A
  // count of 3 needs at least 15 bytes, so with 10 left the packet turns bad.
  uint32_t count = packet.GetCount(kSmallestEntry);
  // Clearing before the bad check means a rejected count leaves an empty list, not the previous
  // one. A failure later, inside an entry, returns -1 with the list already at full size.
  out.clear();
  if (packet.IsBad())
    return -1;
  out.resize(count);
  for (QuestListEntry& quest : out)
  {
    quest.mQuestId = packet.GetInt();
    quest.mName = packet.GetString();
  }
  return Result(packet);
}

int Decode(PacketData& packet, RequestPacket& out)
{
  out.mKind = packet.GetByte();
  out.mUserId = packet.GetInt();
  return Result(packet);
}
} // namespace GameMessages
