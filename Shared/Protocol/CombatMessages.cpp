/*
 * Packs shots, swings and cube damage into packets and unpacks them again. Nothing on the wire
 * names a field, so each Encode and its Decode must keep the same fields in the same order and
 * widths. Encoders write the two header bytes; decoders start after them, so the caller must have
 * read both bytes to choose the overload. A failed read leaves its mark in the packet, which
 * Result turns into the return value at the end.
 */
#include "Shared/Protocol/CombatMessages.h"

#include "Shared/Protocol/FieldReaders.h"
#include "Shared/Protocol/UserMessages.h"

namespace CombatMessages
{
using FieldReaders::FiniteFloat;
using FieldReaders::FiniteFpt3;
using FieldReaders::Result;

namespace
{
PacketData Header(uint8_t id, uint8_t sub)
{
  PacketData message;
  message.AddByte(id);
  message.AddByte(sub);
  return message;
}

void AddIpt3(PacketData& message, Ipt3 value)
{
  message.AddInt(value.mX);
  message.AddInt(value.mY);
  message.AddInt(value.mZ);
}

// Each read is its own statement because C++ leaves the evaluation order of arguments open; three
// GetInt calls inside the constructor call could swap the axes.
Ipt3 GetIpt3(PacketData& message)
{
  int32_t x = message.GetInt();
  int32_t y = message.GetInt();
  int32_t z = message.GetInt();
  return Ipt3(x, y, z);
}

} // namespace

PacketData Encode(const Shot& shot)
{
  PacketData message = Header(UserMessages::eWeaponFireEvent, eShot);
  message.AddInt(shot.mWeaponType);
  message.AddInt(shot.mSeed);
  for (float value : shot.mRotation)
    message.AddFloat(value);
  message.AddFpt3(shot.mMuzzle);
  message.AddFpt3(shot.mShooterVelocity);
  message.AddUInt(shot.mAmmo);
  message.AddInt(shot.mShooter);
  message.AddFloat(shot.mCondition);
  return message;
}

PacketData Encode(const Swing& swing)
{
  PacketData message = Header(UserMessages::eWeaponFireEvent, eSwing);
  message.AddInt(swing.mAttacker);
  message.AddInt(swing.mWeaponType);
  message.AddFpt3(swing.mOrigin);
  message.AddFpt3(swing.mDirection);
  message.AddBool(swing.mHit);
  // A miss ends here, at 35 bytes: 2 of header, 8 of ids, 24 of vectors and 1 flag. Decode must
  // stop at the same flag.
  if (!swing.mHit)
    return message;
  message.AddByte(swing.mKind);
  message.AddFpt3(swing.mHitPoint);
  if (swing.mKind == eHitVoxel)
  {
    AddIpt3(message, swing.mVoxel);
    message.AddInt(swing.mVoxelValue);
  }
  else if (swing.mKind < eHitVoxel)
  {
    message.AddInt(swing.mTarget);
    message.AddFpt3(swing.mHitData);
  }
  return message;
}

PacketData Encode(const CubesDamaged& blast)
{
  PacketData message = Header(UserMessages::ePlacedCubes, kCubesDamagedSub);
  message.AddInt(blast.mExtent);
  message.AddFloat(blast.mStrength);
  message.AddFpt3(blast.mCentre);
  return message;
}

// The fields are overwritten even when the result is -1, so use the shot only after a 0.
int Decode(PacketData& message, Shot& shot)
{
  shot.mWeaponType = message.GetInt();
  shot.mSeed = message.GetInt();
  for (float& value : shot.mRotation)
    value = FiniteFloat(message);
  shot.mMuzzle = FiniteFpt3(message);
  shot.mShooterVelocity = FiniteFpt3(message);
  shot.mAmmo = message.GetUInt();
  shot.mShooter = message.GetInt();
  shot.mCondition = FiniteFloat(message);
  return Result(message);
}

int Decode(PacketData& message, Swing& swing)
{
  swing.mAttacker = message.GetInt();
  swing.mWeaponType = message.GetInt();
  swing.mOrigin = FiniteFpt3(message);
  swing.mDirection = FiniteFpt3(message);
  swing.mHit = message.GetBool();
  // The bad check keeps a kind that could not be read from choosing a branch. On a miss the hit
  // fields keep what the caller's struct already held.
  if (!swing.mHit || message.IsBad())
    return Result(message);
  swing.mKind = message.GetByte();
  swing.mHitPoint = FiniteFpt3(message);
  if (swing.mKind == eHitVoxel)
  {
    swing.mVoxel = GetIpt3(message);
    swing.mVoxelValue = message.GetInt();
  }
  else if (swing.mKind < eHitVoxel)
  {
    swing.mTarget = message.GetInt();
    swing.mHitData = FiniteFpt3(message);
  }
  return Result(message);
}

int Decode(PacketData& message, CubesDamaged& blast)
{
  blast.mExtent = message.GetInt();
  blast.mStrength = FiniteFloat(message);
  blast.mCentre = FiniteFpt3(message);
  return Result(message);
}
} // namespace CombatMessages
