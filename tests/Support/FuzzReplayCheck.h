#pragma once
// The checks every test replay of a fuzz target makes: no rule of the harness broken, inputs
// both taken and refused (so the samples are good and the mutations reach the reader), and the
// log lines that show which refusals the replay reached.

#include "Support/LogCapture.h"
#include "fuzz/FuzzReplay.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

// keep: the leading selector bytes the mutations leave alone.
template <FuzzHarness Harness>
void ExpectFuzzReplay(Harness& harness, const LogCapture& log, int rounds, size_t keep,
                      const std::vector<std::string>& lines = {})
{
  FuzzReplayResult result = ReplayFuzzTarget(harness, rounds, 4242, keep);
  EXPECT_EQ(result.mFault, "");
  EXPECT_GT(result.mAccepted, 0) << "no input of " << result.mInputs << " was taken";
  EXPECT_GT(result.Refused(), 0) << "no input of " << result.mInputs << " was refused";
  for (const std::string& line : lines)
    EXPECT_TRUE(log.Contains(line)) << line;
}
