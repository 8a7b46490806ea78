#include "Platform/Peer/PeerSendQueue.h"

#include "Shared/Foundation/ErrorLog.h"

#include <enet/enet.h>

namespace
{
// The payload one transport fragment carries, rounded down: a message counts this many bytes a fragment.
constexpr size_t kFragmentBytes = 1200;

size_t Fragments(const ENetPacket& packet)
{
  return packet.dataLength / kFragmentBytes + 1;
}

// Reliable fragments sent and not yet acknowledged: the transport counts them by window on each
// channel, which is cheaper to read than its list of them.
size_t Unacknowledged(const ENetPeer& peer)
{
  size_t count = 0;
  for (size_t channel = 0; channel < peer.channelCount; ++channel)
    for (enet_uint16 window : peer.channels[channel].reliableWindows)
      count += window;
  return count;
}

void Release(ENetPacket* packet)
{
  if (--packet->referenceCount == 0)
    enet_packet_destroy(packet);
}
} // namespace

PeerSendQueue::~PeerSendQueue()
{
  for (const auto& [channel, packet] : mWaiting)
    Release(packet);
}

bool PeerSendQueue::Send(ENetPeer* peer, uint8_t channel, ENetPacket* packet, bool hold)
{
  if (!hold && mWaiting.empty() && Fits(*packet))
    return Hand(peer, channel, packet);
  ++packet->referenceCount;
  mWaiting.emplace_back(channel, packet);
  return true;
}

bool PeerSendQueue::Fits(const ENetPacket& packet) const
{
  return Fragments(packet) <= mRoom || mRoom == kTransportLimit;
}

bool PeerSendQueue::Hand(ENetPeer* peer, uint8_t channel, ENetPacket* packet)
{
  if (enet_peer_send(peer, channel, packet) < 0)
    return false;
  size_t fragments = Fragments(*packet);
  mRoom = fragments < mRoom ? mRoom - fragments : 0;
  return true;
}

void PeerSendQueue::Refill(ENetPeer* peer, bool all)
{
  size_t held = enet_list_size(&peer->outgoingCommands) + Unacknowledged(*peer);
  mRoom = held < kTransportLimit ? kTransportLimit - held : 0;
  while (!mWaiting.empty() && (all || Fits(*mWaiting.front().second)))
  {
    auto [channel, packet] = mWaiting.front();
    mWaiting.pop_front();
    if (!Hand(peer, channel, packet))
      LOG_ERROR("Could not queue a waiting message to a connection");
    Release(packet);
  }
}
