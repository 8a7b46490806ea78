// A bounded, seeded run of the client-message fuzz target: mutated messages of every kind go
// through the catalogue's decoders without a crash.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/ClientMessageHarness.h"

#include <gtest/gtest.h>

TEST(ClientMessageFuzz, MutatedMessagesOfEveryKindAreDecodedOrRefused)
{
  LogCapture log;
  ClientMessageHarness harness;
  ExpectFuzzReplay(harness, log, 60, 0);
}
