#pragma once
// One connected remote program of the message layer. Born when an outgoing attempt is accepted
// or an incoming connection arrives, owned by the Network, and gone after its disconnect
// callback. Whoever receives it in a connected or listener callback sets its callbacks. Used
// on the thread that runs Network::Calc.

#include "Platform/Peer/PeerTypes.h"
#include "Shared/Foundation/LogThrottle.h"
#include "Shared/Network/Callback.h"

class Peer;
class PacketData;

class NetConnection
{
public:
  NetConnection(PeerGuid guid, const SystemAddress& address, Peer* peer)
      : mGuid(guid)
      , mAddress(address)
      , mPeer(peer)
      , mLogThrottle(address.ToString() + "|" + std::to_string(address.mPort))
  {
  }

  // Identifies the remote program; the same for all its connections.
  PeerGuid mGuid;
  SystemAddress mAddress;
  Peer* mPeer;

  // Each game message, id byte at position 0. A negative result is an error.
  Callback<int(PacketData& message)> mReceive;
  // Before every send, with the message and its reliability and priority.
  Callback<void(const PacketData& message, int reliability, int priority)> mSendHook;
  // When the connection goes away, with 0.
  Callback<void(int reason)> mDisconnect;
  // Holds back the log lines its messages cause beyond one of each kind a second (Network::Calc
  // hands each message over inside its scope).
  LogThrottle mLogThrottle;
};
