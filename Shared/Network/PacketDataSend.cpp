// PacketData::Send belongs to the message layer: the buffer class knows nothing of the peer.
#include "Shared/Foundation/PacketData.h"

#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Network/NetConnection.h"

#include <algorithm>
#include <array>

void PacketData::Send(NetConnection* connection, int reliability, int priority, int channel)
{
  SendToEach(std::span<NetConnection* const>(&connection, 1), reliability, priority, channel);
}

void PacketData::SendToEach(std::span<NetConnection* const> connections, int reliability, int priority, int channel)
{
  // Guids go to the peer in batches of a fixed size, so a send allocates nothing of its own.
  constexpr size_t kBatch = 64;
  for (size_t first = 0; first < connections.size(); first += kBatch)
  {
    std::array<PeerGuid, kBatch> guids;
    size_t count = 0;
    Peer* peer = nullptr;
    for (NetConnection* connection : connections.subspan(first, std::min(kBatch, connections.size() - first)))
    {
      if (connection == nullptr)
      {
        LOG_ERROR("Attempted to send packet to null connection");
        continue;
      }
      if (connection->mSendHook.IsSet() >= 0)
        connection->mSendHook(*this, reliability, priority);
      peer = connection->mPeer;
      guids[count++] = connection->mGuid;
    }
    if (count == 0)
      continue;
    if (mData.empty())
    {
      LOG_ERROR("Attempted to send an empty packet");
      return;
    }
    mData[0] = static_cast<uint8_t>(mData[0] + eUserPacketEnum);
    peer->SendToMany(mData.data(), mData.size(), static_cast<PacketPriority>(priority),
                     static_cast<PacketReliability>(reliability), channel, std::span(guids.data(), count));
    mData[0] = static_cast<uint8_t>(mData[0] - eUserPacketEnum);
  }
}
