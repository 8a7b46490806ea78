// A bounded, seeded run of the typed-value-list fuzz target: mutated lists are refused whole
// (the container keeps what it held) or read back exactly as they were written.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/TypedValueListHarness.h"

#include <gtest/gtest.h>

TEST(TypedValueListFuzz, MutatedListsAreRefusedWholeOrReadBackAsWritten)
{
  LogCapture log;
  TypedValueListHarness harness;
  ExpectFuzzReplay(harness, log, 2000, 0, {"Could not read a typed value list"});
}
