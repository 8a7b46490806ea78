#pragma once
// One game server the client may join: where it is, whether it is on the client's own network,
// the key a secure connection checks, the GUID the NAT punchthrough aims at, the number the join
// token carries, what the server list shows of it and the last ping.

#include "Platform/Peer/PeerKeys.h"
#include "Platform/Peer/PeerTypes.h"

#include <cstdint>
#include <string>

struct ServerListEntry
{
  std::string mAddress; // dotted IPv4 text or a host name
  uint16_t mPort = 0;
  bool mSameNetwork = false; // reached through "Loopback IP" when that setting is long enough
  PeerPublicKey mPublicKey{};
  PeerGuid mGuid = 0;
  int32_t mServerNumber = 0;
  std::string mName;
  std::string mDescription;
  int32_t mUsers = 0;
  int32_t mMaxUsers = 0; // kept; the list does not show it
  int32_t mVersion = 0;  // the protocol version: 68 to be joinable
  int32_t mPing = 0;     // milliseconds; 0 while no answer came
};
