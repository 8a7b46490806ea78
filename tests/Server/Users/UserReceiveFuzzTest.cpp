// A bounded, seeded run of the user-receive fuzz target's work: a well-formed sample of every
// client message, mutated, to a live user in every login stage. Nothing may crash; the user
// manager stays consistent (no user left behind, none lost).
#include "Support/FuzzReplayCheck.h"
#include "fuzz/UserReceiveHarness.h"

#include <gtest/gtest.h>

TEST(UserReceiveFuzz, MutatedMessagesInEveryStageNeverCrash)
{
  LogCapture log;
  UserReceiveHarness harness(log.Folder().File(""));
  // The stage byte stays; the message after it is mutated. The lines show that the messages reached
  // the login, the dispatcher and the handlers.
  ExpectFuzzReplay(harness, log, 40, 1,
                   {"User rejected due to init authorization failure",
                    "Announce connection invalid",
                    "Invalid packet recived from: fuzz",
                    "Invalid PlayerInfo updateType recived from: fuzz",
                    "User has started game: fuzz"});
}
