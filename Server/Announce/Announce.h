#pragma once
// The server's side of its connection to the announce service: registers the server, sends a
// keep-alive with the in-game user names every 10 seconds, learns whether the service reached
// the game port, passes login verdicts to the user manager and reconnects after a failure,
// waiting longer after each failed attempt. The connection is always secure with the
// service's known public key. While connected, the server's peer carries the NAT-punchthrough
// plug-in, so that players behind a NAT reach it through the service. A single-player server
// never connects.
//
// The service allows a registered server a number of messages a second that grows with its user
// limit. The client stays below it: login verifications beyond it wait in a queue and go out
// as the second allows, oldest first; a verification whose user has left is not sent. When the
// connection ends, every login still waiting for its verdict is refused (AnnounceUsers).
//
// Engine thread only, under the engine lock: callbacks come from the network poll of the
// network it shares with the user manager, Calc from the frame.

#include "Platform/Peer/PeerKeys.h"
#include "Shared/Announce/AnnounceProtocol.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class AnnounceUsers;
class NatPunchthroughClient;
class Network;
class NetConnection;
class PacketData;
class SettingsFile;

struct AnnounceSettings
{
  std::string mServiceAddress;
  uint16_t mServicePort = 27900;
  PeerPublicKey mServiceKey{};
  std::string mName;
  std::string mDescription;
  std::string mAddress;
  int32_t mPort = 0;
  int32_t mMaxUsers = 0;
  // The game peer's own public key, listed for clients.
  PeerPublicKey mServerKey{};
  float mKeepAliveSeconds = 10.0f;
  // Retries wait the keep-alive interval, doubled after each failed retry up to this.
  float mMaxRetrySeconds = 80.0f;

  // Reads "Announce Server Address", "Announce Server Port", "Announce Server Key" (128
  // hexadecimal digits), "Server Name", "Server Description", "Server Address", "Port" and
  // "Max Users". -1 when the server cannot be listed: kUnlistedLine is logged when no address is
  // set, an error when the key is missing or damaged.
  static int Read(const SettingsFile& settings, AnnounceSettings& out);

  static constexpr const char* kUnlistedLine =
      "No announce service is set (\"Announce Server Address\" in Server.cfg): the server runs unlisted";
};

class Announce
{
public:
  enum State
  {
    eConnecting = 0,
    eVerifying = 1,
    eReconnecting = 2,
    eFailed = 3,
    eConnected = 4,
    ePortUnreachable = 5,
    eSinglePlayer = 6,
  };

  // A single-player client stays in eSinglePlayer and never connects. Settings without a
  // service address (unlisted) or with an unusable key leave the client failed (eFailed) without
  // retries; only the unusable key is an error.
  Announce(Network& network, AnnounceUsers& users, const AnnounceSettings& settings, bool singlePlayer);
  // Leaves the connection open (the network closes it) but takes this client's callbacks off it.
  ~Announce();
  Announce(const Announce&) = delete;
  Announce& operator=(const Announce&) = delete;

  // Starts a connection attempt.
  void Connect();
  // Advances the keep-alive and reconnect timer by one engine step.
  void Calc(float stepSeconds);
  // Asks the service whether a joining user's token is good, at once or as soon as the
  // service's message limit allows; the verdict arrives through AnnounceUsers::LoginVerdict.
  // False when there is no connection.
  bool SendVerifyLogin(const AnnounceProtocol::VerifyLogin& request);
  size_t CountQueuedVerifications() const { return mQueued.size(); }

  State GetState() const { return mState; }
  // A multiplayer server whose settings name no announce service.
  bool IsUnlisted() const { return mState != eSinglePlayer && mSettings.mServiceAddress.empty(); }
  bool IsConnected() const { return mConnection != nullptr; }
  // The punchthrough plug-in on the network's peer; null while there is no connection.
  NatPunchthroughClient* GetPunchthrough() const { return mPunchthrough.get(); }
  float GetRetrySeconds() const { return mRetrySeconds; }

private:
  void Success(NetConnection* connection);
  void ConnectFailed();
  void Disconnect(int reason);
  int Receive(PacketData& message);
  void SendRegister();
  void SendKeepAlive();
  // Sends and counts the message towards the service's limit.
  void SendToService(PacketData& message);
  // Whether another message stays within the limit now; forgets sends older than a second.
  bool WithinLimit();
  void SendQueued();

  Network& mNetwork;
  AnnounceUsers& mUsers;
  AnnounceSettings mSettings;
  State mState;
  bool mConfigured;
  NetConnection* mConnection = nullptr;
  std::unique_ptr<NatPunchthroughClient> mPunchthrough;
  float mTimer = 0.0f;
  float mRetrySeconds;
  // The service counts a second from when it takes messages, which may be later than they were
  // sent: the client keeps its sends within a longer window, and a budget below the limit.
  static constexpr uint32_t kLimitWindowMs = 1250;
  // The messages sent within that window (peer milliseconds), oldest first.
  std::deque<uint32_t> mSentMs;
  uint32_t mMessageBudget;
  std::deque<AnnounceProtocol::VerifyLogin> mQueued;
};
