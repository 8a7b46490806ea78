#pragma once
// One game server the client may join: where it is, whether it is on the client's own network,
// the key a secure connection checks, the number the join token carries, and the last ping.
// The announce service's list fills the rest of what the server list shows.

#include "Platform/Peer/PeerKeys.h"

#include <cstdint>
#include <string>

struct ServerListEntry
{
  std::string mAddress; // dotted IPv4 text or a host name
  uint16_t mPort = 0;
  bool mSameNetwork = false; // reached through "Loopback IP" when that setting is long enough
  PeerPublicKey mPublicKey{};
  int32_t mServerNumber = 0;
  int32_t mPing = 0; // milliseconds; 0 while no answer came
};
