/*
 * Runs the client's link to the game server: it starts the network, opens and drops the
 * connection, sends messages to it and applies many of the messages that come back. The handlers
 * mostly pass a message on to the global object that owns its subject, and where that object is
 * tested for null the message has no effect without it. Sending and leaving both hinge on mServer,
 * which ServerDisconnected sets to null. Changes to the placed cubes share one exclusive lock
 * through ChangeCubes. The server clock is kept by two methods: AdvanceClock moves it on and
 * ReceivePingResult corrects its drift.
 */
#include "Client/Connection/Connection.h"

#include "Client/Console/Console.h"
#include "Client/FrontEnd/Login.h"
#include "Client/Objects/ObjectManager.h"
#include "Client/Objects/ProjectileManager.h"
#include "Client/Player/LocalPlayer.h"
#include "Client/Render/Graphics.h"
#include "Client/Sky/SkyScene.h"
#include "Client/Sound/SoundManager.h"
#include "Client/State/ClientState.h"
#include "Client/Threads/ThreadPool.h"
#include "Client/World/ChunkReceiver.h"
#include "Client/World/CubeOctTree.h"
#include "Platform/Peer/NatPunchthroughClient.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

Connection* gConnection = nullptr;

namespace
{
constexpr size_t kLoopbackMinimumLength = 7;

// The reliability and priority numbers of PeerTypes.h, and the clock's ordering channel.
constexpr int kReliableOrdered = 3;
constexpr int kUnreliableSequenced = 1;
constexpr int kImmediatePriority = 0;
constexpr int kHighPriority = 1;
constexpr int kClockChannel = 2;

// Removes the first entry equal to value by moving the last entry into its place.
template <class Value>
void RemoveFirst(std::vector<Value>& list, const Value& value)
{
  // The order of the list is not kept, which suits lists searched only for membership. If the
  // match is the last entry it is moved onto itself, and the pop then discards it whatever it
  // holds.
  auto found = std::find(list.begin(), list.end(), value);
  if (found == list.end())
    return;
  *found = std::move(list.back());
  list.pop_back();
}
} // namespace

Connection::Connection()
    : mNetwork("Client")
{
}

// The NAT punchthrough client leaves the peer first; then the network deletes every connection and
// attempt without calling back.
Connection::~Connection() = default;

int Connection::Initialize(Callback<void(const std::string& action, int state)>& actionListener)
{
  // The listener is bound before anything can fail, so it is installed even when -1 is returned.
  actionListener = std::remove_reference_t<decltype(actionListener)>::Bind<&Connection::SendServerAction>(this);
  int port = gClientSettings->GetInt("Client Outgoing Port");
  // The range is checked before the cast to 16 bits, which would otherwise turn 70000 into port
  // 4464 without a word.
  if (port < 0 || port > 65535)
  {
    LOG_ERROR("Client Outgoing Port " + std::to_string(port) + " is no port number");
    return -1;
  }
  if (mNetwork.Init(SocketDescriptor{static_cast<uint16_t>(port), ""}) < 0)
    return -1;
  // Ping and NAT results are bound only once the network has started.
  mNetwork.mPingCallback = decltype(mNetwork.mPingCallback)::Bind<&Connection::OnServerPing>(this);
  mNetwork.mNatCallback = decltype(mNetwork.mNatCallback)::Bind<&Connection::OnNatResult>(this);
  return 0;
}

std::string Connection::HostOf(const ServerListEntry& entry)
{
  std::string loopback = gClientSettings->GetString("Loopback IP");
  // An empty or too short setting falls through to the listed address, even for a server on the
  // same network.
  if (entry.mSameNetwork && loopback.size() >= kLoopbackMinimumLength)
    return loopback;
  return entry.mAddress;
}

void Connection::ConnectToGameServer(const ServerListEntry& entry, bool secure)
{
  gLogin->mServerNumber = entry.mServerNumber;
  mNetwork.ConnectTo(HostOf(entry), entry.mPort, Callback<void(NetConnection*)>::Bind<&Connection::GameServerConnected>(this),
                     Callback<void()>::Bind<&Connection::ConnectFailed>(this), secure ? &entry.mPublicKey : nullptr);
}

void Connection::SendToServer(PacketData message)
{
  if (mServer == nullptr)
  {
    // The flag is cleared only by a send that finds a server, so each outage gives one log line
    // however many messages are dropped.
    if (!mToldNoServer)
      LOG_WARNING("No game server to send to: messages are dropped until the next connection");
    mToldNoServer = true;
    return;
  }
  mToldNoServer = false;
  message.Send(mServer, kReliableOrdered, kHighPriority, 0);
}

void Connection::AdvanceClock(int32_t milliseconds)
{
  // The sum is done unsigned because signed overflow is undefined. A clock of 2147483647 moved on
  // by 1 becomes -2147483648.
  mServerTime = static_cast<int32_t>(static_cast<uint32_t>(mServerTime) + static_cast<uint32_t>(milliseconds));
}

void Connection::ConnectFailed()
{
  gConsole->AddItem("Failed to connect to server");
  gLogin->OnConnectFailed();
}

void Connection::LeaveServer()
{
  if (mServer == nullptr)
    return;
  mNetwork.CloseConnection(mServer, true);
  // Closing from this side does not call the disconnect callback, so it is run by hand to clear
  // mServer and tell the player.
  ServerDisconnected(0);
}

int Connection::ReceiveVoxelChunks(PacketData& message)
{
  if (gChunkReceiver != nullptr)
    gChunkReceiver->QueueCubeData(message);
  return 0;
}

namespace
{
// Runs one change of the placed cubes under the voxel lock held exclusively.
template <class Change>
void ChangeCubes(Change change)
{
  // The lock belongs to the thread pool, so without the pool no change can be made, even if the
  // tree exists.
  if (gCubeOctTree == nullptr || gThreadPool == nullptr)
    return;
  std::unique_lock lock(gThreadPool->VoxelLock());
  change(*gCubeOctTree);
}
} // namespace

void Connection::ReceiveCubeTree(UserMessages::CubeTreePacket& message)
{
  LOG_DETAIL("Loaded " + std::to_string(message.mPackedSize / 1024) + "KB cube data");
  // The packed tree is wrapped in its own PacketData inside the lock, so no holder of the voxel
  // lock sees a half-read tree.
  ChangeCubes([&](CubeOctTree& tree) {
    PacketData stream(message.mStream.data(), uint32_t(message.mStream.size()));
    tree.Read(stream);
  });
}

void Connection::ReceiveCubesAdded(const UserMessages::CubesAddedPacket& message)
{
  ChangeCubes([&](CubeOctTree& tree) { tree.AddCubes(message); });
}

void Connection::ReceiveCubesRemoved(const UserMessages::CubesRemovedPacket& message)
{
  ChangeCubes([&](CubeOctTree& tree) { tree.RemoveCubes(message); });
}

void Connection::ReceiveCubesDamaged(const CombatMessages::CubesDamaged& message)
{
  // The projectile manager does the damage, so the tree argument goes unused, but ChangeCubes
  // still supplies the lock and the check that a tree exists. DamageCubes therefore runs with the
  // voxel lock already held.
  if (gProjectiles != nullptr)
    ChangeCubes([&](CubeOctTree&) { gProjectiles->DamageCubes(message.mExtent, message.mStrength, message.mCentre); });
}

void Connection::ServerDisconnected(int)
{
  // Cleared first, so whatever the login or console code below sends is dropped by SendToServer
  // instead of using the lost connection.
  mServer = nullptr;
  // Login::eInGame already holds while the game is loading, so a loss at that point also gets the
  // long console line and not the login's failure handling.
  if (gLogin->mState == Login::eInGame)
  {
    gConsole->AddLongItem("%ff0000ffDisconnected from server", kDisconnectedDisplayTime, false);
    return;
  }
  gLogin->OnConnectFailed();
  gConsole->AddItem("Lost connection to server");
}

void Connection::CountOutgoing(const PacketData& message, int, int)
{
  ++mTraffic.mMessagesOut;
  mTraffic.mBytesOut += message.Size();
  if (mTraffic.mSent.IsSet() == 0)
    mTraffic.mSent(message);
}

void Connection::OnServerPing(const SystemAddress& address, uint32_t milliseconds)
{
  for (ServerListEntry& entry : gLogin->mServerList)
  {
    SystemAddress candidate;
    // The host comes from HostOf, as it does when connecting, so a server reached through the
    // loopback setting is matched by that address. An entry whose host cannot be set is skipped.
    if (!candidate.SetHost(HostOf(entry)))
      continue;
    candidate.mPort = entry.mPort;
    if (candidate == address)
    {
      // An answer within the same millisecond is stored as 1, so a measured ping is never 0. Only
      // the first matching entry is updated.
      entry.mPing = milliseconds == 0 ? 1 : static_cast<int32_t>(milliseconds);
      return;
    }
  }
}

void Connection::SendServerAction(const std::string& action, int state)
{
  // The comparison is exact and the list holds lower-case names, so an action has to arrive in
  // lower case to be reported.
  if (std::find(mWatchedActions.begin(), mWatchedActions.end(), action) == mWatchedActions.end())
    return;
  SendToServer(Encode(ActionFiredPacket{action, static_cast<uint8_t>(state)}));
}

// The program always has a sound manager; connection tests may run without one.
void Connection::ReceiveSound3D(const UserMessages::Sound3DPacket& message)
{
  if (gSound)
    gSound->ReceiveSound3D(message);
}

void Connection::ReceiveSound2D(const UserMessages::Sound2DPacket& message)
{
  if (gSound)
    gSound->ReceiveSound2D(message);
}

void Connection::ReceiveConsole(const UserMessages::ConsolePacket& message)
{
  // A message on a channel other than these two is ignored without a log line.
  if (message.mChannel == UserMessages::eSystemChannel)
    gConsole->AddItem(message.mText);
  else if (message.mChannel == UserMessages::eChatChannel)
    gConsole->AddLongItem(message.mText, gConsole->DefaultDisplayTime(), true);
}

void Connection::ReceiveActionWatchAdded(const UserMessages::ActionWatchPacket& message)
{
  // Duplicates are kept: an action added twice stays watched until it has been removed twice.
  mWatchedActions.push_back(ToLower(message.mAction));
}

void Connection::ReceiveActionWatchRemoved(const UserMessages::ActionWatchPacket& message)
{
  RemoveFirst(mWatchedActions, ToLower(message.mAction));
}

void Connection::ReceiveEventWatchAdded(const UserMessages::EventWatchPacket& message)
{
  if (gLocalPlayer != nullptr)
    gLocalPlayer->AddWindowEvent(message.mEvent);
}

void Connection::ReceiveEventWatchRemoved(const UserMessages::EventWatchPacket& message)
{
  if (gLocalPlayer != nullptr)
    gLocalPlayer->RemoveWindowEvent(message.mEvent);
}

void Connection::ReceiveGameClock(const UserMessages::GameClockPacket& message)
{
  // The clock value goes back at immediate priority to keep queueing time out of the echo's
  // journey. It uses a channel apart from channel 0, where SendToServer orders its messages.
  EncodeClockEcho(message.mClock).Send(mServer, kUnreliableSequenced, kImmediatePriority, kClockChannel);
}

// The first result sets the clock; later ones slew it by a tenth of the error (at least 1 ms)
// while the half round trip is smoothed. Clock values wrap as unsigned 32-bit numbers.
void Connection::ReceivePingResult(const UserMessages::PingResultPacket& message)
{
  // Half the round trip in seconds: 80 ms gives 80 * 0.0005 = 0.04.
  float halfPing = static_cast<float>(message.mRoundTrip) * 0.0005f;
  uint32_t serverClock = static_cast<uint32_t>(message.mServerClock);
  if (message.mFirst)
  {
    mServerTime = static_cast<int32_t>(serverClock + message.mRoundTrip / 2);
    mSmoothedHalfPing = halfPing;
    mHalfPing = static_cast<int32_t>(message.mRoundTrip / 2);
    return;
  }
  // The target uses the half ping smoothed by earlier results; this result's round trip counts
  // from the next one on. With a server clock of 10000 and a half ping of 40, the target is 10040.
  uint32_t target = serverClock + static_cast<uint32_t>(mHalfPing);
  mSmoothedHalfPing -= 0.1f * (mSmoothedHalfPing - halfPing);
  mHalfPing = static_cast<int32_t>(mSmoothedHalfPing * 1000.0f);
  // Reading the unsigned difference as signed gives the short way round the wrap: a clock of 5
  // against a target of 4294967290 is 11 ms ahead, not billions behind.
  int64_t error = static_cast<int32_t>(static_cast<uint32_t>(mServerTime) - target);
  int64_t size = std::llabs(error);
  // An error of 60 moves the clock by 6 and an error of 5 by 1, since 5 / 10 alone would be 0 and
  // small errors would never close. Zero is kept out of the minimum, or a correct clock would be
  // pushed off by 1 ms.
  int64_t step = size <= 1 ? size : std::max<int64_t>(1, size / 10);
  AdvanceClock(static_cast<int32_t>(error < 0 ? step : -step));
}

int Connection::ReceiveObjects(PacketData& message)
{
  // Receive discards this result, because only messages of id 0 pass theirs on.
  return gObjects != nullptr ? gObjects->ReceiveObjectPacket(message) : 0;
}

void Connection::ReceiveViewRange(const UserMessages::ViewRangePacket& message)
{
  if (gGraphics)
    gGraphics->ClampToServerViewRange(message.mViewRange);
}

void Connection::ReceiveTimeOfDay(const UserMessages::TimeOfDayPacket& message)
{
  if (gSkyScene)
    gSkyScene->SetTimeOfDay(message.mTimeOfDay);
}

void Connection::ReceiveServerStatus(const UserMessages::ServerStatus& message)
{
  // Each status replaces the previous one whole.
  mWindows.mServerStatus = message;
}

void Connection::ReceivePlayerStats(const UserMessages::PlayerStatsPacket& message)
{
  if (mHooks.mPlayerStats.IsSet() == 0)
    mHooks.mPlayerStats(message);
}
