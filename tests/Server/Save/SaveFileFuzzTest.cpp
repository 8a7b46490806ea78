// A bounded, seeded run of the world-save fuzz target: mutated save files, images and later
// sections are refused (and moved aside), or load into the managers and load again once saved.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/SaveFileHarness.h"

#include <gtest/gtest.h>

TEST(SaveFileFuzz, MutatedSavesAreRefusedOrLoadAgainOnceSaved)
{
  LogCapture log;
  SaveFileHarness harness(log.Folder().File(""));
  // The mode byte stays; the file, image or sections after it are mutated.
  ExpectFuzzReplay(harness, log, 250, 1,
                   {"is damaged and can not be opened (section 3)",
                    "is damaged and can not be opened (section 4)",
                    "is damaged and can not be opened (section 7)",
                    "The refused save was kept as "});
}
