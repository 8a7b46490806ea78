#pragma once
// A started peer for the peer tests, keeping everything it reported.

#include "Platform/Peer/Peer.h"
#include "Support/LogCapture.h"
#include "Support/UdpLoopback.h"

#include <vector>

#include <gtest/gtest.h>

// A started peer and everything it has reported so far.
struct TestPeer
{
  Peer mPeer;
  std::vector<PeerPacket> mPackets;

  explicit TestPeer(unsigned maxIncoming = 0, unsigned maxConnections = 8)
  {
    EXPECT_EQ(mPeer.Startup(maxConnections, SocketDescriptor{0, "127.0.0.1"}), Peer::eStarted);
    mPeer.SetMaximumIncomingConnections(maxIncoming);
    mPeer.SetOccasionalPing(true);
  }
  uint16_t Port() const { return mPeer.GetBoundPort(); }
  void Poll()
  {
    PeerPacket packet;
    while (mPeer.Receive(packet))
      mPackets.push_back(packet);
  }
  // The first packet with this id, or null.
  const PeerPacket* Find(uint8_t id) const
  {
    for (const PeerPacket& packet : mPackets)
      if (!packet.mData.empty() && packet.mData[0] == id)
        return &packet;
    return nullptr;
  }
  int Count(uint8_t id) const
  {
    int count = 0;
    for (const PeerPacket& packet : mPackets)
      count += !packet.mData.empty() && packet.mData[0] == id;
    return count;
  }
};

