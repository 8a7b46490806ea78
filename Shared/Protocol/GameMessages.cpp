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

PacketData IdAndValue(uint8_t id, uint8_t sub, int32_t first, int32_t second)
{
  PacketData message = Start(id, sub);
  message.AddInt(first);
  message.AddInt(second);
  return message;
}

PacketData IdAndName(uint8_t id, uint8_t sub, int32_t first, const std::string& name)
{
  PacketData message = Start(id, sub);
  message.AddInt(first);
  message.AddString(name);
  return message;
}

PacketData OneInt(uint8_t id, uint8_t sub, int32_t value)
{
  PacketData message = Start(id, sub);
  message.AddInt(value);
  return message;
}
} // namespace

PacketData UserState(const UserStatePacket& state)
{
  PacketData message;
  message.AddByte(eUserState);
  message.AddInt(state.mClock);
  message.AddInt(state.mUserId);
  message.AddFpt3(state.mMotion.mPosition);
  message.AddFpt3(state.mMotion.mVelocity);
  message.AddFloat(state.mMotion.mYaw);
  message.AddFloat(state.mMotion.mPitch);
  message.AddByte(state.mFlags);
  return message;
}

PacketData GrappleDetached(int32_t userId)
{
  return OneInt(eUserEvent, eGrappleDetached, userId);
}

PacketData UserParty(int32_t userId, int32_t partyId)
{
  return IdAndValue(eUserEvent, eUserParty, userId, partyId);
}

PacketData PartyInfo(int32_t partyId, const std::string& name)
{
  return IdAndName(eUserEvent, ePartyInfo, partyId, name);
}

PacketData PartyRenamed(int32_t partyId, const std::string& name)
{
  return IdAndName(eUserEvent, ePartyRenamed, partyId, name);
}

PacketData PartyRemoved(int32_t partyId)
{
  return OneInt(eUserEvent, ePartyRemoved, partyId);
}

PacketData Encode(const ProjectileFirePacket& fire)
{
  PacketData message = Start(eWeaponFireEvent, eProjectileFired);
  message.AddInt(fire.mWeapon);
  message.AddInt(fire.mSeed);
  for (float value : fire.mRotation)
    message.AddFloat(value);
  message.AddFpt3(fire.mPosition);
  message.AddFpt3(fire.mVelocity);
  message.AddUInt(fire.mAmmo);
  message.AddInt(fire.mUserId);
  message.AddFloat(fire.mCharge);
  return message;
}

PacketData Encode(const StrikePacket& strike)
{
  PacketData message = Start(eWeaponFireEvent, eWeaponStruck);
  message.AddInt(strike.mUserId);
  message.AddInt(strike.mWeapon);
  message.AddFpt3(strike.mPosition);
  message.AddFpt3(strike.mVelocity);
  message.AddBool(strike.mHit);
  if (!strike.mHit)
    return message;
  message.AddByte(strike.mKind);
  message.AddFpt3(strike.mHitPoint);
  if (strike.mKind == eTerrainHit)
  {
    message.AddFpt3(Fpt3()); // the terrain's normal, which the client does not use
    message.AddInt(strike.mMaterial);
  }
  else if (strike.mKind < eTerrainHit)
  {
    message.AddInt(strike.mTargetId);
    message.AddFpt3(strike.mTargetPosition);
  }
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

PacketData PlayerMenu(int32_t userId)
{
  return OneInt(eWindow, ePlayerMenu, userId);
}

PacketData Encode(const RequestPacket& request)
{
  PacketData message = Start(eWindow, eRequest);
  message.AddByte(request.mKind);
  message.AddInt(request.mUserId);
  return message;
}

PacketData ObjectWindow(int32_t objectIndex)
{
  return OneInt(eWindow, eObjectWindow, objectIndex);
}

PacketData TradeOpen(const std::string& name)
{
  PacketData message = Start(eWindow, eTradeOpen);
  message.AddString(name);
  return message;
}

PacketData CloseMenu()
{
  return Start(eWindow, eCloseMenu);
}

int Decode(PacketData& packet, Vitals& out)
{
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

int Decode(PacketData& packet, ProjectileFirePacket& out)
{
  out.mWeapon = packet.GetInt();
  out.mSeed = packet.GetInt();
  for (float& value : out.mRotation)
    value = FiniteFloat(packet);
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  out.mAmmo = packet.GetUInt();
  out.mUserId = packet.GetInt();
  out.mCharge = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, StrikePacket& out)
{
  out.mUserId = packet.GetInt();
  out.mWeapon = packet.GetInt();
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  out.mHit = packet.GetBool();
  if (!out.mHit || packet.IsBad())
    return Result(packet);
  out.mKind = packet.GetByte();
  out.mHitPoint = FiniteFpt3(packet);
  if (out.mKind == eTerrainHit)
  {
    packet.Skip(12);
    out.mMaterial = packet.GetInt();
  }
  else if (out.mKind < eTerrainHit)
  {
    out.mTargetId = packet.GetInt();
    out.mTargetPosition = FiniteFpt3(packet);
  }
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

int Decode(PacketData& packet, QuestSoundPacket& out)
{
  out.mQuestId = packet.GetInt();
  out.mAudioId = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, std::vector<QuestListEntry>& out)
{
  constexpr uint32_t kSmallestEntry = 5; // the id and an empty name
  uint32_t count = packet.GetCount(kSmallestEntry);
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
