/*
 * Turns the punchthrough messages into bytes and back. Each writer appends its fields in a fixed
 * order through Put, and the matching reader checks the whole message before taking the fields
 * from fixed offsets with Get. The size constants, the order of the writes and the reader's
 * offsets describe one layout, so a changed field has to change in all three.
 */
#include "Platform/Peer/NatPunchthroughMessages.h"

#include <cstdio>

namespace NatPunchthroughMessages
{
namespace
{
constexpr size_t kOpenRequestSize = 1 + 8;
// 23 bytes: the type at 0, nonce at 1, GUID at 9, host at 17, port at 21.
constexpr size_t kConnectAtSize = 1 + 8 + 8 + 4 + 2;
constexpr size_t kRefusedSize = 1 + 8 + 1;
constexpr size_t kPunchSize = 8 + 8 + 1;

// Lowest byte first whatever the machine's own order: 0x1234 in 2 bytes goes out as 34 12.
void Put(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t Get(const uint8_t* data, int bytes)
{
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= uint64_t(data[i]) << (8 * i);
  return value;
}

bool IsType(const uint8_t* data, size_t size, Type type, size_t expected)
{
  // The size is compared first, so an empty message is turned away before its type byte is read.
  return size == expected && data[0] == type;
}
} // namespace

std::vector<uint8_t> WriteOpenRequest(PeerGuid target)
{
  std::vector<uint8_t> out{eOpenRequest};
  Put(out, target, 8);
  return out;
}

std::vector<uint8_t> WriteConnectAt(const ConnectAt& message)
{
  std::vector<uint8_t> out{eConnectAt};
  Put(out, message.mNonce, 8);
  Put(out, message.mOther, 8);
  Put(out, message.mAddress.mHost, 4);
  Put(out, message.mAddress.mPort, 2);
  return out;
}

std::vector<uint8_t> WriteRefused(const Refused& message)
{
  std::vector<uint8_t> out{eRefused};
  Put(out, message.mTarget, 8);
  out.push_back(message.mReason);
  return out;
}

std::vector<uint8_t> WritePunch(const Punch& message)
{
  std::vector<uint8_t> out;
  Put(out, message.mNonce, 8);
  Put(out, message.mSender, 8);
  out.push_back(message.mAnswer ? 1 : 0);
  return out;
}

std::optional<PeerGuid> ReadOpenRequest(const uint8_t* data, size_t size)
{
  if (!IsType(data, size, eOpenRequest, kOpenRequestSize))
    return std::nullopt;
  return Get(data + 1, 8);
}

std::optional<ConnectAt> ReadConnectAt(const uint8_t* data, size_t size)
{
  if (!IsType(data, size, eConnectAt, kConnectAtSize))
    return std::nullopt;
  ConnectAt message;
  message.mNonce = Get(data + 1, 8);
  message.mOther = Get(data + 9, 8);
  message.mAddress.mHost = static_cast<uint32_t>(Get(data + 17, 4));
  message.mAddress.mPort = static_cast<uint16_t>(Get(data + 21, 2));
  // A route without a host or port gives nothing, as no punch could be sent there.
  if (message.mAddress.mHost == 0 || message.mAddress.mPort == 0)
    return std::nullopt;
  return message;
}

std::optional<Refused> ReadRefused(const uint8_t* data, size_t size)
{
  if (!IsType(data, size, eRefused, kRefusedSize) ||
      (data[9] != eNatTargetNotConnected && data[9] != eNatPunchthroughFailed))
    return std::nullopt;
  return Refused{Get(data + 1, 8), static_cast<PeerMessageId>(data[9])};
}

std::optional<Punch> ReadPunch(const uint8_t* data, size_t size)
{
  // No type byte here: the datagram's kind travels in the raw header, so the flag is the last of
  // 17 bytes.
  if (size != kPunchSize || data[16] > 1)
    return std::nullopt;
  return Punch{Get(data, 8), Get(data + 8, 8), data[16] == 1};
}

std::string GuidText(PeerGuid guid)
{
  // Sixteen digits and the terminating zero.
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(guid));
  return text;
}
} // namespace NatPunchthroughMessages
