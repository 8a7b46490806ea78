// A bounded, seeded run of the DDS fuzz target: mutated files are refused with no faces left
// behind, or hold exactly the bytes their format and size call for.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/DDSImageHarness.h"

#include <gtest/gtest.h>

TEST(DDSImageFuzz, MutatedFilesAreRefusedOrHoldWholeLevels)
{
  LogCapture log;
  DDSImageHarness harness;
  ExpectFuzzReplay(harness, log, 500, 0, {"ends early"});
}
