// PacketData::Send belongs to the message layer: the buffer class knows nothing of the peer.
#include "Shared/Foundation/PacketData.h"

#include "Platform/Peer/Peer.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Network/NetConnection.h"

void PacketData::Send(NetConnection* connection, int reliability, int priority, int channel)
{
  if (connection == nullptr)
  {
    LOG_ERROR("Attempted to send packet to null connection");
    return;
  }
  if (connection->mSendHook.IsSet() >= 0)
    connection->mSendHook(*this, reliability, priority);
  if (mData.empty())
  {
    LOG_ERROR("Attempted to send an empty packet");
    return;
  }
  mData[0] = static_cast<uint8_t>(mData[0] + eUserPacketEnum);
  connection->mPeer->Send(mData.data(), mData.size(), static_cast<PacketPriority>(priority),
                          static_cast<PacketReliability>(reliability), channel, connection->mGuid);
  mData[0] = static_cast<uint8_t>(mData[0] - eUserPacketEnum);
}
