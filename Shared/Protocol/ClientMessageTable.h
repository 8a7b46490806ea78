#pragma once
// The catalogue of client messages: one entry per (id, sub-type) that a client may send, with its
// name and the decoder that checks it. Dispatch and the fuzz target walk it instead of keeping
// their own lists. Engine thread only.

#include <cstdint>
#include <span>

class PacketData;

// The sub-type of a message whose group has none.
constexpr int16_t kNoSubType = -1;

struct ClientMessageInfo
{
  uint8_t mId;
  int16_t mSubType;
  const char* mName;
  // Decodes the fields after the id (and sub-type) byte into a scratch value; 0 or -1.
  int (*mCheck)(PacketData& packet);
};

std::span<const ClientMessageInfo> ClientMessages();

// True when the group of this id has a sub-type byte.
bool HasSubType(uint8_t id);

// The entry of (id, sub-type), or null for a message no client sends.
const ClientMessageInfo* FindClientMessage(uint8_t id, int16_t subType);

// Reads the id and sub-type of a whole message from position 0 and decodes its fields. The entry
// when every field is there and in range; null (reader bad or message unknown) otherwise. The
// login message is checked as far as the login handler reads it.
const ClientMessageInfo* CheckClientMessage(PacketData& packet);
