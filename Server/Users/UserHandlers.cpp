/*
 * Decides what becomes of each message a client sends. User::Receive counts its bytes and, before
 * login, lets only the login message through; afterwards Dispatch finds the table entry, runs its
 * checks in a fixed order and calls the User member. Handlers with an entry of their own rely on
 * those checks and need not test what Decode returns, while group handlers must check for
 * themselves. Refusals meet in RefuseWith, which marks the connection for closing at a limit.
 * ReceiveLoaded, ReceiveClockEcho and ReceiveCreatePlayer move a user towards the game in that
 * order, each depending on the state set before it.
 */
#include "Server/Users/UserHandlers.h"

#include "Server/Engine/GameClock.h"
#include "Server/Engine/ServerStats.h"
#include "Shared/Protocol/ClientMessageTable.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/DamageData.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/World/ObjectRef.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"

#include <array>
#include <string>

namespace
{
constexpr uint8_t kInGame = kInGameState;
// 0x1F is the sum of the five state bits (1 + 2 + 4 + 8 + 16), so an entry with this mask accepts
// each state that StateBit knows.
constexpr uint8_t kLoggedIn = kLoggedInStates;
constexpr bool kEconomy = true;

// Ids without a message: 13 and everything after the clock echo.
constexpr uint8_t kUnusedClientMessage = 13;

// Row order does not matter as long as no (id, sub-type) pair appears twice, because
// FindUserHandler prefers an exact match over a group row wherever the two stand. The mining rows
// share one handler but are listed one by one, so a mining sub-type without a row finds no entry
// and is refused.
constexpr std::array kHandlers = {
  UserHandler{ePosition, kNoSubType, kInGame, &User::ReceivePacketPosition},
  UserHandler{eChat, kNoSubType, kInGame, &User::ReceivePacketConsole},
  UserHandler{eWeaponFire, eProjectileFire, kInGame, &User::ReceiveProjectileFire},
  UserHandler{eWeaponFire, eMeleeAttack, kInGame, &User::ReceiveMeleeAttack},
  UserHandler{eReloadWeapon, eReload, kInGame, &User::ReceiveUnload},
  UserHandler{eReloadWeapon, eChangeAmmo, kInGame, &User::ReceiveChangeAmmo},
  UserHandler{eReloadWeapon, eWeaponSwap, kInGame, &User::ReceiveWeaponSwap},
  UserHandler{eMining, eMineVoxels, kInGame, &User::ReceivePacketMining},
  UserHandler{eMining, ePlaceVoxels, kInGame, &User::ReceivePacketMining},
  UserHandler{eMining, eWireConnect, kInGame, &User::ReceivePacketMining},
  UserHandler{eMining, eWireRemove, kInGame, &User::ReceivePacketMining},
  UserHandler{eMining, eAddCubes, kInGame, &User::ReceivePacketMining},
  UserHandler{eMining, eRemoveCubes, kInGame, &User::ReceivePacketMining},
  UserHandler{eCrafting, eStartCrafting, kInGame, &User::ReceiveStartCrafting, kEconomy},
  UserHandler{eCrafting, eCancelCrafting, kInGame, &User::ReceiveCancelCrafting, kEconomy},
  UserHandler{eUserOptions, eViewRange, kLoggedIn, &User::ReceiveViewRange},
  UserHandler{eUserOptions, eFileRequest, kLoggedIn, &User::ReceiveFileRequest},
  UserHandler{eUserOptions, eMapFlow, kLoggedIn, &User::ReceiveMapFlow},
  UserHandler{eInteract, eInteractTarget, kInGame, &User::InteractTarget, kEconomy},
  UserHandler{eInteract, eInteractRequest, kInGame, &User::InteractRequest, kEconomy},
  UserHandler{eInteract, eGrappleDetach, kInGame, &User::ReceiveGrappleDetach},
  UserHandler{eInteract, eSmelter, kInGame, &User::InteractSmelterMenu, kEconomy},
  UserHandler{eInteract, eGenerator, kInGame, &User::InteractGeneratorMenu, kEconomy},
  UserHandler{eInteract, eContainer, kInGame, &User::InteractContainerMenu, kEconomy},
  UserHandler{eInteract, eTrade, kInGame, &User::InteractTradeMenu, kEconomy},
  UserHandler{eInteract, eRespawn, kInGame, &User::ReceiveRespawn},
  UserHandler{eInteract, eVendor, kInGame, &User::InteractVendorMenu, kEconomy},
  UserHandler{eInteract, eCloseMenu, kInGame, &User::ReceiveStopInteracting},
  UserHandler{eInventory, eUseItem, kInGame, &User::ReceiveUseItem},
  UserHandler{eInventory, ePlaceObject, kInGame, &User::ReceivePlaceObject},
  UserHandler{eInventory, eItemAction, kInGame, &User::ReceiveItemAction},
  UserHandler{eInventory, eDropItem, kInGame, &User::ReceiveDropItem, kEconomy},
  UserHandler{eStatusRequest, eServerStatus, kLoggedIn, &User::ReceiveServerStatusRequest},
  UserHandler{eStatusRequest, ePlayerStats, kLoggedIn, &User::ReceivePlayerStatsRequest},
  UserHandler{eJump, eCorrectionAck, kLoggedIn, &User::ReceiveCorrectionAck},
  UserHandler{eJump, eJumpAction, kInGame, &User::ReceiveJump},
  UserHandler{ePlayerInfo, eFlashlight, kInGame, &User::ReceiveFlashlight},
  UserHandler{ePlayerInfo, eNoclip, kLoggedIn, &User::ReceiveNoclip},
  UserHandler{ePlayerInfo, eHotkey, kInGame, &User::ReceiveHotkey},
  UserHandler{ePlayerInfo, eRadarBeacon, kInGame, &User::ReceiveBeacon},
  UserHandler{ePlayerInfo, eEditMode, kInGame, &User::ReceiveEditMode},
  UserHandler{ePlayerInfo, eLoaded, kLoggedIn, &User::ReceiveLoaded},
  UserHandler{ePlayerInfo, eCreatePlayer, kChoosingAvatarState, &User::ReceiveCreatePlayer},
  UserHandler{ePlayerInfo, kAnySubType, kLoggedIn, &User::ReceiveUnknownPlayerInfo},
  UserHandler{eFileTransfer, kNoSubType, kLoggedIn, &User::ReceiveFileTransfer},
  UserHandler{eClientCallback, eActionFired, kInGame, &User::ReceiveActionFired},
  UserHandler{eClientCallback, eEventFired, kInGame, &User::ReceiveEventFired},
  UserHandler{eClientCallback, eQuestSoundDone, kInGame, &User::ReceiveQuestSoundDone},
  UserHandler{eAdminCommand, kAnySubType, kLoggedIn, &User::ReceivePacketAdminCommand},
  UserHandler{eObjectRequest, eObjectInfo, kLoggedIn, &User::ReceiveObjectInfo},
  UserHandler{eObjectRequest, eChunkCacheHits, kInGame, &User::ReceiveChunkCacheHits},
  UserHandler{eClockEcho, eClockEchoValue, kLoggedIn, &User::ReceiveClockEcho},
};

// Turns a login state into its UserStateMask bit, so state 3 gives 8, which is
// kChoosingAvatarState. A state outside the known range gives 0, which matches no mask: the
// message is refused rather than let through.
uint8_t StateBit(int32_t state)
{
  return state >= User::eConnected && state <= User::eInGame ? uint8_t(1u << state) : 0;
}
} // namespace

std::span<const UserHandler> UserHandlers()
{
  return kHandlers;
}

// One pass over the table. An exact match returns at once; a group entry is only remembered, since
// an exact one may still follow. The sub-type is wider than the byte it comes from, so no byte a
// client sends (0 to 255) can equal kAnySubType (-2).
const UserHandler* FindUserHandler(uint8_t id, int16_t subType)
{
  const UserHandler* group = nullptr;
  for (const UserHandler& handler : kHandlers)
  {
    if (handler.mId != id)
      continue;
    if (handler.mSubType == subType)
      return &handler;
    if (handler.mSubType == kAnySubType)
      group = &handler;
  }
  return group;
}

int User::Receive(PacketData& message)
{
  // Counted before the first check, so the statistics include messages that are refused or ignored
  // below.
  if (gServerStats != nullptr)
    gServerStats->AddReceived(message.Size());
  // The connection closes at the end of this drain: what else it sent is not read.
  if (mKickPending)
    return 0;
  // The tests below and Dispatch read the id byte without looking at the size again, so an empty
  // message has to stop here.
  if (message.Size() == 0)
  {
    Refuse(message, "empty message");
    return 0;
  }
  if (mLoggedIn)
  {
    Dispatch(message);
    return 0;
  }
  if (message.mData[0] != eInit)
  {
    RefuseWith(ErrorLog::eError, "Invalid pre login packet recived from: " + mName);
    return 0;
  }
  // Skips the id byte, as the login message does not pass through Dispatch, which sets the
  // position for the others.
  message.mPosition = 1;
  ReceivePacketInit(message);
  return 0;
}

// Expects at least one byte, which Receive has made sure of. The checks run from id to sub-type,
// entry, state, handler, fields and allowance; each relies on the ones before it, and a message
// refused early costs no allowance.
void User::Dispatch(PacketData& message)
{
  uint8_t id = message.mData[0];
  // The login message is refused here once the user is logged in, so a second login cannot run
  // over the first.
  if (id == eInit || id == kUnusedClientMessage || id > eClockEcho)
  {
    RefuseWith(ErrorLog::eError, "Invalid packet recived from: " + mName);
    return;
  }
  int16_t subType = kNoSubType;
  if (HasSubType(id))
  {
    // An id with sub-types needs two bytes before the second one can be read.
    if (message.Size() < 2)
    {
      Refuse(message, "no sub-type");
      return;
    }
    subType = message.mData[1];
  }
  const UserHandler* handler = FindUserHandler(id, subType);
  if (handler == nullptr)
  {
    // A sub-type the group does not know: dropped without a log line.
    RefuseWith(ErrorLog::eDetail, "");
    return;
  }
  // The entry's mask and the single bit of the current state must overlap. A user still choosing
  // an avatar has bit 8 and an in-game entry has 16, so 16 & 8 is 0 and the message is refused.
  if ((handler->mStates & StateBit(mState)) == 0)
  {
    Refuse(message, "not allowed in this state");
    return;
  }
  // Goes to NotHandled instead of RefuseWith: a message this server does not support yet must not
  // bring an honest client closer to being disconnected.
  if (handler->mHandle == nullptr)
  {
    NotHandled(message);
    return;
  }
  // Group entries skip the catalogue check, so their handlers have to test their own fields. For
  // the others this check is what lets a handler ignore the result of Decode.
  if (handler->mSubType != kAnySubType && CheckClientMessage(message) == nullptr)
  {
    RefuseMalformed(message);
    return;
  }
  // Take runs only for economy entries, and last, so only a message that is about to be handled
  // uses up allowance.
  if (handler->mEconomy && !mEconomyAllowance.Take())
  {
    RefuseWith(ErrorLog::eWarning, "Refused item message from " + Describe() + ": more than " +
                                       FloatToShortString(kEconomyBurst) + " in a row or " +
                                       FloatToShortString(kEconomyPerSecond) + " a second");
    return;
  }
  // The first field is at index 1 after a lone id, or at 2 after id and sub-type. Decode in the
  // handlers reads from this position.
  message.mPosition = subType == kNoSubType ? 1 : 2;
  (this->*handler->mHandle)(message);
}

// The one place where refusals count towards closing the connection; refusing in any other way
// would escape the limit. An empty line counts the refusal without writing to the log.
void User::RefuseWith(int level, const std::string& line)
{
  ++mRefusedMessages;
  ++mManager.mMessagesRefused;
  if (!line.empty())
    LOG_WRITE(level, line);
  // Only sets a flag, which Receive tests before reading further messages. Testing the flag here
  // as well keeps the warning to one line per connection.
  if (mRefusedMessages >= kRefusedMessageLimit && !mKickPending)
  {
    LOG_WARNING("Closing connection of " + Describe() + ": " + std::to_string(mRefusedMessages) +
                " refused messages");
    mKickPending = true;
  }
}

// A movement that is not a number names its vector, as a host reading the log expects.
void User::RefuseMalformed(const PacketData& message)
{
  // Only a position message is searched for a vector that is not a number. A null result means
  // that it is malformed in some other way and gets the general line.
  const char* nanVector = message.mData[0] == ePosition ? NanMovementVector(message) : nullptr;
  if (nanVector != nullptr)
    RefuseWith(ErrorLog::eError, std::string("NAN ") + nanVector + " update from: " + mName);
  else
    Refuse(message, "malformed");
}

void User::Refuse(const PacketData& message, const char* reason)
{
  // An empty message has no id byte to read, so the log shows "none" for it.
  std::string id = message.Size() == 0 ? "none" : std::to_string(message.mData[0]);
  RefuseWith(ErrorLog::eWarning, "Refused message from " + Describe() + ": " + reason + ", id " + id + ", " +
                                     std::to_string(message.Size()) + " bytes, state " + std::to_string(mState));
}

// Counts for the server and for this user, but leaves mRefusedMessages alone, so these messages
// never lead to a kick by themselves.
void User::NotHandled(const PacketData& message)
{
  ++mManager.mMessagesRefused;
  ++mUnhandledMessages;
  // Only the first kUnhandledMessagesLogged messages of a user are logged, so a client that keeps
  // sending one cannot fill the log. The counters go on.
  if (mUnhandledMessages > kUnhandledMessagesLogged)
    return;
  uint8_t id = message.mData[0];
  // Worked out again from the bytes because Dispatch passes only the message. FindClientMessage
  // may know no name for the pair, hence the "unknown" below.
  int16_t subType = HasSubType(id) && message.Size() > 1 ? message.mData[1] : kNoSubType;
  const ClientMessageInfo* info = FindClientMessage(id, subType);
  LOG_WARNING(std::string("Message not handled by this server: ") + (info ? info->mName : "unknown") + " from " +
              Describe());
}

void User::ReceiveViewRange(PacketData& message)
{
  ViewRangePacket packet;
  Decode(message, packet);
  mMaxViewRange = packet.mViewRange;
  mObjectRange = packet.mObjectRange;
}

void User::ReceiveFileRequest(PacketData& message)
{
  FileRequestPacket packet;
  Decode(message, packet);
  for (const std::string& hash : packet.mFiles)
    mFileTransfers->QueueFile(hash);
  // Set for an empty list too: a client that needs no files has still answered.
  mFileListReceived = true;
}

void User::ReceiveMapFlow(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  mMapFlow = packet.mOn;
}

void User::ReceiveServerStatusRequest(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  mStatusSubscribed = packet.mOn;
}

void User::ReceivePlayerStatsRequest(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  // Only the change from off to on sends the statistics at once; repeating "on" sends nothing
  // here. Without a player the subscription is kept but there is nothing to send yet.
  bool subscribing = packet.mOn && !mStatsSubscribed;
  mStatsSubscribed = packet.mOn;
  if (subscribing && mPlayer != nullptr)
    mPlayer->SendPlayerStats();
}

// More acknowledgements than corrections sent would let later corrections count as answered.
void User::ReceiveCorrectionAck(PacketData&)
{
  if (mPendingCorrections > 0)
    --mPendingCorrections;
}

void User::ReceiveNoclip(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  // Harvesting and picking up objects are refused while this flag is set.
  mNoclip = packet.mOn;
  mManager.SendMessageToAll(mName + (mNoclip ? " is using noclip" : " has ceased noclip"));
}

// Loaded at any other time than after the game start is a refused message.
void User::ReceiveLoaded(PacketData&)
{
  // The table lets this message in from any login state, so the order is enforced here, with a log
  // line of its own.
  if (mState != eGameStartSent)
  {
    RefuseWith(ErrorLog::eError, "User sent loaded packet at wrong time: " + mName);
    return;
  }
  LOG_DETAIL("User has started game: " + mName);
  // The user does not enter the game yet. The next clock echo with a positive ping finds this
  // state and goes on from there.
  mState = eLoaded;
}

// Reached through the group entry, for player info sub-types that have no entry of their own.
void User::ReceiveUnknownPlayerInfo(PacketData&)
{
  RefuseWith(ErrorLog::eError, "Invalid PlayerInfo updateType recived from: " + mName);
}

void User::ReceiveFileTransfer(PacketData& message)
{
  if (mFileTransfers->Receive(message) < 0)
    Refuse(message, "file transfer");
}

void User::ReceivePacketAdminCommand(PacketData& message)
{
  // A user who is not an admin gets an answer, but the message is not counted as refused.
  if (!IsAdmin())
  {
    SendMessage("You are not an admin");
    return;
  }
  uint8_t command = message.mData[1];
  if (command > eAdminBanList)
  {
    RefuseWith(ErrorLog::eError, "Invalid AdminCommand updateType recived from: " + mName);
    return;
  }
  if (command != eAdminSlay)
    return;
  SlayPacket slay;
  // This handler sits behind a group entry, so the fields have not been checked and the result of
  // Decode matters here.
  if (Decode(message, slay) < 0)
  {
    Refuse(message, "malformed");
    return;
  }
  User* target = mManager.FindUserByName(slay.mUserName);
  if (target == nullptr)
    SendMessage("Username not found: " + slay.mUserName);
  else if (target->mPlayer != nullptr && !target->mPlayer->mAlive)
    SendMessage("Player " + slay.mUserName + " is already dead");
  else if (target->mPlayer != nullptr)
  {
    target->DamagePlayer(DamageData(10000.0f, 10000.0f, 1.0f, 2.0f), ObjectRef(), false);
    mManager.SendMessageToAll(target->mName + " was slain " + slay.mReason);
  }
}

void User::ReceiveClockEcho(PacketData& message)
{
  IntPacket echo;
  Decode(message, echo);
  uint32_t clock = static_cast<uint32_t>(gGameClock);
  // Subtracting as unsigned keeps the result right when the clock wraps: an echo of 4294967290
  // answered at clock 4 gives a ping of 10. An echo from the future comes out negative and is
  // ignored, as is a ping of zero.
  int32_t ping = static_cast<int32_t>(clock - static_cast<uint32_t>(echo.mValue));
  if (ping <= 0)
    return;
  mPing = static_cast<float>(ping);
  bool first = mFirstPing;
  mFirstPing = false;
  Send(UserMessages::PingResult(first, static_cast<int32_t>(clock), ping), first ? 3 : 1, 0, 2);
  // In other states an echo only updates the ping. From eLoaded it also moves the user on: an
  // account that already has a player enters the game, any other is asked to choose an avatar.
  if (mState != eLoaded)
    return;
  if (mManager.FindPlayerById(mAccountId) != nullptr)
  {
    GameStarted(false);
    return;
  }
  // ReceiveCreatePlayer is accepted in this state alone, so without this change the answer to the
  // request would be refused.
  mState = eChoosingAvatar;
  Send(UserMessages::ChooseAvatar());
}

void User::ReceiveCreatePlayer(PacketData& message)
{
  CreatePlayerPacket packet;
  Decode(message, packet);
  uint32_t avatars = gNPCs != nullptr ? gNPCs->GetAvatarCount() : 0;
  // The unsigned cast turns a negative index into a huge one, so a single comparison covers both
  // ends. Without NPC data the count is 0 and each choice is rejected; the state stays the same,
  // so the client can choose again.
  if (static_cast<uint32_t>(packet.mAvatar) >= avatars)
    return;
  if (mManager.FindPlayerById(mAccountId) != nullptr)
    LOG_ERROR("Tried to create player but player already exists: " + mName);
  else
    mManager.AddPlayer(std::make_unique<Player>(mAccountId, packet.mAvatar));
  GameStarted(true);
}

void User::ReceiveFlashlight(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr)
    return;
  // Kept on the player and sent to the other users only, as the sender already knows its own
  // flashlight.
  mPlayer->mFlashlight = packet.mOn;
  mManager.SendToOthers(this, UserMessages::UserFlashlight(mAccountId, packet.mOn), 3);
}

void User::ReceiveBeacon(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr)
    return;
  mPlayer->mBeacon = packet.mOn;
  mManager.SendToOthers(this, UserMessages::UserBeacon(mAccountId, packet.mOn), 3);
}

// Switching edit mode off reports what was mined since it was switched on.
void User::ReceiveEditMode(PacketData& message)
{
  FlagPacket packet;
  Decode(message, packet);
  if (mPlayer == nullptr)
    return;
  // With counts of 300 and 100 over 20 seconds, the total is 400, the rate 20 vps and the shares
  // 75 and 25 percent. Amounts are multiplied by the mining scaler, shares are not.
  if (!packet.mOn && !mMiningStats.empty())
  {
    uint32_t total = 0;
    for (const MaterialCount& stat : mMiningStats)
      total += uint32_t(stat.mCount);
    SendMessage(FormatDuration(static_cast<unsigned>(mEditTime)) + " Spent mining " + std::to_string(total) + " at " +
                FloatToString(float(total) / mEditTime, 0) + " vps");
    float scaler = GameRules::Instance().mVoxelMiningScaler;
    for (const MaterialCount& stat : mMiningStats)
    {
      // A material that cannot be found is listed by its number, so its share still shows in the
      // report.
      const MaterialData* material = gMaterials != nullptr ? gMaterials->GetMaterial(stat.mValue) : nullptr;
      SendMessage("Mined: " + (material != nullptr ? material->mName : std::to_string(stat.mValue)) + ":" +
                  FloatToString(float(stat.mCount) * scaler, 1) + " (" +
                  FloatToString(float(stat.mCount) / float(total) * 100.0f, 0) + "%%)");
    }
  }
  else if (!packet.mOn)
    return;
  // Reached when edit mode is switched on or after a report, so the next session starts counting
  // from zero.
  mEditTime = 0.0f;
  mMiningStats.clear();
}

void User::ReceiveJump(PacketData&)
{
  if (mPlayer == nullptr)
    return;
  PlaySoundAt("Jump", mPlayer->GetPosition(), mPlayer->mSpeed);
  // The server only charges the endurance and plays the sound; the position of the player does not
  // change here.
  mPlayer->ChangeEndurance(-GameRules::Instance().mPlayerJumpEndurance);
}
