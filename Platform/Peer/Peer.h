#pragma once
// One network peer of a program: a UDP socket that connects to other peers and accepts
// connections from them, sends messages with a chosen reliability, ordering channel and
// priority, and reports what happens as packets whose byte 0 says what it is (PeerMessageId,
// or a game message from eUserPacketEnum up).
//
// Every connection starts with a handshake that exchanges the programs' GUIDs. A client that
// names the server's public key gets a sealed connection and refuses a server that cannot
// prove it holds the private key; a server with a key pair accepts sealed and plain clients.
//
// The peer has no thread of its own: all work (sending, receiving, time-outs, pings) happens
// inside the calls, so one thread owns a peer and makes every call; Receive must be called
// often (each frame) to keep its connections alive.

#include "Platform/Peer/PeerKeys.h"
#include "Platform/Peer/PeerTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class PeerPlugin;

class Peer
{
public:
  enum StartupResult
  {
    eStarted = 0,
    eAlreadyStarted = 1,
    eInvalidMaxConnections = 3,
    eSocketPortAlreadyInUse = 5,
    eSocketFailedToBind = 6,
    eStartupOtherFailure = 11,
  };

  enum ConnectionAttemptResult
  {
    eConnectionAttemptStarted = 0,
    eInvalidParameter = 1,
    eCannotResolveDomainName = 2,
    eAlreadyConnectedToEndpoint = 3,
    eConnectionAttemptAlreadyInProgress = 4,
    eSecurityInitializationFailed = 5,
    eNoFreeConnectionSlots = 6,
  };

  static constexpr uint32_t kDefaultTimeoutMs = 5000;
  static constexpr unsigned kDefaultConnectAttempts = 12;
  static constexpr uint32_t kDefaultConnectIntervalMs = 500;
  // A second connection from one IP address within this time is refused when the limit is on.
  static constexpr uint32_t kConnectionFrequencyMs = 100;
  // Raw datagram kinds below this belong to the peer itself.
  static constexpr uint8_t kFirstPluginDatagramKind = 16;

  Peer();
  // Tells every connected peer that this one is leaving, then closes the socket.
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Makes this peer accept sealed connections; call before Startup. The pair is copied.
  void InitializeSecurity(const PeerKeyPair& keys);
  // Binds the socket and allows at most maxConnections connections in all. Accepts none
  // until SetMaximumIncomingConnections.
  StartupResult Startup(unsigned maxConnections, const SocketDescriptor& socket);
  bool IsActive() const;

  void SetMaximumIncomingConnections(unsigned maximum);
  // A connection whose peer stays silent this long is lost; applies to existing ones too.
  void SetTimeoutTime(uint32_t milliseconds);
  // Pings every connection at least once a second, so a silent peer is noticed while idle.
  void SetOccasionalPing(bool on);
  void SetLimitIPConnectionFrequency(bool on);

  // Starts an attempt; the result arrives later as eConnectionRequestAccepted or a failure id.
  // The attempt gives up after attempts x intervalMs. target (may be null) receives the
  // resolved address that the later events carry. serverKey asks for a sealed connection.
  ConnectionAttemptResult Connect(const std::string& host, uint16_t port, const PeerPublicKey* serverKey,
                                  SystemAddress* target = nullptr, unsigned attempts = kDefaultConnectAttempts,
                                  uint32_t intervalMs = kDefaultConnectIntervalMs);

  // Sends to one connected peer. False (with a log line) for an unknown GUID, a bad channel or
  // reliability, or an empty message. eImmediatePriority leaves at once, or when a send hold ends.
  bool Send(const uint8_t* data, size_t size, PacketPriority priority, PacketReliability reliability, int channel,
            PeerGuid guid);
  // Sends the same message to each of those peers, as Send would one by one; the plain
  // connections share one queued copy of the bytes. False (with a log line) when any peer could
  // not be sent to; the others still are.
  bool SendToMany(const uint8_t* data, size_t size, PacketPriority priority, PacketReliability reliability,
                  int channel, std::span<const PeerGuid> guids);

  // Between these two calls (they nest) the messages sent wait, in order, in their connections'
  // own queues, and go to the transport with a flush when the outermost hold ends (immediate ones
  // too). Every round of the transport's work in Receive sends what it holds to each connection,
  // and every flush sends what waits for every connection: a program that answers and relays the
  // messages it reads, or gives many connections an immediate message each, would otherwise send
  // every connection as many datagrams as its reading took rounds, or as the flushes it made.
  // Held messages count as queued (GetStatistics) only where the transport has no room for them.
  // SendHold pairs them.
  void BeginSendHold();
  void EndSendHold();

  // Takes the next event or message; false when there is none now.
  bool Receive(PeerPacket& packet);
  // The socket's work of a Receive (acknowledgements, pings, time-outs) without handing anything
  // out: what arrives waits, in order, for the next Receive. For an owner busy for longer than the
  // time-out between two rounds of Receive.
  void Service();

  // With notification the peer hears eDisconnectionNotification after the messages already
  // queued for it; without, it is forgotten at once and the remote side loses the connection.
  // Either way no event about it reaches this program afterwards.
  void CloseConnection(PeerGuid guid, bool sendNotification);

  // Sends an unconnected ping; an answer arrives as eUnconnectedPong with the ping's time
  // stamp (GetTimeMs, big-endian), the answering peer's GUID (big-endian) and the time the
  // answer reached this peer's socket (GetTimeMs, big-endian; it may have waited there for the
  // next Receive). Any started peer answers pings, even when it accepts no more connections.
  bool Ping(const std::string& host, uint16_t port);

  // False for an unknown GUID.
  bool GetStatistics(PeerGuid guid, PeerStatistics& statistics) const;
  unsigned GetConnectionCount() const;
  PeerGuid GetMyGuid() const;
  // The port the socket is bound to (the chosen one when Startup asked for port 0).
  uint16_t GetBoundPort() const;

  // Milliseconds of a steady clock, wrapping at 32 bits; the time of pings and pongs.
  static uint32_t GetTimeMs();

  // Raw datagrams share the socket with the connections; plug-ins (NAT punchthrough) take the
  // kinds from kFirstPluginDatagramKind up. The handler runs inside Receive; the payload is
  // outside input and only valid during the call.
  using RawDatagramHandler = std::function<void(const SystemAddress& from, const uint8_t* payload, size_t size)>;
  void SetRawDatagramHandler(uint8_t kind, RawDatagramHandler handler);
  bool SendRawDatagram(const SystemAddress& to, uint8_t kind, const uint8_t* payload, size_t size);

  // Plug-ins: attached ones get their messages and their Update calls until detached.
  void AttachPlugin(PeerPlugin& plugin);
  void DetachPlugin(PeerPlugin& plugin);
  // Sends a plug-in message of that kind, reliable ordered on channel 0, at once. False (with a
  // log line) as Send.
  bool SendPluginMessage(PeerGuid guid, uint8_t kind, const uint8_t* payload, size_t size);
  // Queues an event (a plug-in's result) that Receive hands out like the peer's own.
  void PostEvent(const SystemAddress& address, PeerGuid guid, PeerMessageId id);
  // The address of a connected peer; false for an unknown GUID.
  bool GetConnectionAddress(PeerGuid guid, SystemAddress& address) const;

private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

// A send hold of a peer (none for a null peer) for the lifetime of the object.
class SendHold
{
public:
  explicit SendHold(Peer* peer) : mPeer(peer)
  {
    if (mPeer != nullptr)
      mPeer->BeginSendHold();
  }
  ~SendHold()
  {
    if (mPeer != nullptr)
      mPeer->EndSendHold();
  }
  SendHold(const SendHold&) = delete;
  SendHold& operator=(const SendHold&) = delete;

private:
  Peer* mPeer;
};
