// A bounded, seeded run of the chunk-cache fuzz target: mutated cache files load as far as they
// are whole, damaged records are dropped when fetched, and what the cache writes back loads
// back whole.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/ChunkCacheHarness.h"

#include <gtest/gtest.h>

TEST(ChunkCacheFuzz, MutatedCacheFilesLoadAsFarAsTheyAreWhole)
{
  LogCapture log;
  ChunkCacheHarness harness(log.Folder().File(""));
  ExpectFuzzReplay(harness, log, 400, 0, {"is damaged. Dropped from the chunk cache."});
}
