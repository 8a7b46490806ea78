// A bounded, seeded run of the peer-handshake fuzz target: mutated hellos, welcomes, refusals,
// early messages and raw datagrams over loopback are taken or refused, and no connection
// outlives the bare transport that made it.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/PeerHandshakeHarness.h"

#include <gtest/gtest.h>

TEST(PeerHandshakeFuzz, MutatedHandshakesAreTakenOrRefusedAndLeaveNothingBehind)
{
  LogCapture log;
  PeerHandshakeHarness harness;
  // The side byte stays; the records or datagram after it are mutated.
  ExpectFuzzReplay(harness, log, 300, 1,
                   {"Malformed handshake from: 127.0.0.1|",
                    "Unexpected handshake message from: 127.0.0.1|"});
}
