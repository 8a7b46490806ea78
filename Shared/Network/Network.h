#pragma once
// The message layer over the program's peer: starts the peer, opens outgoing connections with
// callbacks for success and failure, accepts incoming ones through a listener, and once per
// frame (Calc) turns the peer's events into log lines and callbacks and hands every game
// message to the receive callback of the connection it came from.
//
// Game messages carry their id in byte 0; on the wire it is raised by eUserPacketEnum (134),
// which PacketData::Send adds and Calc takes off again, so the game sees the plain id.
//
// One thread owns a Network (the client's main thread, the server's engine thread) and makes
// every call; all callbacks run inside Calc or ConnectTo on that thread.

#include "Platform/Peer/Peer.h"
#include "Shared/Network/Callback.h"
#include "Shared/Network/ConnectionAttempt.h"
#include "Shared/Network/NetConnection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Network
{
public:
  explicit Network(std::string name = "");
  // Deletes every attempt and connection without calling their callbacks, then the peer,
  // which tells the connected programs that this one left.
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Starts the peer on the socket with the connection limits, a 5000 ms time-out, occasional
  // pings and the per-address connection frequency limit. With a key pair (IsSet) the peer
  // accepts secure connections. 0, or -1 with an error logged; the peer exists either way.
  int Init(const SocketDescriptor& socket, unsigned maxConnections = 32, unsigned maxIncomingConnections = 32,
           const PeerKeyPair* keys = nullptr);

  // Starts an attempt; Calc later calls connected with the new connection, or failed. With a
  // server key the connection is secure and refused unless the server proves the key.
  // 0 when started; -1 when the peer refused to start it (failed has then been called).
  int ConnectTo(const std::string& host, uint16_t port, Callback<void(NetConnection*)> connected,
                Callback<void()> failed, const PeerPublicKey* serverKey = nullptr);

  // Once per frame: 0, or the first negative result of a receive callback, which ends this
  // frame's drain (the rest waits for the next call). A message for a connection that no longer
  // exists (closed earlier in the same drain) is logged and dropped, the drain goes on, and the
  // result is -1 unless a callback's result ended it. What the callbacks send leaves together
  // when the drain ends, or with the rest when the owner holds the frame's messages itself
  // (Peer::BeginSendHold).
  int Calc();

  // Closes a connection and deletes it at once, calling none of its callbacks; the caller ends
  // its own use of it. With notification the remote program hears of it after the messages
  // already sent; without, it loses the connection.
  void CloseConnection(NetConnection* connection, bool sendNotification);

  // The handlers of Calc, one per kind of peer event.
  int Receive(const PeerPacket& packet);
  void ConnectionRequestAccepted(const PeerPacket& packet);
  void RemoveConnectionAttempt(const SystemAddress& address);
  void RemoveClient(PeerGuid guid);
  void ReceivePong(const PeerPacket& packet);

  // Null before Init.
  Peer* GetPeer() const { return mPeer.get(); }
  const std::string& GetName() const { return mName; }
  const std::vector<std::unique_ptr<NetConnection>>& GetConnections() const { return mConnections; }
  size_t GetAttemptCount() const { return mAttempts.size(); }
  // How long attempts keep trying (12 attempts 500 ms apart unless changed; tests shorten it).
  void SetConnectionAttemptTiming(unsigned attempts, uint32_t intervalMs);

  // Set directly by the owner.
  Callback<void(NetConnection* connection)> mListener;
  Callback<void(int success, const PeerPacket& packet, PeerGuid remote)> mNatCallback;
  Callback<void(const SystemAddress& address, uint32_t roundTripMs)> mPingCallback;

private:
  NetConnection* FindConnection(PeerGuid guid) const;
  // The game message to the connection's receive callback, with the id the game uses.
  int Deliver(NetConnection& connection, const PeerPacket& packet);
  // "127.0.0.1|4000", then " on network: " and the name when there is one.
  std::string AddressText(const SystemAddress& address) const;
  std::string AddressText(const std::string& host, uint16_t port) const;

  std::string mName;
  std::vector<std::unique_ptr<ConnectionAttempt>> mAttempts;
  std::vector<std::unique_ptr<NetConnection>> mConnections;
  std::unique_ptr<Peer> mPeer;
  unsigned mConnectAttempts = Peer::kDefaultConnectAttempts;
  uint32_t mConnectIntervalMs = Peer::kDefaultConnectIntervalMs;
  PeerPacket mPacket; // reused by Calc
};
