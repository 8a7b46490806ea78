// A bounded, seeded run of the chunk-record fuzz target: mutated records are refused with the
// chunk unchanged, or read so that they write back to exactly their bytes.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/ChunkRecordHarness.h"

#include <gtest/gtest.h>

TEST(ChunkRecordFuzz, MutatedRecordsAreRefusedOrWriteBackExactly)
{
  LogCapture log;
  ChunkRecordHarness harness;
  ExpectFuzzReplay(harness, log, 500, 0);
}
