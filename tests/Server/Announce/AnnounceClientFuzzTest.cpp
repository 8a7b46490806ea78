// A bounded, seeded run of the announce-client fuzz target: mutated messages of the service reach
// the server's announce client on a live connection and the game client's decoders, which take
// them or refuse them without a crash.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/AnnounceClientHarness.h"

#include <gtest/gtest.h>

TEST(AnnounceClientFuzz, MutatedServiceMessagesAreTakenOrRefused)
{
  LogCapture log;
  AnnounceClientHarness harness(log.Folder().File(""));
  // The reader byte stays; the message after it is mutated.
  ExpectFuzzReplay(harness, log, 400, 1,
                   {"User not found"});
}
