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
  for (size_t i = mFirstWaiting; i < mWaiting.size(); ++i)
    Release(mWaiting[i].second);
}

bool PeerSendQueue::Send(ENetPeer* peer, uint8_t channel, ENetPacket* packet, bool hold)
{
  if (!hold && Waiting() == 0 && Fits(*packet))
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
  while (Waiting() > 0 && (all || Fits(*mWaiting[mFirstWaiting].second)))
  {
    auto [channel, packet] = mWaiting[mFirstWaiting++];
    if (!Hand(peer, channel, packet))
      LOG_ERROR("Could not queue a waiting message to a connection");
    Release(packet);
  }
  // The moved ones leave the front once none waits, or once they are the larger part.
  if (Waiting() == 0 || mFirstWaiting > mWaiting.size() / 2)
  {
    mWaiting.erase(mWaiting.begin(), mWaiting.begin() + std::ptrdiff_t(mFirstWaiting));
    mFirstWaiting = 0;
  }
}
