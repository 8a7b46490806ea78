#pragma once
// The client's connection to the outside: the network (one peer), the connection to the game
// server, the estimate of the server's clock, and the dispatch of every game message the server
// sends to the code that handles it. It carries the login and game start (the login message,
// the answers to the server's game-start messages, loading the content the server decides on),
// the input actions the server wants reported, and the viewing range the server is asked for.
//
// Dispatch is one table of (id, sub-type, handler, the stages of the game start it is allowed
// in); a message out of its stage (a second game start mid-game) is refused with a log line, and
// every message is read whole and checked before its handler acts, so a truncated or malformed
// message is dropped with a log line naming its id and sub-type and the game goes on.
//
// It is also the client of the announce service: a secure connection (the service's key from
// the settings) that logs in or creates an account with the front end's name and password hash,
// receives the account values and the server list, asks for the list again, carries the account
// window's requests, and hosts the NAT punchthrough client that opens routes to listed servers.
// Every message through Shared/Announce's readers and writers; short or unknown ones are logged
// and change nothing.
//
// One global instance (gConnection). Main thread only: every callback runs inside Network::Calc
// of the frame.

#include "Client/Connection/GameHooks.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Network/Callback.h"
#include "Shared/Network/Network.h"
#include "Shared/Protocol/UserMessages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NatPunchthroughClient;
struct ServerListEntry;

class Connection
{
public:
  static constexpr uint8_t kLastMessageId = 18;
  // Seconds a login refusal stays in the console.
  static constexpr float kRejectionDisplayTime = 20.0f;
  static constexpr float kDisconnectedDisplayTime = 60.0f;
  // Where players find a client that matches the server, after a version mismatch.
  static constexpr const char* kUpdateAddress = "https://www.vostrel.example/";

  // Messages and bytes in each direction since the program started, which the status window
  // shows, and a watcher told of each message sent to the game server after it is counted.
  struct Traffic
  {
    uint64_t mMessagesIn = 0;
    uint64_t mBytesIn = 0;
    uint64_t mMessagesOut = 0;
    uint64_t mBytesOut = 0;
    Callback<void(const PacketData& message)> mSent;
  };

  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Reads the viewing ranges, installs SendServerAction as the input manager's action listener
  // and starts the network on "Client Outgoing Port" (missing: any free port). 0, or -1 when the
  // network does not start (logged by the network).
  int Initialize(Callback<void(const std::string& action, int state)>& actionListener);

  // One message from the game server, positioned at its id byte. The handler's result for id 0
  // (negative only when the game start failed, which ends the frame), 0 otherwise.
  int Receive(PacketData& message);

  // Connects to a game server: through "Loopback IP" for a server on the client's own network
  // when that setting is longer than 6 characters, else at the entry's address; with the
  // entry's key when secure.
  void ConnectToGameServer(const ServerListEntry& entry, bool secure);

  // Sends to the game server reliable ordered, high priority, channel 0. Without a server the
  // message is dropped: the first drop after a send that went out is logged, the rest quietly
  // (the game's senders run on after a lost link).
  void SendToServer(PacketData message);

  // Leaves the game server, as its own disconnection would (the same console line).
  void LeaveServer();

  // Connects to the announce service of the settings ("Announce Server Address", "Announce
  // Server Port", "Announce Server Key"), closing an open announce connection quietly first. True
  // when the attempt could not even start: its failure has then been reported already.
  bool ConnectToAnnounce();
  // Sends on the announce connection, reliable ordered, high priority, channel 0; false, with a
  // log line, without one.
  bool SendToAnnounce(PacketData message);
  // Asks the service for its server list again.
  void RequestServerList();
  // Closes the announce connection without a notice to the service or the player.
  void CloseAnnounce();
  // Asks the service to open a route to the listed server; the outcome reaches mNatPunchthrough.
  // False, with a log line, when there is no announce connection or the request cannot go out.
  bool OpenNat(PeerGuid target);

  // Frame step: the server clock moves on by the frame's milliseconds (wrapping).
  void AdvanceClock(int32_t milliseconds);

  // Network callbacks.
  void GameServerConnected(NetConnection* connection);
  void ConnectFailed();
  void ServerDisconnected(int reason);
  void CountOutgoing(const PacketData& message, int reliability, int priority);
  void OnServerPing(const SystemAddress& address, uint32_t milliseconds);
  // The input manager's action listener: reports a watched action to the server.
  void SendServerAction(const std::string& action, int state);
  void OnNatResult(int success, const PeerPacket& packet, PeerGuid target);

  // Announce connection callbacks: connected (sends the login or the account request), the
  // attempt failed, a message, the connection lost (told to the player), released quietly.
  void AnnounceConnected(NetConnection* connection);
  void AnnounceConnectFailed();
  int ReceiveAnnounce(PacketData& message);
  void AnnounceDisconnected(int reason);
  void AnnounceClosed(int reason);

  // Game start: loads the content the server decided on. 0, or the first negative result.
  int InitializeGame();
  // The windows of a running game. 0.
  int CreateGameMenus();

  // The message handlers of the dispatch table, each with its message read whole.
  int ReceiveLoginAccepted(PacketData& message);
  void ReceiveLoginRejected(const UserMessages::LoginRejectedPacket& message);
  int ReceiveGameStart(PacketData& message);
  int ReceiveGameStartDone(PacketData& message);
  void ReceiveWorldMap(UserMessages::WorldMapPacket& message);
  int ReceiveGameRules(PacketData& message);
  int ReceiveChooseAvatar(PacketData& message);
  void ReceiveInGame(const UserMessages::InGamePacket& message);
  // The player's hotkey list replaces the local player's.
  void ReceiveHotkeys(const UserMessages::HotkeysPacket& message);
  // The placed cubes: the game-start tree replaces the client's, the cube messages edit it, each
  // under the voxel lock held exclusively.
  void ReceiveCubeTree(UserMessages::CubeTreePacket& message);
  void ReceiveCubesAdded(const UserMessages::CubesAddedPacket& message);
  void ReceiveCubesRemoved(const UserMessages::CubesRemovedPacket& message);
  void ReceiveCubesDamaged(const CombatMessages::CubesDamaged& message);
  void ReceiveConsole(const UserMessages::ConsolePacket& message);
  // Queues a chunk message for the chunk receiver, which applies it in the frame.
  int ReceiveVoxelChunks(PacketData& message);
  void ReceiveSound3D(const UserMessages::Sound3DPacket& message);
  void ReceiveSound2D(const UserMessages::Sound2DPacket& message);
  int ReceiveFileTransfer(PacketData& message);
  // World objects, floating texts and wires (message 11), for the object manager.
  int ReceiveObjects(PacketData& message);
  void ReceiveActionWatchAdded(const UserMessages::ActionWatchPacket& message);
  void ReceiveActionWatchRemoved(const UserMessages::ActionWatchPacket& message);
  // The local player's window events the server asks to hear of, or no longer.
  void ReceiveEventWatchAdded(const UserMessages::EventWatchPacket& message);
  void ReceiveEventWatchRemoved(const UserMessages::EventWatchPacket& message);
  void ReceiveGameClock(const UserMessages::GameClockPacket& message);
  void ReceivePingResult(const UserMessages::PingResultPacket& message);
  void ReceiveViewRange(const UserMessages::ViewRangePacket& message);
  // The server's time of day, for the sky.
  void ReceiveTimeOfDay(const UserMessages::TimeOfDayPacket& message);
  // The server's traffic, for the status window.
  void ReceiveServerStatus(const UserMessages::ServerStatus& message);
  void ReceivePlayerStats(const UserMessages::PlayerStatsPacket& message);
  // In game: the local player (1), other players' states (2) and events (3), their shots (6),
  // the inventory (7), NPCs (8), interaction windows (12) and quests (16). Each reads its
  // sub-type byte; ids the client does not know are logged and change nothing.
  int ReceiveLocalPlayer(PacketData& message);
  int ReceiveUserState(PacketData& message);
  int ReceiveUserUpdate(PacketData& message);
  int ReceiveWeaponFire(PacketData& message);
  int ReceiveInventory(PacketData& message);
  int ReceiveNPCUpdate(PacketData& message);
  int ReceiveInteractMenu(PacketData& message);
  int ReceiveQuest(PacketData& message);
  // Where other players and NPCs are shown: the server clock less half a round trip and the
  // interpolation delay, in milliseconds.
  int32_t RenderTime() const;

  // The text a login refusal shows; empty for a reason the client does not know.
  static std::string RejectionText(const UserMessages::LoginRejectedPacket& message);
  // The host a connection to the entry uses: "Loopback IP" for a server on the client's own
  // network when that setting is longer than 6 characters, else the entry's address.
  static std::string HostOf(const ServerListEntry& entry);

  // Lower-cased names of the input actions the server asked to be told about.
  std::vector<std::string> mWatchedActions;
  int32_t mServerTime = 0;         // milliseconds, the estimate of the server's game clock
  int32_t mHalfPing = 0;           // milliseconds
  float mSmoothedHalfPing = 0.0f;  // seconds
  Network mNetwork;
  NetConnection* mServer = nullptr; // the game server; null when none
  NetConnection* mAnnounce = nullptr; // the announce service; null when none
  // Exists exactly as long as the announce connection.
  std::unique_ptr<NatPunchthroughClient> mNatClient;
  // Told whether the NAT punchthrough that OpenNat asked for opened a route; set by the front end.
  Callback<void(bool success)> mNatPunchthrough;
  Traffic mTraffic;
  // Opens the avatar choice when the server asks for one; the choice then sends the player's
  // avatar (PlayerInfoCreatePlayer). Start-up installs the avatar window's Open.
  Callback<void()> mAvatarChoice;
  GameWindowState mWindows;
  GameHooks mHooks;

private:
  void ReceiveUserEvent(uint8_t sub, int32_t id, PacketData& message);
  void ReceivePartyEvent(uint8_t sub, int32_t partyId, PacketData& message);
  void ReceiveStrike(PacketData& message);
  void ReceiveNPCCreate(PacketData& message);
  void ReceiveNPCMove(PacketData& message);
  void ReceiveQuestObjective(PacketData& message);
  void ReceiveQuestStage(PacketData& message);
  void ReceiveQuestSound(PacketData& message);
  void ReceiveLoginAnswer(PacketData& message);

  // A message was dropped for want of a server and none has gone out since.
  bool mToldNoServer = false;
};

// The connection; null before start-up creates it and after shutdown.
extern Connection* gConnection;
