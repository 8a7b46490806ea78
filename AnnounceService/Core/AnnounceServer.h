#pragma once
// The announce service's protocol side: accepts secure connections from game servers and
// game clients, logs clients in or creates their accounts, keeps the list of registered
// servers (with a check that each announced game port answers from outside), answers the
// servers' login verifications and sends the server list. It is also the NAT-punchthrough
// facilitator between its accepted peers and its registered servers. Every refused message is logged and
// changes nothing; a connection whose greeting is refused is closed. Logins after repeated wrong
// passwords wait their turn (LoginThrottle); the connection stays open meanwhile. A connection
// that sends no greeting within kGreetingTimeLimitMs is closed, and one address may hold at most
// kMaxUngreetedPerAddress connections that have not logged in or registered: connections that never
// speak cannot fill the service.
//
// Instances of the service over one PostgreSQL database share their server list
// (ShareServerList): each lists every instance's servers, and a punchthrough towards a server
// held by another instance is passed to it. Without it the list is this instance's own. They
// share the login throttle's wrong passwords too (ShareLoginFailures).
//
// One thread owns the service and calls Calc each frame; every callback runs inside it.

#include "AnnounceService/Core/AccountStore.h"
#include "AnnounceService/Core/LoginThrottle.h"
#include "AnnounceService/Core/PostgresServerList.h"
#include "AnnounceService/Core/PunchthroughFacilitator.h"
#include "Shared/Announce/AnnounceProtocol.h"
#include "Shared/Network/Network.h"

#include <memory>
#include <string>
#include <vector>

class PacketData;

class AnnounceServer
{
public:
  static constexpr uint32_t kDefaultReachabilityTimeoutMs = 5000;
  static constexpr uint32_t kGreetingTimeLimitMs = 5000;
  static constexpr unsigned kMaxUngreetedPerAddress = 8;

  explicit AnnounceServer(AccountStore& accounts);
  ~AnnounceServer();
  AnnounceServer(const AnnounceServer&) = delete;
  AnnounceServer& operator=(const AnnounceServer&) = delete;

  // Lists servers in the shared database from now on; call before Start.
  void ShareServerList(std::unique_ptr<PostgresServerList> shared) { mShared = std::move(shared); }
  void ShareLoginFailures(std::unique_ptr<LoginThrottle::SharedFailures> failures)
  {
    mSharedFailures = std::move(failures);
    mThrottle.Share(mSharedFailures.get());
  }
  // Starts listening with the service's key pair; 0, or -1 with an error logged.
  int Start(const SocketDescriptor& socket, const PeerKeyPair& keys, unsigned maxConnections = 256);
  // Serves the network once and ends checks that have waited too long.
  void Calc();

  Network& GetNetwork() { return mNetwork; }
  // Registered servers (of every instance when shared), in order of registration.
  std::vector<AnnounceProtocol::ServerListEntry> GetServerList();

  // Sent to every client after its login when not empty.
  std::string mMessage;
  uint32_t mReachabilityTimeoutMs = kDefaultReachabilityTimeoutMs;

private:
  struct Remote;

  void Adopt(NetConnection* connection);
  int Receive(Remote& remote, PacketData& message);
  void Disconnect(Remote& remote);
  // Takes a registered server off the shared list.
  void Unlist(Remote& remote);
  std::vector<PostgresServerList::Listed> ListedServers();
  // Punchthroughs that other instances passed on for servers held here.
  void IntroducePassedOn();
  std::optional<SystemAddress> PassOn(PeerGuid asker, const SystemAddress& askerAddress, PeerGuid target,
                                      uint64_t nonce);
  static uint32_t MessageLimit(const Remote& remote);
  void Greeting(Remote& remote, PacketData& message);
  void ServerMessage(Remote& remote, int32_t type, PacketData& message);
  void ClientMessage(Remote& remote, int32_t type, PacketData& message);
  void Register(Remote& remote, PacketData& message);
  void VerifyLogin(Remote& remote, PacketData& message);
  void ClientLogin(Remote& remote, PacketData& message);
  void CheckLogin(Remote& remote, const AnnounceProtocol::ClientLogin& login, const LoginThrottle::Turn& turn);
  void CheckDueLogins(uint32_t nowMs);
  // Forgets the login of the connection that waits for its turn, if any.
  void DropWaitingLogin(Remote& remote);
  void AnswerLogin(Remote& remote, const AnnounceProtocol::ClientLogin& login, AccountStore::Result result,
                   const Account& account);
  void SendServerList(Remote& remote);
  void Pong(const SystemAddress& address, uint32_t roundTripMs);
  void SendPortVerdict(Remote& remote, bool reached);
  // Refuses the message (the reason in the log) and closes the connection after this frame.
  void Refuse(Remote& remote, const std::string& reason);
  // Refuses the connections that have sent no greeting in time.
  void CloseSilent(uint32_t nowMs);
  void CloseRefused();
  AnnounceProtocol::ServerListEntry EntryOf(const Remote& server) const;
  // A connection that logged in or registered and was not refused; null for any other.
  const Remote* FindAccepted(PeerGuid guid) const;

  AccountStore& mAccounts;
  std::unique_ptr<PostgresServerList> mShared;
  uint32_t mLastSweepMs = 0;
  Network mNetwork;
  std::unique_ptr<PunchthroughFacilitator> mFacilitator;
  std::vector<std::unique_ptr<Remote>> mRemotes;
  // Logins slowed down by the throttle, waiting for their turn.
  struct WaitingLogin
  {
    Remote* mRemote;
    AnnounceProtocol::ClientLogin mLogin;
    LoginThrottle::Turn mTurn;
  };
  std::unique_ptr<LoginThrottle::SharedFailures> mSharedFailures;
  LoginThrottle mThrottle;
  std::vector<WaitingLogin> mWaitingLogins;
  int32_t mNextServerNumber = 1;
  uint32_t mFrameMs = 0; // when the running Calc started
};
