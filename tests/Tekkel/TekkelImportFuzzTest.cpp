// A bounded, seeded run of the model tool's import fuzz target: mutated model files of every
// format family fail their import or their conversion, or convert into models that load.
#include "Support/FuzzReplayCheck.h"
#include "fuzz/TekkelImportHarness.h"

#include <gtest/gtest.h>

TEST(TekkelImportFuzz, MutatedModelFilesFailOrConvertIntoModelsThatLoad)
{
  LogCapture log;
  TekkelImportHarness harness(log.Folder().File(""));
  // The format and switch bytes stay; every input is read in a child process of its own.
  ExpectFuzzReplay(harness, log, 12, 2);
}
