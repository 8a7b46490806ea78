#pragma once
// Fuzz target: the peer layer's handshake and raw datagrams, over loopback against a bare
// transport that speaks only as far as the input says. Byte 0 of an input chooses the side:
//   0 a listening peer (with a key pair) meets a bare client that connects and then sends the
//     input's records;
//   1 a connecting peer (byte 1 odd: asking for a secure connection) meets a bare server that
//     answers its hello with the input's records;
//   2 the rest is one datagram sent to the listening peer's socket.
// A record is: uint8 transport channel, uint8 length, that many bytes. After each input the
// bare side leaves, and no connection may be left behind. An input counts as accepted when the
// peer took the connection, or, for a datagram, answered it.

#include "Platform/Peer/PeerKeys.h"
#include "fuzz/FuzzHarness.h"

#include <memory>

class Peer;

class PeerHandshakeHarness
{
public:
  enum Side
  {
    eToListeningPeer,
    eToConnectingPeer,
    eRawDatagram,
    eSideCount,
  };

  PeerHandshakeHarness();
  ~PeerHandshakeHarness();
  PeerHandshakeHarness(const PeerHandshakeHarness&) = delete;
  PeerHandshakeHarness& operator=(const PeerHandshakeHarness&) = delete;

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  FuzzResult ToListeningPeer(const uint8_t* records, size_t size);
  FuzzResult ToConnectingPeer(bool secure, const uint8_t* records, size_t size);
  FuzzResult RawDatagram(const uint8_t* datagram, size_t size);
  // Serves the listening peer until it has nothing more to say; true when it reported that id.
  bool PollListener(int rounds, uint8_t id);

  PeerKeyPair mKeys;
  std::unique_ptr<Peer> mListener;
};
