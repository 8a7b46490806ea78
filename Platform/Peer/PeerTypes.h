#pragma once
// The small value types of the peer layer: addresses, identifiers, the message ids of the
// events the peer reports, and the delivery choices of a send. No transport type appears here.

#include <cstdint>
#include <string>
#include <vector>

// An IPv4 address and UDP port.
struct SystemAddress
{
  uint32_t mHost = 0; // network byte order
  uint16_t mPort = 0; // host byte order

  // "127.0.0.1" (the address without the port).
  std::string ToString() const;
  // Parses dotted IPv4 text; false (and the address unchanged) for anything else.
  bool SetHost(const std::string& text);
  bool operator==(const SystemAddress& other) const = default;
};

// Identifies one running program; the same for all of its connections.
using PeerGuid = uint64_t;
constexpr PeerGuid kUnassignedPeerGuid = ~PeerGuid(0);

// Byte 0 of every packet the peer delivers. Game messages start at eUserPacketEnum.
enum PeerMessageId : uint8_t
{
  eRemoteSystemRequiresPublicKey = 10,
  eOurSystemRequiresSecurity = 11,
  ePublicKeyMismatch = 12,
  eConnectionRequestAccepted = 16,
  eConnectionAttemptFailed = 17,
  eAlreadyConnected = 18,
  eNewIncomingConnection = 19,
  eNoFreeIncomingConnections = 20,
  eDisconnectionNotification = 21,
  eConnectionLost = 22,
  eConnectionBanned = 23,
  eInvalidPassword = 24,
  eIncompatibleProtocolVersion = 25,
  eIpRecentlyConnected = 26,
  eUnconnectedPong = 28,
  eNatTargetNotConnected = 62,
  eNatTargetUnresponsive = 63,
  eNatConnectionToTargetLost = 64,
  eNatPunchthroughFailed = 66,
  eNatPunchthroughSucceeded = 67,
  eUserPacketEnum = 134,
};

enum PacketReliability
{
  eUnreliableSequenced = 1, // newer packets make older late ones be dropped
  eReliableOrdered = 3,
};

enum PacketPriority
{
  eImmediatePriority = 0, // sent at once
  eHighPriority = 1,      // the others leave with the next poll
  eMediumPriority = 2,
  eLowPriority = 3,
  eNumberOfPriorities = 4,
};

// Ordering channels 0 to kOrderingChannels - 1; order holds within one (reliability, channel) pair.
constexpr int kOrderingChannels = 3;

// One event or message taken from the peer. mData[0] is a PeerMessageId or a game message id.
struct PeerPacket
{
  SystemAddress mAddress;
  PeerGuid mGuid = kUnassignedPeerGuid;
  std::vector<uint8_t> mData;
};

// The bound address of a peer: port 0 takes any free port; an empty host binds all interfaces.
struct SocketDescriptor
{
  uint16_t mPort = 0;
  std::string mHostAddress;
};

// Statistics of one connection.
struct PeerStatistics
{
  uint32_t mLowestRoundTripMs = 0;
  uint32_t mLastRoundTripMs = 0;
  uint32_t mAverageRoundTripMs = 0;
  float mPacketLoss = 0.0f; // 0..1, reliable packets lost recently
  uint32_t mPacketsLost = 0;
  uint32_t mQueuedMessages = 0; // waiting to be sent (queued here or in the transport), all priorities together
};
