#pragma once
// The messages of one connection on their way into the transport. The transport walks a
// connection's list of unsent and unacknowledged messages on every send pass and on every
// acknowledgement that does not match its first entry, so a long list there costs every frame
// and grows the frames with the backlog. Here at most kTransportLimit messages (counted in
// fragments) of a connection are in the transport at once; the rest wait in arrival order, at no
// cost, and move on as the transport lets go of earlier ones. Nothing is ever dropped, and the
// order of all messages of the connection stays as they were sent.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct _ENetPeer;
struct _ENetPacket;

class PeerSendQueue
{
public:
  // Fragments of a connection's messages that may be in the transport, sent or not, unacknowledged.
  static constexpr size_t kTransportLimit = 256;

  PeerSendQueue() = default;
  // Lets go of the messages still waiting here.
  ~PeerSendQueue();
  PeerSendQueue(const PeerSendQueue&) = delete;
  PeerSendQueue& operator=(const PeerSendQueue&) = delete;

  // Hands the packet to the transport on that channel, or keeps it (with a reference of its own)
  // behind those already waiting, always when `hold`. False when the transport refused it.
  bool Send(_ENetPeer* peer, uint8_t channel, _ENetPacket* packet, bool hold = false);
  // Counts what the transport still holds of this connection and moves waiting messages into it
  // while it has room; every waiting message when `all` (the connection is closing).
  void Refill(_ENetPeer* peer, bool all = false);
  // Of the waiting messages, those the transport has no room for now: a send hold keeps the others
  // only until it ends.
  size_t Backlog(_ENetPeer* peer) const;

private:
  size_t Waiting() const { return mWaiting.size() - mFirstWaiting; }
  // A message larger than the whole room still goes when the transport holds nothing of this connection.
  static bool Fits(const _ENetPacket& packet, size_t room);
  // Fragments the transport may take besides what it holds of this connection now.
  static size_t RoomLeft(_ENetPeer* peer);
  // How many waiting messages, from the first, fit in that room.
  size_t Fitting(size_t room) const;
  bool Hand(_ENetPeer* peer, uint8_t channel, _ENetPacket* packet);

  // The waiting messages are those from mFirstWaiting on. The list keeps its room: a send hold
  // passes every message of a frame through it.
  std::vector<std::pair<uint8_t, _ENetPacket*>> mWaiting;
  size_t mFirstWaiting = 0;
  // Fragments the transport may still take before the next refill.
  size_t mRoom = kTransportLimit;
};
