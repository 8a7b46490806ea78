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

// What is left of the room once that many fragments took theirs.
size_t Less(size_t room, size_t fragments)
{
  return fragments < room ? room - fragments : 0;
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
  if (!hold && Waiting() == 0 && Fits(*packet, mRoom))
    return Hand(peer, channel, packet);
  ++packet->referenceCount;
  mWaiting.emplace_back(channel, packet);
  return true;
}

bool PeerSendQueue::Fits(const ENetPacket& packet, size_t room)
{
  return Fragments(packet) <= room || room == kTransportLimit;
}

size_t PeerSendQueue::RoomLeft(ENetPeer* peer)
{
  size_t held = enet_list_size(&peer->outgoingCommands) + Unacknowledged(*peer);
  return held < kTransportLimit ? kTransportLimit - held : 0;
}

size_t PeerSendQueue::Fitting(size_t room) const
{
  size_t count = 0;
  for (size_t i = mFirstWaiting; i < mWaiting.size() && Fits(*mWaiting[i].second, room); ++i, ++count)
    room = Less(room, Fragments(*mWaiting[i].second));
  return count;
}

size_t PeerSendQueue::Backlog(ENetPeer* peer) const
{
  return Waiting() - Fitting(RoomLeft(peer));
}

bool PeerSendQueue::Hand(ENetPeer* peer, uint8_t channel, ENetPacket* packet)
{
  if (enet_peer_send(peer, channel, packet) < 0)
    return false;
  mRoom = Less(mRoom, Fragments(*packet));
  return true;
}

void PeerSendQueue::Refill(ENetPeer* peer, bool all)
{
  mRoom = RoomLeft(peer);
  for (size_t count = all ? Waiting() : Fitting(mRoom); count > 0; --count)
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
