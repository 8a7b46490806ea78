#pragma once
// What the NAT-punchthrough client and its facilitator say to each other. Over the connection to
// the facilitator (plug-in messages of kind kPluginKind, little-endian):
//   open request  (client -> facilitator): uint8 1, uint64 target GUID
//   connect at    (facilitator -> both):   uint8 2, uint64 session nonce, uint64 the other side's
//                                          GUID, uint32 its IPv4 address (network order), uint16 port
//   refused       (facilitator -> client): uint8 3, uint64 target GUID, uint8 PeerMessageId reason
// Between the two sides, as raw datagrams of kind kDatagramKind: uint64 session nonce, uint64
// sender GUID, uint8 0 (punch) or 1 (answer to a punch).
// The facilitator takes every address from its own connections, never from a message.

#include "Platform/Peer/PeerTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace NatPunchthroughMessages
{
constexpr uint8_t kPluginKind = 1;
constexpr uint8_t kDatagramKind = 16;

enum Type : uint8_t
{
  eOpenRequest = 1,
  eConnectAt = 2,
  eRefused = 3,
};

struct ConnectAt
{
  uint64_t mNonce = 0;
  PeerGuid mOther = 0;
  SystemAddress mAddress;
};

struct Refused
{
  PeerGuid mTarget = 0;
  PeerMessageId mReason = eNatPunchthroughFailed;
};

struct Punch
{
  uint64_t mNonce = 0;
  PeerGuid mSender = 0;
  bool mAnswer = false;
};

std::vector<uint8_t> WriteOpenRequest(PeerGuid target);
std::vector<uint8_t> WriteConnectAt(const ConnectAt& message);
std::vector<uint8_t> WriteRefused(const Refused& message);
std::vector<uint8_t> WritePunch(const Punch& message);

// Each reader takes a whole message (type byte first, for the plug-in messages) and gives
// nothing for one of another type, of another length or with an unknown reason.
std::optional<PeerGuid> ReadOpenRequest(const uint8_t* data, size_t size);
std::optional<ConnectAt> ReadConnectAt(const uint8_t* data, size_t size);
std::optional<Refused> ReadRefused(const uint8_t* data, size_t size);
std::optional<Punch> ReadPunch(const uint8_t* data, size_t size);

// "0123456789abcdef": a GUID for log lines.
std::string GuidText(PeerGuid guid);
} // namespace NatPunchthroughMessages
