/*
 * Turns NPC state into the byte messages of id 8 and back. An encoder starts with Header, which
 * writes the id and sub-type, then appends the fields; the matching Decode reads the same fields
 * in the same order, so the two must change together. A move message grows step by step instead:
 * MoveHeader starts it with a count of 0, and each appended record refreshes that count in place.
 */
#include "Shared/Protocol/NPCMessages.h"

namespace NPCMessages
{
namespace
{
// The count follows the id (1 byte), the sub-type (1) and the clock (4): 1 + 1 + 4 = 6.
constexpr uint32_t kCountOffset = 6;

PacketData Header(Sub sub)
{
  PacketData message;
  message.AddByte(kNPCMessage);
  message.AddByte(sub);
  return message;
}

void AddAnimation(PacketData& message, const AnimationState& state)
{
  message.AddInt(state.mIndex);
  message.AddFloat(state.mTime);
  message.AddFloat(state.mSpeed);
  message.AddBool(state.mLoops);
}

// Reads the 13 bytes in the order AddAnimation writes them; creation and animation messages both
// rely on this pair.
AnimationState GetAnimation(PacketData& message)
{
  AnimationState state;
  state.mIndex = message.GetInt();
  state.mTime = message.GetFloat();
  state.mSpeed = message.GetFloat();
  state.mLoops = message.GetBool();
  return state;
}

int Result(const PacketData& message)
{
  return message.IsBad() ? -1 : 0;
}

void WriteMoveCount(PacketData& message)
{
  // The count is derived from the message's size, so it cannot drift from the records: two records
  // make 10 + 72 = 82 bytes, and (82 - 10) / 36 = 2, stored as 2, 0, 0, 0. The message must come
  // from MoveHeader, since one below 10 bytes would wrap the unsigned subtraction.
  uint32_t count = (message.Size() - kMoveHeaderSize) / kMoveRecordSize;
  for (uint32_t i = 0; i < 4; ++i)
    message.mData[kCountOffset + i] = static_cast<uint8_t>(count >> (8 * i));
}
} // namespace

PacketData Encode(const Create& create)
{
  PacketData message = Header(eCreate);
  message.AddInt(create.mClock);
  message.AddUInt(create.mID);
  message.AddUInt(create.mType);
  message.AddFpt3(create.mPosition);
  message.AddFpt3(create.mVelocity);
  message.AddFloat(create.mHeading);
  message.AddFloat(create.mScale);
  message.AddBool(create.mAlive);
  message.AddInt(create.mReserved);
  AddAnimation(message, create.mAnimation);
  return message;
}

PacketData MoveHeader(int32_t clock)
{
  PacketData message = Header(eMove);
  message.AddInt(clock);
  message.AddInt(0);
  return message;
}

void AddMoveRecord(PacketData& message, const MoveRecord& record)
{
  // These fields must add up to kMoveRecordSize (4 + 12 + 4 + 12 + 4 = 36), or the count taken
  // from the size goes wrong.
  message.AddUInt(record.mID);
  message.AddFpt3(record.mPosition);
  message.AddFloat(record.mHeading);
  message.AddFpt3(record.mVelocity);
  message.AddUInt(record.mFlags);
  WriteMoveCount(message);
}

void AddEncodedMoveRecord(PacketData& message, const uint8_t* record)
{
  message.AddBytes(record, kMoveRecordSize);
  WriteMoveCount(message);
}

PacketData Encode(const Death& death)
{
  PacketData message = Header(eDeath);
  message.AddUInt(death.mID);
  message.AddString(death.mAnimation);
  return message;
}

PacketData Encode(const Removal& removal)
{
  PacketData message = Header(eRemoval);
  message.AddUInt(removal.mID);
  message.AddInt(removal.mGore);
  return message;
}

PacketData Encode(const Animation& animation)
{
  PacketData message = Header(eAnimation);
  message.AddUInt(animation.mID);
  AddAnimation(message, animation.mState);
  return message;
}

int Decode(PacketData& message, Create& out)
{
  out.mClock = message.GetInt();
  out.mID = message.GetUInt();
  out.mType = message.GetUInt();
  out.mPosition = message.GetFpt3();
  out.mVelocity = message.GetFpt3();
  out.mHeading = message.GetFloat();
  out.mScale = message.GetFloat();
  out.mAlive = message.GetBool();
  out.mReserved = message.GetInt();
  out.mAnimation = GetAnimation(message);
  return Result(message);
}

int Decode(PacketData& message, Move& out)
{
  out.mClock = message.GetInt();
  uint32_t count = message.GetCount(kMoveRecordSize);
  // Cleared before the check, so a bad count leaves no records of an earlier message in out.
  out.mRecords.clear();
  if (message.IsBad())
    return -1;
  out.mRecords.resize(count);
  for (MoveRecord& record : out.mRecords)
  {
    record.mID = message.GetUInt();
    record.mPosition = message.GetFpt3();
    record.mHeading = message.GetFloat();
    record.mVelocity = message.GetFpt3();
    record.mFlags = message.GetUInt();
  }
  return Result(message);
}

int Decode(PacketData& message, Death& out)
{
  out.mID = message.GetUInt();
  out.mAnimation = message.GetString();
  return Result(message);
}

int Decode(PacketData& message, Removal& out)
{
  out.mID = message.GetUInt();
  out.mGore = message.GetInt();
  return Result(message);
}

int Decode(PacketData& message, Animation& out)
{
  out.mID = message.GetUInt();
  out.mState = GetAnimation(message);
  return Result(message);
}
} // namespace NPCMessages
