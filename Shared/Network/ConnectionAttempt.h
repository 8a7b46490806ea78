#pragma once
// One outgoing connection in progress: where to, and whom to tell how it ended. Owned by the
// Network from ConnectTo until the attempt is accepted or fails.

#include "Platform/Peer/PeerTypes.h"
#include "Shared/Network/Callback.h"

class NetConnection;

struct ConnectionAttempt
{
  SystemAddress mAddress;
  Callback<void(NetConnection* connection)> mConnected;
  Callback<void()> mFailed;
};
