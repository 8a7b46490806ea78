// A bounded, seeded run of the settings-file fuzz target: mutated files are read through every
// getter, changed, saved and read again without a crash.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/SettingsFileHarness.h"

#include <gtest/gtest.h>

TEST(SettingsFileFuzz, MutatedFilesAreReadChangedAndSaved)
{
  LogCapture log;
  SettingsFileHarness harness(log.Folder().File(""));
  ExpectFuzzReplay(harness, log, 250, 0, {"GetInt: invalid value: "});
}
