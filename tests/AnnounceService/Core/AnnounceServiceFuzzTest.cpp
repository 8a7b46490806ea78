// A bounded, seeded run of the announce-service fuzz target: mutated greetings and messages of
// servers and clients are refused with a log line or answered, and every connection is gone
// after its input.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/AnnounceServiceHarness.h"

#include <gtest/gtest.h>

TEST(AnnounceServiceFuzz, MutatedMessagesInEveryStageAreRefusedOrAnswered)
{
  LogCapture log;
  AnnounceServiceHarness harness(log.Folder().File(""));
  // The stage byte stays; the message after it is mutated.
  ExpectFuzzReplay(harness, log, 120, 1,
                   {"Refused an announce connection with a wrong greeting",
                    "Refused a malformed server registration",
                    "Refused a malformed announce login",
                    "Refused a malformed keep-alive from Fuzz Hall",
                    "Refused an announce message of type "});
}
