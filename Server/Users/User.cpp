/*
 * Runs one client's session on the server: sets up its streams, updates it each step, turns game
 * events into messages and winds it all down at the end. Calc refills a byte budget from elapsed
 * time and lets file transfers draw on it before it steps the linked player. The senders build a
 * message with UserMessages and pass it to Send, which drops it once mConnection is null, or to
 * the manager's SendToOthers for the other clients. At the end the connection is cleared first,
 * then offers go back, the player's place is settled and the manager destroys the user.
 */
#include "Server/Users/User.h"

#include "Server/Engine/GameClock.h"
#include "Server/Players/Player.h"
#include "Server/Engine/SinglePlayer.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/ObjectVisibility.h"
#include "Server/Streaming/MapStream.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/FileSystem/FileTransferManager.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Model/ModelManager.h"
#include "Shared/Network/NetConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The three sender callbacks read mConnection when they run, not when they are built, so they can
// be set up here although the manager sets the connection only after construction. They capture
// this, which is why a user must stay at one address.
User::User(UserManager& manager, float mapBandwidth)
    : mMapBandwidth(mapBandwidth)
    , mFileTransfers(std::make_unique<FileTransferManager>())
    , mManager(manager)
{
  mFileTransfers->SetSender([this](PacketData& message) { message.Send(mConnection); });
  // Chunk messages go reliable ordered, low priority, on ordering channel 1.
  mMapStream = std::make_unique<MapStream>(gVoxelTree != nullptr ? &gVoxelTree->mRoot : nullptr,
                                           manager.GetCompressionLevel(),
                                           [this](PacketData& message) { message.Send(mConnection, 3, 3, 1); });
  // Without world objects mObjectVisibility stays null, so code that uses it has to test it.
  if (gObjects != nullptr)
    mObjectVisibility = std::make_unique<ObjectVisibility>(*gObjects, manager.GetCompressionLevel(),
                                                           [this](PacketData& message) { Send(message); });
}

User::~User()
{
  // A user that goes without Disconnect (the manager's end) still gives its offers back.
  CancelTrade();
  // Must come before DetachPlayer, which clears mPlayer: the sell offer goes back to that player.
  CloseVendor();
  DetachPlayer();
  // 0 is the field's starting value and stands for no id held, so only another value goes back to
  // the pool.
  if (mLoginSerial != 0)
    mManager.mRequestIds.ReleaseID(static_cast<int32_t>(mLoginSerial));
}

void User::Disconnect(int)
{
  // Cleared before the trade and vendor close, so that whatever they send to this user ends in
  // Send's null check.
  mConnection = nullptr;
  LOG_DETAIL("User Disconnected: " + mName);
  CancelTrade();
  CloseVendor();
  if (mLoggedIn)
  {
    mManager.mInvitations.DropAccount(mAccountId);
    mManager.SendToOthers(this, UserMessages::UserLeft(mAccountId), 3);
    if (mPlayer != nullptr)
      LeaveWorld(*mPlayer);
    if (gSinglePlayer != nullptr)
      gSinglePlayer->PlayerLeft();
  }
  // Has to stay last: the user is destroyed here and no member may be touched afterwards.
  mManager.DestroyUser(this);
}

// The player stays in the world while its user is away: at the last place the server accepted,
// a unit higher so it does not start inside the ground, at rest. A move the server refused is
// never what is kept. A player that has not moved from where the server put it (a spawn spot, or
// the place it was kept at) stays at that place, which is clear of the ground already: leaving
// without moving does not lift it a unit each time.
void User::LeaveWorld(Player& player)
{
  // The accepted place overwrites the current one before either branch adjusts it. Placed at
  // height 12 and last accepted at 12.004, the player is kept at 12; last accepted at 12.5, it is
  // kept at 13.5.
  player.mModelView = player.mLastModelView;
  if (StayedWherePlaced(player))
    player.mModelView.mPos = *mPlacedAt;
  else
    player.mModelView.mPos.mZ += 1.0f;
  player.mSpeed = Fpt3(0, 0, 0);
  player.mLastSpeed = Fpt3(0, 0, 0);
  // Clamped first because converting a double outside the range of unsigned is undefined.
  auto seconds = static_cast<unsigned>(std::clamp(player.mLifetimeStats.mTimePlayed, 0.0, double(UINT32_MAX)));
  LOG_DETAIL("User: " + mName + " has played for a total of: " + FormatDurationLong(seconds));
}

bool User::StayedWherePlaced(const Player& player) const
{
  if (!mPlacedAt)
    return false;
  const Fpt3 away = player.mLastModelView.mPos - *mPlacedAt;
  // Compares squares, which saves the root: the limit is 0.01 * 0.01 = 0.0001. An offset of
  // (0.006, 0, 0.006) gives 0.000072 and counts as the same place; (0.008, 0, 0.008) gives
  // 0.000128 and does not.
  return away.Dot(away) <= kSamePlace * kSamePlace;
}

void User::Kick()
{
  if (mConnection != nullptr)
    mManager.GetNetwork().CloseConnection(mConnection, true);
  mConnection = nullptr;
  // Destroys this user, so callers must not use it after Kick either.
  Disconnect(0);
}

void User::Calc(float dt)
{
  mClockTimer += dt;
  if (mClockTimer > kClockInterval)
  {
    // Subtracting keeps the remainder, so the average rate holds: steps of 0.2 s reach 0.4, send
    // and leave 0.15, and the next step sends again. One call sends at most one clock, however
    // long the step.
    mClockTimer -= kClockInterval;
    SendGameClock();
  }
  mEditTime += dt;
  mChatAllowance.Refill(dt);
  mEconomyAllowance.Refill(dt);
  RefillBudget(dt);
  CalcPositionTimeout(dt);
  mFileTransfers->Update(mByteBudget);
  // Timers, allowances and file transfers above run without a player; the rest needs one.
  if (mPlayer == nullptr)
    return;
  mPlayer->Calc(dt);
  mSpawnWatcher.Calc(dt, *mPlayer);
  if (HasAvatarModel())
    mAvatar.Calc(dt);
}

// With a bandwidth of 100000 and a step of 0.05 s this adds 5000 bytes, up to a cap of 20000.
// After a pause of a whole second the cap holds the burst to 20000 instead of 100000. There is no
// lower bound here, so a budget below zero climbs back at the same rate.
void User::RefillBudget(float dt)
{
  mByteBudget += static_cast<int32_t>(std::trunc(dt * mMapBandwidth));
  float most = kBudgetSeconds * mMapBandwidth;
  if (static_cast<float>(mByteBudget) > most)
    mByteBudget = static_cast<int32_t>(std::trunc(most));
}

void User::AttachPlayer(Player& player)
{
  // Unlinks the previous player first, so it keeps no pointer to this user. Attaching the same
  // player again also goes through this and drops what it carries.
  DetachPlayer();
  mPlayer = &player;
  player.mUser = this;
  BindAvatarModel();
}

void User::BindAvatarModel()
{
  const AvatarData* avatar = gNPCs != nullptr && gNPCs->GetAvatarCount() > 0 ? gNPCs->GetAvatar(0) : nullptr;
  Model* model = avatar != nullptr && !avatar->mFileName.empty() && gModelManager != nullptr
                   ? gModelManager->GetModel(avatar->mFileName)
                   : nullptr;
  // Assigned even when null, so a failed lookup clears an earlier model and HasAvatarModel turns
  // false.
  mAvatar.mModel = model;
  if (model == nullptr)
  {
    // Static, hence shared by all users: the line is logged once per server run, not once per
    // user.
    static bool logged = false;
    if (!logged)
      LOG_INFO("No avatar model could be loaded: shots and blasts pass through players");
    logged = true;
    return;
  }
  mAvatar.SetAnimationState(mAvatar.FindAnimation("Idle"), 0.0f, 1.0f, true);
}

void User::DetachPlayer()
{
  // A player whose mUser already names another user is left alone; only this side's pointer is
  // cleared.
  if (mPlayer != nullptr && mPlayer->mUser == this)
  {
    // Unlinked first, so the drop is not announced to a user that is leaving.
    mPlayer->mUser = nullptr;
    mPlayer->DropCarriedObject();
  }
  mPlayer = nullptr;
}

bool User::IsAdmin() const
{
  return mManager.IsAdminName(ToLower(mName));
}

std::string User::Describe() const
{
  if (!mName.empty())
    return mName;
  // Guards the address read below, as Disconnect and Kick clear the connection while the user
  // still exists.
  if (mConnection == nullptr)
    return "unknown connection";
  return mConnection->mAddress.ToString() + "|" + std::to_string(mConnection->mAddress.mPort);
}

void User::Send(PacketData message, int reliability, int priority, int channel)
{
  // A user whose connection has ended (it is leaving: its trade and vendor close) is told nothing.
  if (mConnection == nullptr)
    return;
  message.Send(mConnection, reliability, priority, channel);
}

// Unreliable, so a lost clock is not resent; Calc sends a fresh one about every 0.25 s.
void User::SendGameClock()
{
  Send(UserMessages::GameClock(gGameClock), 1, 0, 2);
}

void User::SendTimeOfDay(float timeOfDay)
{
  Send(UserMessages::TimeOfDay(timeOfDay));
}

void User::SendVitals(const UserMessages::Vitals& vitals)
{
  Send(UserMessages::VitalsMessage(vitals));
}

void User::SendPosition(const UserMessages::Motion& motion, bool resetViewRange, bool moving, bool alive)
{
  // Weapon fire is ignored while corrections are pending, so each call here needs its
  // acknowledgement from the client.
  ++mPendingCorrections;
  if (resetViewRange)
  {
    mViewRange = kResetViewRange;
    Send(UserMessages::ViewRange(mViewRange));
  }
  Send(UserMessages::PositionCorrection(motion));
  // The last argument is false because the server set this place, not the player's own movement.
  BroadcastPosition(motion, moving, alive, false);
}

void User::BroadcastPosition(const UserMessages::Motion& motion, bool moving, bool alive, bool ownMovement)
{
  uint8_t flags = (moving ? UserMessages::eMovingFlag : 0) | (alive ? UserMessages::eAliveFlag : 0) |
                  (ownMovement ? UserMessages::eOwnMovementFlag : 0);
  mManager.SendToOthers(this, UserMessages::UserState(gGameClock, mAccountId, motion, flags), 1);
}

void User::SendExperience(float experience, uint32_t level)
{
  Send(UserMessages::Experience(experience, level));
}

void User::SendHotkeys(const std::vector<UserMessages::HotkeySlot>& slots)
{
  Send(UserMessages::Hotkeys(slots));
}

void User::SendMessage(const std::string& text)
{
  Send(UserMessages::Console(text));
}

// PlaySoundAt leaves this user out, so it hears the flat sound without a second copy in 3D.
void User::PlaySound(const std::string& name, Fpt3 position, Fpt3 velocity)
{
  Send(UserMessages::Sound2D(name));
  PlaySoundAt(name, position, velocity);
}

void User::PlaySoundAt(const std::string& name, Fpt3 position, Fpt3 velocity)
{
  mManager.SendToOthers(this, UserMessages::Sound3D(name, position, velocity), 3);
}

void User::SendFloatingText(const std::string& text, Fpt3 position, Fpt3 velocity)
{
  Send(UserMessages::FloatingText(text, position, velocity));
}

// This and the window senders below store nothing: the caller passes the complete state each time.
void User::SendNPCWindow(int32_t npcType, int32_t harvestFlags)
{
  Send(UserMessages::NPCWindow(npcType, harvestFlags));
}

void User::SendFurnaceState(const UserMessages::ItemRecord& fuel, int32_t recipe, float amount, float progress,
                            uint32_t state)
{
  Send(UserMessages::FurnaceState(fuel, recipe, amount, progress, state));
}

void User::SendNPCState(int32_t harvestFlags)
{
  Send(UserMessages::NPCState(harvestFlags));
}

void User::SendGeneratorState(const UserMessages::ItemRecord& fuel, uint32_t state, float power)
{
  Send(UserMessages::GeneratorState(fuel, state, power));
}

void User::SendContainerContents(int32_t typeIndex, const std::vector<UserMessages::ItemRecord>& contents)
{
  Send(UserMessages::ContainerContents(typeIndex, contents));
}

void User::SendBatteryState(float charge, float power)
{
  Send(UserMessages::BatteryState(charge, power));
}

void User::SendPlayerStats(const std::vector<UserMessages::PlayerStatsEntry>& users,
                           const UserMessages::StatsBlock& ownLifetime)
{
  Send(UserMessages::PlayerStats(users, ownLifetime));
}
