// A bounded, seeded run of the model-file fuzz target: mutated ".tkel" files are refused, or
// load with collision shapes and stand rays through every part.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/ModelFileHarness.h"

#include <gtest/gtest.h>

TEST(ModelFileFuzz, MutatedModelsAreRefusedOrStandRays)
{
  LogCapture log;
  ModelFileHarness harness;
  ExpectFuzzReplay(harness, log, 1500, 0, {"Model file is damaged: fuzz.tkel"});
}
