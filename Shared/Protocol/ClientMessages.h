#pragma once
// Every message a client sends to the game server, in one place: the id (byte 0), the sub-type
// (byte 1, where the group has one) and the fields in the order they travel, each message as one
// struct with the server's decoder beside it, and the client's encoders of what it sends.
//
// A decoder is called with the reader just past the id byte (and past the sub-type byte for a
// message that has one). It reads every field the message holds and returns 0, or -1 when the
// message is shorter than its fields, a count cannot fit in the bytes that remain or passes its
// bound, a float is not finite, an amount the client names is not above 0, or a kind byte names
// nothing; the reader is then bad and the handler drops the message whole. Bytes after the last
// field are ignored, as the clients have always been allowed to send them.
//
// The client's writers build each message whole (id, sub-type, fields) in a fresh buffer, in
// the order the decoders read: for the game client, tests and benchmarks.
//
// Plain values and functions; the thread that runs the frame (the server's engine thread, the
// client's main thread), as PacketData comes from the general pool.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/ObjectID.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/Foundation/PacketData.h"

// Message ids (byte 0). 13 is unused; nothing above eClockEcho exists.
enum ClientPacket : uint8_t
{
  eInit = 0,
  ePosition = 1,
  eChat = 2,
  eWeaponFire = 3,
  eReloadWeapon = 4,
  eMining = 5,
  eCrafting = 6,
  eUserOptions = 7,
  eInteract = 8,
  eInventory = 9,
  eStatusRequest = 10,
  eJump = 11,
  ePlayerInfo = 12,
  eFileTransfer = 14,
  eClientCallback = 15,
  eAdminCommand = 16,
  eObjectRequest = 17,
  eClockEcho = 18,
};

constexpr int32_t kProtocolVersion = 68;
constexpr uint32_t kLoginConstantSize = 16;
// Bounds on counts and indices the client chooses.
constexpr uint32_t kMaxRequestedFiles = 4096;
constexpr uint32_t kMaxMiningCorners = 64;
constexpr int32_t kMaxHotkeySlots = 64;
constexpr uint32_t kMaxChunkCacheAnswers = 1u << 20;
constexpr int32_t kMaxCubeGrid = 1024;

// Sub-types (byte 1) per group.
enum WeaponFireType : uint8_t { eProjectileFire = 0, eMeleeAttack = 1 };
enum ReloadType : uint8_t { eReload = 0, eChangeAmmo = 1, eWeaponSwap = 2 };
enum MiningType : uint8_t
{
  eMineVoxels = 0,
  ePlaceVoxels = 1,
  eWireConnect = 2,
  eWireRemove = 3,
  eAddCubes = 4,
  eRemoveCubes = 5,
};
enum CraftingType : uint8_t { eStartCrafting = 0, eCancelCrafting = 1 };
enum UserOptionsType : uint8_t { eViewRange = 0, eFileRequest = 1, eMapFlow = 3 };
enum InteractType : uint8_t
{
  eInteractTarget = 0,
  eInteractRequest = 1,
  eGrappleDetach = 2,
  eSmelter = 3,
  eGenerator = 4,
  eContainer = 5,
  eTrade = 6,
  eRespawn = 7,
  eVendor = 8,
  eCloseMenu = 255,
};
enum InventoryType : uint8_t { eUseItem = 0, ePlaceObject = 1, eItemAction = 2, eDropItem = 3 };
enum StatusRequestType : uint8_t { eServerStatus = 0, ePlayerStats = 1 };
enum JumpType : uint8_t { eCorrectionAck = 0, eJumpAction = 1 };
enum PlayerInfoType : uint8_t
{
  eFlashlight = 0,
  eNoclip = 1,
  eHotkey = 2,
  eRadarBeacon = 3,
  eEditMode = 4,
  eLoaded = 5,
  eCreatePlayer = 6,
};
enum ClientCallbackType : uint8_t { eActionFired = 0, eEventFired = 1, eQuestSoundDone = 2 };
enum AdminCommandType : uint8_t
{
  eAdminNoclip = 0,
  eAdminNoclipRestriction = 1,
  eAdminSlay = 2,
  eAdminKick = 3,
  eAdminBan = 4,
  eAdminUnban = 5,
  eAdminBanList = 6,
};
enum ObjectRequestType : uint8_t { eObjectInfo = 0, eChunkCacheHits = 1 };
enum ClockEchoType : uint8_t { eClockEchoValue = 0 };

// 0: 16 bytes login constant, uint8 0, int32 version, string name, int32 account; for accounts
// other than -1: string token, uint32 download, uint32 upload. Read step by step by the login
// handler, whose refusals depend on how far the message goes (see DecodeInit).
struct InitPacket
{
  uint8_t mLoginConstant[kLoginConstantSize] = {};
  int32_t mVersion = 0;
  std::string mName;
  int32_t mAccountId = -1;
  std::string mToken;
  uint32_t mDownloadBandwidth = 0;
  uint32_t mUploadBandwidth = 0;
};

// How far DecodeInit got; each value the login handler answers differently.
enum class InitDecode
{
  eComplete,        // every field the account needs is there
  eShortConstant,   // fewer than 16 bytes after the id
  eCutAfterConstant,// the 0 byte, the version or the name terminator missing
  eCutAfterVersion, // name read, version known, account missing
  eCutAfterAccount, // account read (not -1), token or bandwidths missing
};

// 1: position, velocity, yaw, pitch, flags (bit 0 moving, bit 1 impact follows), exertion
// [, impact speed].
struct PositionPacket
{
  Fpt3 mPosition, mVelocity;
  float mYaw = 0, mPitch = 0;
  uint8_t mFlags = 0;
  float mExertion = 0;
  bool mHasImpact = false;
  float mImpactSpeed = 0;
};

// 2: the chat line; a leading "!" marks a command.
struct ChatPacket { std::string mText; };

// 3/0.
struct ProjectileFirePacket
{
  int32_t mClientClock = 0;
  uint32_t mWeaponInvID = 0;
  int32_t mSpreadSeed = 0;
  float mRotation[4] = {};
  Fpt3 mMuzzle, mShooterVelocity;
};

// 3/1: hit kinds 0 player, 1 NPC, 2 object carry a target id and hit data, 3 a voxel.
struct MeleeAttackPacket
{
  uint32_t mWeaponInvID = 0;
  Fpt3 mOrigin, mDirection;
  bool mHit = false;
  uint8_t mHitKind = 0;
  Fpt3 mHitPoint;
  Ipt3 mVoxel;
  int32_t mTargetID = 0;
  Fpt3 mHitData;
};

// 4/0 and 4/2: one weapon by inventory id.
struct WeaponPacket { uint32_t mWeaponInvID = 0; };
// 4/1.
struct ChangeAmmoPacket { uint32_t mWeaponInvID = 0; uint32_t mAmmo = 0; };

// 5/0, and 5/1 after its material id: shape 3 an origin and corner offsets, shapes 0 to 2 a
// size and centre (shape 2 an extension too).
struct MineVoxelsPacket
{
  int32_t mMaterial = -1; // 5/1 only
  uint8_t mShape = 0;
  Ipt3 mOrigin;
  std::vector<Fpt3> mCorners;
  float mSize = 0;
  Ipt3 mExtension;
};

// 5/2: a wire from the start point (on the object of that id, 0 for none) to the end point.
struct WireConnectPacket
{
  Fpt3 mStart;
  int32_t mStartObject = 0;
  Fpt3 mEnd;
  int32_t mEndObject = 0;
};
// 5/3: cut segment i (points i and i + 1) out of the wire.
struct WireRemovePacket { int32_t mWire = 0; int32_t mSegment = 0; };

// 5/4 and 5/5 (5/5 has no material): a grid of (nx + 1) x (ny + 1) x (nz + 1) cubes or one.
struct CubesPacket
{
  bool mGrid = false;
  int32_t mMaterial = -1;
  float mCubeSize = 0;
  Fpt3 mOrigin;
  Ipt3 mGridSize;
};

// 6/0.
struct StartCraftingPacket { int32_t mRecipe = -1; float mAmount = 0; };

// 7/0.
struct ViewRangePacket { float mViewRange = 0; float mObjectRange = 0; };
// 7/1.
struct FileRequestPacket { std::vector<std::string> mFiles; };
// 7/3, 10/0, 10/1, 12/0, 12/1, 12/3, 12/4, 8/4/0: one on/off byte.
struct FlagPacket { bool mOn = false; };

// 8/0: kind 0 NPC (id, action), 1 player (id), 2 object (id, action).
struct InteractTargetPacket { uint8_t mKind = 0; int32_t mID = 0; int32_t mAction = 0; };
// 8/1: request types 3, 4 (player, kind), 6, 10 (name), 9 (player), 11, 13 (quest).
struct InteractRequestPacket
{
  uint8_t mRequest = 0;
  int32_t mID = 0;
  uint8_t mKind = 0;
  std::string mName;
};
// 8/3: sub 0 fuel (ObjectID, amount; type -1 takes the fuel out, any amount), 1 recipe (index, -1 clears;
// amount), 2 start, 3 take output, 4 stop.
struct SmelterPacket
{
  uint8_t mSub = 0;
  ObjectID mFuel;
  int32_t mRecipe = -1;
  float mAmount = 0;
};
// 8/4: sub 0 on flag, 1 inventory id and amount (0 or less: as much as fits), 2 nothing.
struct GeneratorPacket { uint8_t mSub = 0; bool mOn = false; uint32_t mInvID = 0; float mAmount = 0; };
// 8/5/0, 8/6/0 and 8/8/0: direction, inventory id, amount.
struct TransferPacket { uint8_t mDirection = 0; uint32_t mInvID = 0; float mAmount = 0; };
// 8/6: sub 0 a transfer, 1 a state byte (1 lock, 2 accept).
struct TradePacket { uint8_t mSub = 0; TransferPacket mTransfer; uint8_t mState = 0; };
// 8/8: code 0 a transfer (directions 0 to 3), 1 the deal ends (a byte: 0 cancel, 1 confirm), 2 the
// window shows: send the lists again (nothing follows).
enum VendorCode : uint8_t { eVendorTransfer = 0, eVendorEndDeal = 1, eVendorSendLists = 2 };
struct VendorPacket { uint8_t mSub = eVendorTransfer; TransferPacket mTransfer; uint8_t mAction = 0; };

// 9/0.
struct UseItemPacket { int32_t mItem = -1; float mAmount = 0; };
// 9/1: carried flag, position, a zero vector, yaw, and the building's inventory id when not carried.
struct PlaceObjectPacket { bool mCarried = false; Fpt3 mPosition; float mYaw = 0; uint32_t mInvID = 0; };
// 9/2.
struct ItemActionPacket { uint32_t mArmorInvID = 0; };
// 9/3: kinds 0 to 2 an id and amount, 5 an ammunition type and count, 3 and 4 an inventory id.
struct DropItemPacket
{
  uint8_t mKind = 0;
  int32_t mID = 0;
  float mAmount = 0;
  uint32_t mAmmo = 0;
  int32_t mCount = 0;
};

// 12/2.
struct HotkeyPacket { int32_t mSlot = 0; bool mSet = false; int32_t mWeapon = -1; };
// 12/6.
struct CreatePlayerPacket { int32_t mAvatar = 0; };

// 15/0: the action name, then the input state it fired with (0 press, 1 repeat, 2 held, 3
// release), which the server does not use.
struct ActionFiredPacket { std::string mAction; uint8_t mState = 0; };
// 15/1 (the source), 15/2 (the audio id), 17/0 (the object id), 18/0 (the echoed clock).
struct IntPacket { int32_t mValue = 0; };

// 16/2.
struct SlayPacket { std::string mUserName; std::string mReason; };
// 16, every command: noclip (0) and its restriction (1) carry the user name and the flag; slay
// (2), kick (3) and ban (4) the user name and the message text; unban (5) the user name; the ban
// list (6) nothing.
struct AdminCommandPacket
{
  AdminCommandType mCommand = eAdminBanList;
  std::string mUserName;
  std::string mText;
  bool mFlag = false;
};

// 17/1: answers for the n oldest pending hash-only chunk records; bit i set when the client's
// cache holds chunk i.
struct ChunkCacheHitsPacket
{
  uint32_t mCount = 0;
  std::vector<uint8_t> mBitmap;
  bool Has(uint32_t i) const { return i < mCount && (mBitmap[i / 8] >> (i % 8)) & 1; }
};
// The client's stream control (7/3: 1 send more map data, 0 pause), a whole message ready to
// send.
PacketData EncodeMapFlow(bool ready);

// The login message, read as far as it goes: a short message is refused by how far it got.
InitDecode DecodeInit(PacketData& packet, InitPacket& out);

int Decode(PacketData& packet, PositionPacket& out);
// Which vector of a whole movement message (id at byte 0) holds a value that is not a number:
// "position", else "speed", else null (also for a message too short to hold them).
const char* NanMovementVector(const PacketData& message);
int Decode(PacketData& packet, ChatPacket& out);
int Decode(PacketData& packet, ProjectileFirePacket& out);
int Decode(PacketData& packet, MeleeAttackPacket& out);
int Decode(PacketData& packet, WeaponPacket& out);
int Decode(PacketData& packet, ChangeAmmoPacket& out);
// `withMaterial` for 5/1.
int Decode(PacketData& packet, MineVoxelsPacket& out, bool withMaterial);
// `withMaterial` for 5/4.
int Decode(PacketData& packet, CubesPacket& out, bool withMaterial);
int Decode(PacketData& packet, WireConnectPacket& out);
int Decode(PacketData& packet, WireRemovePacket& out);
int Decode(PacketData& packet, StartCraftingPacket& out);
int Decode(PacketData& packet, ViewRangePacket& out);
int Decode(PacketData& packet, FileRequestPacket& out);
int Decode(PacketData& packet, FlagPacket& out);
int Decode(PacketData& packet, InteractTargetPacket& out);
int Decode(PacketData& packet, InteractRequestPacket& out);
int Decode(PacketData& packet, SmelterPacket& out);
int Decode(PacketData& packet, GeneratorPacket& out);
int Decode(PacketData& packet, TransferPacket& out);
int Decode(PacketData& packet, TradePacket& out);
int Decode(PacketData& packet, VendorPacket& out);
int Decode(PacketData& packet, UseItemPacket& out);
int Decode(PacketData& packet, PlaceObjectPacket& out);
int Decode(PacketData& packet, ItemActionPacket& out);
int Decode(PacketData& packet, DropItemPacket& out);
int Decode(PacketData& packet, HotkeyPacket& out);
int Decode(PacketData& packet, CreatePlayerPacket& out);
int Decode(PacketData& packet, ActionFiredPacket& out);
int Decode(PacketData& packet, IntPacket& out);
int Decode(PacketData& packet, SlayPacket& out);
// `maxCount`: the number of pending records the answer may cover.
int Decode(PacketData& packet, ChunkCacheHitsPacket& out, uint32_t maxCount = kMaxChunkCacheAnswers);

// The client's writers: each builds its whole message (id, sub-type, fields) in a fresh buffer.
// The login message always carries the token and both bandwidths. A message without fields is
// StartClientMessage alone; where one record serves several messages the writer takes the
// message's id or sub-type.
PacketData StartClientMessage(uint8_t id, int16_t subType);
PacketData Encode(const InitPacket& message);
PacketData Encode(const PositionPacket& message);
PacketData Encode(const ChatPacket& message);
PacketData Encode(const ProjectileFirePacket& message);
PacketData Encode(const MeleeAttackPacket& message);
// 4/0 and 4/2.
PacketData Encode(ReloadType sub, const WeaponPacket& message);
PacketData Encode(const ChangeAmmoPacket& message);
// 5/0, and 5/1 with the material.
PacketData Encode(MiningType sub, const MineVoxelsPacket& message);
// 5/5, and 5/4 with the material.
PacketData Encode(MiningType sub, const CubesPacket& message);
PacketData Encode(const WireConnectPacket& message);
PacketData Encode(const WireRemovePacket& message);
PacketData Encode(const StartCraftingPacket& message);
PacketData Encode(const ViewRangePacket& message);
PacketData Encode(const FileRequestPacket& message);
PacketData Encode(uint8_t id, uint8_t sub, const FlagPacket& message);
PacketData Encode(const InteractTargetPacket& message);
PacketData Encode(const InteractRequestPacket& message);
PacketData Encode(const SmelterPacket& message);
PacketData Encode(const GeneratorPacket& message);
// 8/5: the transfer after its own sub-type byte 0.
PacketData EncodeContainerTransfer(const TransferPacket& message);
PacketData Encode(const TradePacket& message);
PacketData Encode(const VendorPacket& message);
PacketData Encode(const UseItemPacket& message);
PacketData Encode(const PlaceObjectPacket& message);
PacketData Encode(const ItemActionPacket& message);
PacketData Encode(const DropItemPacket& message);
PacketData Encode(const HotkeyPacket& message);
PacketData Encode(const CreatePlayerPacket& message);
PacketData Encode(const ActionFiredPacket& message);
PacketData Encode(uint8_t id, uint8_t sub, const IntPacket& message);
PacketData Encode(const SlayPacket& message);
PacketData Encode(const AdminCommandPacket& message);
PacketData Encode(const ChunkCacheHitsPacket& message);
// 11/0: the client took the server's position correction.
PacketData EncodeCorrectionAck();
// 12/5: the client has loaded what the game start sent.
PacketData EncodePlayerLoaded();
// 8/7: the dead player asks to live again.
PacketData EncodeRespawn();
// 18/0: the game clock exactly as the server sent it.
PacketData EncodeClockEcho(int32_t clock);
