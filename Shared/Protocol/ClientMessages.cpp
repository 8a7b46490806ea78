/*
 * Turns client messages from bytes into structs and back into bytes. A decoder takes fields in
 * wire order from a reader already past the id and sub-type; a failed read or a refused value
 * marks that reader bad, and the state lasts until Result turns it into the return value, so
 * nested decoders and helpers need no error path of their own. The login decoder instead reports
 * the stage it reached. Writers begin with StartClientMessage and append the same fields under the
 * same conditions, so a change to one side needs the same change on the other. They check no
 * ranges: a value out of bounds is written as it stands and refused on decoding.
 */
#include "Shared/Protocol/ClientMessages.h"

#include <cmath>
#include <string>

#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/FieldReaders.h"

using FieldReaders::FiniteFloat;
using FieldReaders::FiniteFpt3;
using FieldReaders::Result;

namespace
{
// An amount the client names: finite and above 0.
float Amount(PacketData& packet)
{
  // A zero or negative amount is refused here, so decoders that call this need no sign check. The
  // test is written as "not above 0" because a NaN would also fail it, and the IsBad test keeps
  // the reason of an earlier failure.
  float value = FiniteFloat(packet);
  if (!packet.IsBad() && !(value > 0.0f))
    packet.MarkBad("amount " + std::to_string(value) + " not above 0");
  return value;
}

Ipt3 GetIpt3(PacketData& packet)
{
  // Three statements fix the order x, y, z. As arguments of one constructor call the reads could
  // run in any order, since C++ leaves the evaluation order of such arguments open.
  int32_t x = packet.GetInt();
  int32_t y = packet.GetInt();
  int32_t z = packet.GetInt();
  return Ipt3(x, y, z);
}

void Refuse(PacketData& packet, const char* field, int value)
{
  // Only the first failure gives the reason. Decoders often run their range checks after the
  // reads, so once the reader is bad the value may not come from the message at all and would make
  // a misleading text.
  if (!packet.IsBad())
    packet.MarkBad(std::string(field) + " " + std::to_string(value) + " out of range");
}

// The string, and a bad reader when it has no terminator.
std::string CheckedString(PacketData& packet)
{
  return packet.GetString();
}
} // namespace

// Walks the login message in stages and returns the stage where it broke off. Callers must go by
// the returned value, not by IsBad: the length checks return before the missing bytes are read, so
// the reader need not be bad after a refusal.
InitDecode DecodeInit(PacketData& packet, InitPacket& out)
{
  if (packet.Remaining() < kLoginConstantSize)
    return InitDecode::eShortConstant;
  packet.GetBytes(out.mLoginConstant, kLoginConstantSize);
  // The 5 bytes are the zero byte and the 4-byte version. Checking both at once means the GetInt
  // below cannot run short; the zero byte is only consumed when the version is there too.
  if (packet.Remaining() < 5 || packet.GetByte() != 0)
    return InitDecode::eCutAfterConstant;
  out.mVersion = packet.GetInt();
  out.mName = CheckedString(packet);
  // Past the length check above, the only thing that can still fail here is the name, when its
  // terminator is missing.
  if (packet.IsBad())
    return InitDecode::eCutAfterConstant;
  // Kept apart from the check above because name and version are valid by now, and the login
  // handler answers this case differently.
  if (packet.Remaining() < 4)
    return InitDecode::eCutAfterVersion;
  out.mAccountId = packet.GetInt();
  // Account -1 ends the message for the decoder: token and bandwidths keep the values the struct
  // came with, and bytes that follow are not looked at.
  if (out.mAccountId == -1)
    return InitDecode::eComplete;
  // No check is needed between these three reads, since a cut in any of them gives the same
  // result.
  out.mToken = CheckedString(packet);
  out.mDownloadBandwidth = 0;
  out.mDownloadBandwidth = packet.GetUInt();
  out.mUploadBandwidth = 0;
  out.mUploadBandwidth = packet.GetUInt();
  return packet.IsBad() ? InitDecode::eCutAfterAccount : InitDecode::eComplete;
}

int Decode(PacketData& packet, PositionPacket& out)
{
  out.mPosition = FiniteFpt3(packet);
  out.mVelocity = FiniteFpt3(packet);
  out.mYaw = FiniteFloat(packet);
  out.mPitch = FiniteFloat(packet);
  // The flags byte is stored unchanged, so bit 1 stays in mFlags as well as in mHasImpact. Flags
  // 3, for example, means moving with an impact speed after the exertion.
  out.mFlags = packet.GetByte();
  out.mExertion = FiniteFloat(packet);
  out.mHasImpact = (out.mFlags & 2) != 0;
  // Without the flag mImpactSpeed is left alone, so a reused struct still holds the speed of an
  // earlier message. Test mHasImpact before using it.
  if (out.mHasImpact)
    out.mImpactSpeed = FiniteFloat(packet);
  return Result(packet);
}

// Works on its own reader, so the position of the message passed in does not move and the call can
// be made before or after decoding.
const char* NanMovementVector(const PacketData& message)
{
  PacketData reader(message.mData.data(), message.Size());
  // Skips the id byte. The two vectors take 2 x 3 x 4 = 24 bytes, so a message needs at least 25
  // bytes to be examined.
  reader.mPosition = 1;
  // Only the bytes there are: a short message is no vector's fault.
  if (reader.Remaining() < 24)
    return nullptr;
  // Read with the plain reader, so that a NaN reaches the test below and the vector can be named.
  // Infinity is not looked for: a vector holding one gives null here, although Decode refuses the
  // message.
  Fpt3 position = reader.GetFpt3();
  Fpt3 velocity = reader.GetFpt3();
  auto hasNan = [](Fpt3 v) { return std::isnan(v.mX) || std::isnan(v.mY) || std::isnan(v.mZ); };
  if (hasNan(position))
    return "position";
  return hasNan(velocity) ? "speed" : nullptr;
}

int Decode(PacketData& packet, ChatPacket& out)
{
  out.mText = CheckedString(packet);
  return Result(packet);
}

int Decode(PacketData& packet, ProjectileFirePacket& out)
{
  out.mClientClock = packet.GetInt();
  out.mWeaponInvID = packet.GetUInt();
  out.mSpreadSeed = packet.GetInt();
  // The loop variable has to be a reference, or the four values would go into a copy and mRotation
  // would stay as it was.
  for (float& value : out.mRotation)
    value = FiniteFloat(packet);
  out.mMuzzle = FiniteFpt3(packet);
  out.mShooterVelocity = FiniteFpt3(packet);
  return Result(packet);
}

int Decode(PacketData& packet, MeleeAttackPacket& out)
{
  out.mWeaponInvID = packet.GetUInt();
  out.mOrigin = FiniteFpt3(packet);
  out.mDirection = FiniteFpt3(packet);
  out.mHit = packet.GetByte() != 0;
  // A miss ends here, as the client sends nothing after the flag. The hit fields keep their
  // earlier values, so read them only when mHit is set.
  if (!out.mHit)
    return Result(packet);
  out.mHitKind = packet.GetByte();
  out.mHitPoint = FiniteFpt3(packet);
  // The kind decides the layout of the rest: 3 is followed by three integers, 0 to 2 by an id and
  // a vector. From 4 up the layout is unknown and the message is refused.
  if (out.mHitKind == 3)
    out.mVoxel = GetIpt3(packet);
  else if (out.mHitKind <= 2)
  {
    out.mTargetID = packet.GetInt();
    out.mHitData = FiniteFpt3(packet);
  }
  else
    Refuse(packet, "melee hit kind", out.mHitKind);
  return Result(packet);
}

int Decode(PacketData& packet, WeaponPacket& out)
{
  out.mWeaponInvID = packet.GetUInt();
  return Result(packet);
}

int Decode(PacketData& packet, ChangeAmmoPacket& out)
{
  out.mWeaponInvID = packet.GetUInt();
  out.mAmmo = packet.GetUInt();
  return Result(packet);
}

// The caller picks withMaterial from the sub-type, which the reader has already passed. With the
// wrong choice every later field shifts by 4 bytes: the first byte of the material would be taken
// for the shape.
int Decode(PacketData& packet, MineVoxelsPacket& out, bool withMaterial)
{
  if (withMaterial)
    out.mMaterial = packet.GetInt();
  out.mShape = packet.GetByte();
  if (out.mShape == 3)
  {
    out.mOrigin = GetIpt3(packet);
    // A corner is three floats, 12 bytes, so a count of 3 needs 36 more bytes. Bounding the count
    // by the bytes left and by kMaxMiningCorners keeps a short message from claiming a huge list.
    uint32_t count = packet.GetCount(12, kMaxMiningCorners);
    // Cleared because the struct may be reused and push_back would add to the old corners. The
    // loop stops at the first bad corner, so after -1 the list may be partly filled.
    out.mCorners.clear();
    for (uint32_t i = 0; i < count && !packet.IsBad(); ++i)
      out.mCorners.push_back(FiniteFpt3(packet));
  }
  else if (out.mShape <= 2)
  {
    out.mSize = FiniteFloat(packet);
    out.mOrigin = GetIpt3(packet);
    if (out.mShape == 2)
      out.mExtension = GetIpt3(packet);
  }
  else
    Refuse(packet, "mining shape", out.mShape);
  return Result(packet);
}

// Here the grid flag comes before the material, while in the voxel message the material comes
// first.
int Decode(PacketData& packet, CubesPacket& out, bool withMaterial)
{
  out.mGrid = packet.GetByte() != 0;
  if (withMaterial)
    out.mMaterial = packet.GetInt();
  out.mCubeSize = Amount(packet);
  out.mOrigin = FiniteFpt3(packet);
  if (out.mGrid)
  {
    out.mGridSize = GetIpt3(packet);
    // Valid sizes run from 0 to kMaxCubeGrid, both included: 1024 passes, 1025 and -1 are refused.
    // Zero is valid because an axis of size n holds n + 1 cubes, so 0 means one cube. If several
    // axes are out of range, the first is the one reported.
    for (int32_t n : {out.mGridSize.mX, out.mGridSize.mY, out.mGridSize.mZ})
      if (n < 0 || n > kMaxCubeGrid)
        Refuse(packet, "cube grid size", n);
  }
  return Result(packet);
}

int Decode(PacketData& packet, WireConnectPacket& out)
{
  out.mStart = FiniteFpt3(packet);
  out.mStartObject = packet.GetInt();
  out.mEnd = FiniteFpt3(packet);
  out.mEndObject = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, WireRemovePacket& out)
{
  out.mWire = packet.GetInt();
  out.mSegment = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, StartCraftingPacket& out)
{
  out.mRecipe = packet.GetInt();
  out.mAmount = Amount(packet);
  // Only a negative index is refused here. Whether the recipe exists has to be checked against the
  // recipe list by whoever uses the index.
  if (out.mRecipe < 0)
    Refuse(packet, "recipe index", out.mRecipe);
  return Result(packet);
}

int Decode(PacketData& packet, ViewRangePacket& out)
{
  // Finite is the only condition: zero and negative ranges pass, so limits have to be applied
  // where the values are used.
  out.mViewRange = FiniteFloat(packet);
  out.mObjectRange = FiniteFloat(packet);
  return Result(packet);
}

int Decode(PacketData& packet, FileRequestPacket& out)
{
  // A string takes at least one byte, its terminator, so the count can never exceed the bytes
  // left. Ten bytes remaining allow at most ten names, empty ones included.
  uint32_t count = packet.GetCount(1, kMaxRequestedFiles);
  out.mFiles.clear();
  for (uint32_t i = 0; i < count && !packet.IsBad(); ++i)
    out.mFiles.push_back(CheckedString(packet));
  return Result(packet);
}

int Decode(PacketData& packet, FlagPacket& out)
{
  // Any value other than 0 counts as on, though the writers send only 0 or 1.
  out.mOn = packet.GetByte() != 0;
  return Result(packet);
}

int Decode(PacketData& packet, InteractTargetPacket& out)
{
  out.mKind = packet.GetByte();
  out.mID = packet.GetInt();
  // Kind 1 ends after the id and leaves mAction untouched. An unknown kind is refused only after
  // its id has been read, which does no harm as the reader goes bad either way.
  if (out.mKind == 0 || out.mKind == 2)
    out.mAction = packet.GetInt();
  else if (out.mKind != 1)
    Refuse(packet, "interaction target kind", out.mKind);
  return Result(packet);
}

int Decode(PacketData& packet, InteractRequestPacket& out)
{
  out.mRequest = packet.GetByte();
  switch (out.mRequest)
  {
  case 3:
  case 4:
    out.mID = packet.GetInt();
    out.mKind = packet.GetByte();
    break;
  case 6:
  case 10:
    out.mName = CheckedString(packet);
    break;
  case 9:
  case 11:
  case 13:
    out.mID = packet.GetInt();
    break;
  default:
    // Requests 0, 1, 2, 5, 7, 8 and 12 land here and pass without further fields; 14 and above are
    // refused. A new request with fields needs a case here and in the encoder, and a higher bound
    // if it is above 13.
    if (out.mRequest > 13)
      Refuse(packet, "interaction request", out.mRequest);
  }
  return Result(packet);
}

int Decode(PacketData& packet, SmelterPacket& out)
{
  out.mSub = packet.GetByte();
  if (out.mSub == 0)
  {
    // The cast lets any integer into mType for the moment; the IsObjectType check below refuses
    // the ones that name no type, so mFuel is only usable after a result of 0.
    out.mFuel.mType = static_cast<ObjectType>(packet.GetInt());
    out.mFuel.mID = packet.GetUInt();
    // Taking the fuel out names no amount (the client sends 0).
    out.mAmount = out.mFuel.mType == eNoObjectType ? FiniteFloat(packet) : Amount(packet);
    if (out.mFuel.mType != eNoObjectType && !IsObjectType(out.mFuel.mType))
      Refuse(packet, "fuel type", out.mFuel.mType);
  }
  else if (out.mSub == 1)
  {
    out.mRecipe = packet.GetInt();
    // Index -1 clears the recipe, so its amount only has to be finite. With a real recipe, index 0
    // and up, the amount must be above 0. Anything below -1 is refused.
    out.mAmount = out.mRecipe == -1 ? FiniteFloat(packet) : Amount(packet);
    if (out.mRecipe < -1)
      Refuse(packet, "recipe index", out.mRecipe);
  }
  else if (out.mSub > 4)
    Refuse(packet, "smelter sub-type", out.mSub);
  return Result(packet);
}

int Decode(PacketData& packet, GeneratorPacket& out)
{
  out.mSub = packet.GetByte();
  if (out.mSub == 0)
    out.mOn = packet.GetByte() != 0;
  else if (out.mSub == 1)
  {
    // The amount goes through FiniteFloat and not Amount, because 0 and negative values have a
    // meaning here.
    out.mInvID = packet.GetUInt();
    out.mAmount = FiniteFloat(packet); // 0 or less asks for as much as fits
  }
  else if (out.mSub != 2)
    Refuse(packet, "generator sub-type", out.mSub);
  return Result(packet);
}

int Decode(PacketData& packet, TransferPacket& out)
{
  out.mDirection = packet.GetByte();
  out.mInvID = packet.GetUInt();
  out.mAmount = Amount(packet);
  return Result(packet);
}

int Decode(PacketData& packet, TradePacket& out)
{
  out.mSub = packet.GetByte();
  // A transfer is the last part of the message, so the result of its decoder is the result of the
  // whole. Its direction is not range-checked on this path.
  if (out.mSub == 0)
    return Decode(packet, out.mTransfer);
  // No early return is needed after this refusal: the reader stays bad, the checks below add no
  // second reason, and Result gives -1.
  if (out.mSub != 1)
    Refuse(packet, "trade sub-type", out.mSub);
  out.mState = packet.GetByte();
  if (out.mState != 1 && out.mState != 2)
    Refuse(packet, "trade state", out.mState);
  return Result(packet);
}

int Decode(PacketData& packet, VendorPacket& out)
{
  out.mSub = packet.GetByte();
  switch (out.mSub)
  {
  case eVendorTransfer:
    // The return value can be dropped because a failure stays in the reader and shows in Result
    // below. The direction is checked here, not in the shared transfer decoder, since the limit of
    // 3 belongs to this message alone.
    Decode(packet, out.mTransfer);
    if (out.mTransfer.mDirection > 3)
      Refuse(packet, "vendor direction", out.mTransfer.mDirection);
    break;
  case eVendorEndDeal:
    out.mAction = packet.GetByte();
    if (out.mAction > 1)
      Refuse(packet, "vendor action", out.mAction);
    break;
  case eVendorSendLists:
    break;
  default:
    Refuse(packet, "vendor sub-type", out.mSub);
  }
  return Result(packet);
}

int Decode(PacketData& packet, UseItemPacket& out)
{
  out.mItem = packet.GetInt();
  out.mAmount = Amount(packet);
  if (out.mItem < 0)
    Refuse(packet, "usable item", out.mItem);
  return Result(packet);
}

int Decode(PacketData& packet, PlaceObjectPacket& out)
{
  out.mCarried = packet.GetByte() != 0;
  out.mPosition = FiniteFpt3(packet);
  // The vector is read and thrown away to bring the reader to the yaw. It must still be there and
  // finite, or the message is refused.
  FiniteFpt3(packet);
  out.mYaw = FiniteFloat(packet);
  // A carried object has no inventory id in the message, and mInvID then keeps its earlier value.
  if (!out.mCarried)
    out.mInvID = packet.GetUInt();
  return Result(packet);
}

int Decode(PacketData& packet, ItemActionPacket& out)
{
  out.mArmorInvID = packet.GetUInt();
  return Result(packet);
}

int Decode(PacketData& packet, DropItemPacket& out)
{
  out.mKind = packet.GetByte();
  // Kind 5 has to be tested before the "<= 4" branch, which by then means 3 and 4 only. From 6 up
  // the kind is refused.
  if (out.mKind <= 2)
  {
    out.mID = packet.GetInt();
    out.mAmount = Amount(packet);
  }
  else if (out.mKind == 5)
  {
    out.mAmmo = packet.GetUInt();
    out.mCount = packet.GetInt();
    // The count is an integer, so Amount cannot check it; the rule is the same, at least 1.
    if (out.mCount <= 0)
      Refuse(packet, "ammunition count", out.mCount);
  }
  else if (out.mKind <= 4)
    out.mID = packet.GetInt();
  else
    Refuse(packet, "drop kind", out.mKind);
  return Result(packet);
}

int Decode(PacketData& packet, HotkeyPacket& out)
{
  out.mSlot = packet.GetInt();
  out.mSet = packet.GetByte() != 0;
  out.mWeapon = packet.GetInt();
  // Slots run from 0 to 63. The weapon value is passed on unchecked, -1 included.
  if (out.mSlot < 0 || out.mSlot >= kMaxHotkeySlots)
    Refuse(packet, "hotkey slot", out.mSlot);
  return Result(packet);
}

int Decode(PacketData& packet, CreatePlayerPacket& out)
{
  out.mAvatar = packet.GetInt();
  if (out.mAvatar < 0)
    Refuse(packet, "avatar index", out.mAvatar);
  return Result(packet);
}

int Decode(PacketData& packet, ActionFiredPacket& out)
{
  out.mAction = CheckedString(packet);
  out.mState = packet.GetByte();
  return Result(packet);
}

int Decode(PacketData& packet, IntPacket& out)
{
  out.mValue = packet.GetInt();
  return Result(packet);
}

int Decode(PacketData& packet, SlayPacket& out)
{
  out.mUserName = CheckedString(packet);
  out.mReason = CheckedString(packet);
  return Result(packet);
}

// Reads the count, then the bitmap, and makes sure the bitmap covers the count, because Has
// indexes mBitmap by any i below mCount without a length check. After -1 the count may be set
// while the bitmap is empty or short, so Has must not be called then.
int Decode(PacketData& packet, ChunkCacheHitsPacket& out, uint32_t maxCount)
{
  out.mCount = packet.GetUInt();
  out.mBitmap.clear();
  if (packet.IsBad())
    return -1;
  // Tested before the blob is read, so an answer for more records than are pending is dropped
  // without copying its bitmap.
  if (out.mCount > maxCount)
  {
    Refuse(packet, "chunk cache answer count", static_cast<int>(out.mCount));
    return -1;
  }
  if (packet.GetBlob(out.mBitmap) < 0)
    return -1;
  // One bit per chunk, rounded up to whole bytes: 8 chunks need (8 + 7) / 8 = 1 byte, 9 need 2.
  // The sum is done in 64 bits because a count close to the 32-bit limit would wrap to a tiny
  // length. A longer bitmap is accepted.
  if (out.mBitmap.size() < (uint64_t(out.mCount) + 7) / 8)
    Refuse(packet, "chunk cache bitmap length", static_cast<int>(out.mBitmap.size()));
  return Result(packet);
}

namespace
{
void AddIpt3(PacketData& packet, Ipt3 value)
{
  packet.AddInt(value.mX);
  packet.AddInt(value.mY);
  packet.AddInt(value.mZ);
}

void AddTransfer(PacketData& packet, const TransferPacket& in)
{
  packet.AddByte(in.mDirection);
  packet.AddUInt(in.mInvID);
  packet.AddFloat(in.mAmount);
}
} // namespace

PacketData StartClientMessage(uint8_t id, int16_t subType)
{
  PacketData packet;
  packet.AddByte(id);
  // The sub-type is a signed 16-bit value so that "none" (-1) stays distinct from sub-type 255,
  // which is a real one. Id 8 with 255 gives the two bytes 8 and 255; id 1 with -1 gives the
  // single byte 1.
  if (subType >= 0)
    packet.AddByte(static_cast<uint8_t>(subType));
  return packet;
}

PacketData Encode(const InitPacket& message)
{
  PacketData packet = StartClientMessage(eInit, kNoSubType);
  packet.AddBytes(message.mLoginConstant, kLoginConstantSize);
  // DecodeInit refuses the login unless this byte is 0.
  packet.AddByte(0);
  packet.AddInt(message.mVersion);
  packet.AddString(message.mName);
  packet.AddInt(message.mAccountId);
  // Written for account -1 too; DecodeInit stops at the account in that case and ignores the rest.
  packet.AddString(message.mToken);
  packet.AddUInt(message.mDownloadBandwidth);
  packet.AddUInt(message.mUploadBandwidth);
  return packet;
}

PacketData Encode(const PositionPacket& message)
{
  PacketData packet = StartClientMessage(ePosition, kNoSubType);
  packet.AddFpt3(message.mPosition);
  packet.AddFpt3(message.mVelocity);
  packet.AddFloat(message.mYaw);
  packet.AddFloat(message.mPitch);
  // Bit 1 is taken from mHasImpact, whatever mFlags says, so the flag and the optional speed
  // cannot disagree. Flags 3 without an impact go out as 1, flags 1 with an impact as 3.
  packet.AddByte(static_cast<uint8_t>((message.mFlags & ~2) | (message.mHasImpact ? 2 : 0)));
  packet.AddFloat(message.mExertion);
  if (message.mHasImpact)
    packet.AddFloat(message.mImpactSpeed);
  return packet;
}

PacketData Encode(const ChatPacket& message)
{
  PacketData packet = StartClientMessage(eChat, kNoSubType);
  packet.AddString(message.mText);
  return packet;
}

PacketData Encode(const ProjectileFirePacket& message)
{
  PacketData packet = StartClientMessage(eWeaponFire, eProjectileFire);
  packet.AddInt(message.mClientClock);
  packet.AddUInt(message.mWeaponInvID);
  packet.AddInt(message.mSpreadSeed);
  for (float value : message.mRotation)
    packet.AddFloat(value);
  packet.AddFpt3(message.mMuzzle);
  packet.AddFpt3(message.mShooterVelocity);
  return packet;
}

PacketData Encode(const MeleeAttackPacket& message)
{
  PacketData packet = StartClientMessage(eWeaponFire, eMeleeAttack);
  packet.AddUInt(message.mWeaponInvID);
  packet.AddFpt3(message.mOrigin);
  packet.AddFpt3(message.mDirection);
  packet.AddBool(message.mHit);
  if (!message.mHit)
    return packet;
  packet.AddByte(message.mHitKind);
  packet.AddFpt3(message.mHitPoint);
  if (message.mHitKind == 3)
    AddIpt3(packet, message.mVoxel);
  else
  {
    packet.AddInt(message.mTargetID);
    packet.AddFpt3(message.mHitData);
  }
  return packet;
}

PacketData Encode(ReloadType sub, const WeaponPacket& message)
{
  PacketData packet = StartClientMessage(eReloadWeapon, sub);
  packet.AddUInt(message.mWeaponInvID);
  return packet;
}

PacketData Encode(const ChangeAmmoPacket& message)
{
  PacketData packet = StartClientMessage(eReloadWeapon, eChangeAmmo);
  packet.AddUInt(message.mWeaponInvID);
  packet.AddUInt(message.mAmmo);
  return packet;
}

PacketData Encode(MiningType sub, const MineVoxelsPacket& message)
{
  PacketData packet = StartClientMessage(eMining, sub);
  // Must match withMaterial on the decoding side: true for ePlaceVoxels, false for eMineVoxels.
  if (sub == ePlaceVoxels)
    packet.AddInt(message.mMaterial);
  packet.AddByte(message.mShape);
  if (message.mShape == 3)
  {
    AddIpt3(packet, message.mOrigin);
    // The count is not capped, so a list longer than kMaxMiningCorners makes a message that the
    // decoder refuses.
    packet.AddUInt(static_cast<uint32_t>(message.mCorners.size()));
    for (Fpt3 corner : message.mCorners)
      packet.AddFpt3(corner);
    return packet;
  }
  packet.AddFloat(message.mSize);
  AddIpt3(packet, message.mOrigin);
  if (message.mShape == 2)
    AddIpt3(packet, message.mExtension);
  return packet;
}

PacketData Encode(MiningType sub, const CubesPacket& message)
{
  PacketData packet = StartClientMessage(eMining, sub);
  packet.AddBool(message.mGrid);
  if (sub == eAddCubes)
    packet.AddInt(message.mMaterial);
  packet.AddFloat(message.mCubeSize);
  packet.AddFpt3(message.mOrigin);
  if (message.mGrid)
    AddIpt3(packet, message.mGridSize);
  return packet;
}

PacketData Encode(const WireConnectPacket& message)
{
  PacketData packet = StartClientMessage(eMining, eWireConnect);
  packet.AddFpt3(message.mStart);
  packet.AddInt(message.mStartObject);
  packet.AddFpt3(message.mEnd);
  packet.AddInt(message.mEndObject);
  return packet;
}

PacketData Encode(const WireRemovePacket& message)
{
  PacketData packet = StartClientMessage(eMining, eWireRemove);
  packet.AddInt(message.mWire);
  packet.AddInt(message.mSegment);
  return packet;
}

PacketData Encode(const StartCraftingPacket& message)
{
  PacketData packet = StartClientMessage(eCrafting, eStartCrafting);
  packet.AddInt(message.mRecipe);
  packet.AddFloat(message.mAmount);
  return packet;
}

PacketData Encode(const ViewRangePacket& message)
{
  PacketData packet = StartClientMessage(eUserOptions, eViewRange);
  packet.AddFloat(message.mViewRange);
  packet.AddFloat(message.mObjectRange);
  return packet;
}

PacketData Encode(const FileRequestPacket& message)
{
  PacketData packet = StartClientMessage(eUserOptions, eFileRequest);
  packet.AddUInt(static_cast<uint32_t>(message.mFiles.size()));
  for (const std::string& file : message.mFiles)
    packet.AddString(file);
  return packet;
}

PacketData Encode(uint8_t id, uint8_t sub, const FlagPacket& message)
{
  // The caller's id and sub-type must name a message whose only field is a flag; nothing here
  // checks the pair. As sub is unsigned, the sub-type byte is always written.
  PacketData packet = StartClientMessage(id, sub);
  packet.AddBool(message.mOn);
  return packet;
}

PacketData Encode(const InteractTargetPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eInteractTarget);
  packet.AddByte(message.mKind);
  packet.AddInt(message.mID);
  // Mirrors the decoder, which expects no action after kind 1.
  if (message.mKind != 1)
    packet.AddInt(message.mAction);
  return packet;
}

PacketData Encode(const InteractRequestPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eInteractRequest);
  packet.AddByte(message.mRequest);
  switch (message.mRequest)
  {
  case 3:
  case 4:
    packet.AddInt(message.mID);
    packet.AddByte(message.mKind);
    break;
  case 6:
  case 10:
    packet.AddString(message.mName);
    break;
  case 9:
  case 11:
  case 13:
    packet.AddInt(message.mID);
    break;
  default:
    break;
  }
  return packet;
}

PacketData Encode(const SmelterPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eSmelter);
  packet.AddByte(message.mSub);
  if (message.mSub == 0)
  {
    packet.AddInt(message.mFuel.mType);
    packet.AddUInt(message.mFuel.mID);
    packet.AddFloat(message.mAmount);
  }
  else if (message.mSub == 1)
  {
    packet.AddInt(message.mRecipe);
    packet.AddFloat(message.mAmount);
  }
  return packet;
}

PacketData Encode(const GeneratorPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eGenerator);
  packet.AddByte(message.mSub);
  if (message.mSub == 0)
    packet.AddBool(message.mOn);
  else if (message.mSub == 1)
  {
    packet.AddUInt(message.mInvID);
    packet.AddFloat(message.mAmount);
  }
  return packet;
}

PacketData EncodeContainerTransfer(const TransferPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eContainer);
  // This 0 is a second sub-type byte after eContainer. The transfer decoder begins at the
  // direction, so the reader must be moved past this byte first.
  packet.AddByte(0);
  AddTransfer(packet, message);
  return packet;
}

PacketData Encode(const TradePacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eTrade);
  packet.AddByte(message.mSub);
  if (message.mSub == 0)
    AddTransfer(packet, message.mTransfer);
  else
    packet.AddByte(message.mState);
  return packet;
}

PacketData Encode(const VendorPacket& message)
{
  PacketData packet = StartClientMessage(eInteract, eVendor);
  packet.AddByte(message.mSub);
  if (message.mSub == eVendorTransfer)
    AddTransfer(packet, message.mTransfer);
  else if (message.mSub == eVendorEndDeal)
    packet.AddByte(message.mAction);
  return packet;
}

PacketData Encode(const UseItemPacket& message)
{
  PacketData packet = StartClientMessage(eInventory, eUseItem);
  packet.AddInt(message.mItem);
  packet.AddFloat(message.mAmount);
  return packet;
}

PacketData Encode(const PlaceObjectPacket& message)
{
  PacketData packet = StartClientMessage(eInventory, ePlaceObject);
  packet.AddBool(message.mCarried);
  packet.AddFpt3(message.mPosition);
  // Fills the place of the vector that the decoder reads and discards; without it the yaw would be
  // read from the wrong bytes.
  packet.AddFpt3(Fpt3());
  packet.AddFloat(message.mYaw);
  if (!message.mCarried)
    packet.AddUInt(message.mInvID);
  return packet;
}

PacketData Encode(const ItemActionPacket& message)
{
  PacketData packet = StartClientMessage(eInventory, eItemAction);
  packet.AddUInt(message.mArmorInvID);
  return packet;
}

PacketData Encode(const DropItemPacket& message)
{
  PacketData packet = StartClientMessage(eInventory, eDropItem);
  packet.AddByte(message.mKind);
  if (message.mKind <= 2)
  {
    packet.AddInt(message.mID);
    packet.AddFloat(message.mAmount);
  }
  else if (message.mKind == 5)
  {
    packet.AddUInt(message.mAmmo);
    packet.AddInt(message.mCount);
  }
  else
    packet.AddInt(message.mID);
  return packet;
}

PacketData Encode(const HotkeyPacket& message)
{
  PacketData packet = StartClientMessage(ePlayerInfo, eHotkey);
  packet.AddInt(message.mSlot);
  packet.AddBool(message.mSet);
  packet.AddInt(message.mWeapon);
  return packet;
}

PacketData Encode(const CreatePlayerPacket& message)
{
  PacketData packet = StartClientMessage(ePlayerInfo, eCreatePlayer);
  packet.AddInt(message.mAvatar);
  return packet;
}

PacketData Encode(const ActionFiredPacket& message)
{
  PacketData packet = StartClientMessage(eClientCallback, eActionFired);
  packet.AddString(message.mAction);
  packet.AddByte(message.mState);
  return packet;
}

PacketData Encode(uint8_t id, uint8_t sub, const IntPacket& message)
{
  PacketData packet = StartClientMessage(id, sub);
  packet.AddInt(message.mValue);
  return packet;
}

PacketData Encode(const SlayPacket& message)
{
  // Passes through the general admin writer so that the slay layout is written in one place. The
  // initialiser is positional and depends on the field order of AdminCommandPacket.
  return Encode(AdminCommandPacket{eAdminSlay, message.mUserName, message.mReason, false});
}

PacketData Encode(const AdminCommandPacket& message)
{
  // The command itself is the sub-type byte. The switch then writes only the fields that command
  // carries; others set in the struct are not sent. A ban list request is just the bytes 16 and 6.
  PacketData packet = StartClientMessage(eAdminCommand, message.mCommand);
  switch (message.mCommand)
  {
  case eAdminNoclip:
  case eAdminNoclipRestriction:
    packet.AddString(message.mUserName);
    packet.AddBool(message.mFlag);
    break;
  case eAdminSlay:
  case eAdminKick:
  case eAdminBan:
    packet.AddString(message.mUserName);
    packet.AddString(message.mText);
    break;
  case eAdminUnban:
    packet.AddString(message.mUserName);
    break;
  case eAdminBanList:
    break;
  }
  return packet;
}

PacketData Encode(const ChunkCacheHitsPacket& message)
{
  PacketData packet = StartClientMessage(eObjectRequest, eChunkCacheHits);
  packet.AddUInt(message.mCount);
  // The bitmap should hold at least (mCount + 7) / 8 bytes, or the decoder refuses the answer.
  packet.AddBlob(message.mBitmap.data(), static_cast<uint32_t>(message.mBitmap.size()));
  return packet;
}

PacketData EncodeCorrectionAck()
{
  return StartClientMessage(eJump, eCorrectionAck);
}

PacketData EncodePlayerLoaded()
{
  return StartClientMessage(ePlayerInfo, eLoaded);
}

PacketData EncodeRespawn()
{
  return StartClientMessage(eInteract, eRespawn);
}

PacketData EncodeClockEcho(int32_t clock)
{
  return Encode(eClockEcho, eClockEchoValue, IntPacket{clock});
}

PacketData EncodeMapFlow(bool ready)
{
  PacketData packet = StartClientMessage(eUserOptions, eMapFlow);
  // The ready message is the three bytes 7, 3, 1 and the pause 7, 3, 0, the same layout FlagPacket
  // reads.
  packet.AddByte(ready ? 1 : 0);
  return packet;
}
