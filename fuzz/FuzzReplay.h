#pragma once
// The tests' bounded run of a fuzz target: every sample unchanged, then `rounds` - 1 seeded
// mutations of each, fed to one harness in a fixed order. CI runs it in the ordinary build, so
// the readers meet damaged input on every change; the open-ended search stays with libFuzzer.

#include "fuzz/FuzzHarness.h"
#include "fuzz/SeededMutator.h"

#include <string>

struct FuzzReplayResult
{
  int mInputs = 0;
  int mAccepted = 0;
  // The first broken rule, with the number of the input that broke it; empty when none broke.
  std::string mFault;

  int Refused() const { return mInputs - mAccepted; }
};

// keep: leading bytes the mutations leave alone (a harness's selector byte).
template <FuzzHarness Harness>
FuzzReplayResult ReplayFuzzTarget(Harness& harness, int rounds, uint32_t seed = 4242, size_t keep = 0)
{
  FuzzReplayResult result;
  SeededMutator mutator(seed);
  for (const FuzzInput& sample : Harness::Samples())
    for (int round = 0; round < rounds; ++round)
    {
      FuzzInput input = sample;
      if (round > 0)
        mutator.Mutate(input, keep);
      FuzzResult fed = harness.Feed(input.data(), input.size());
      ++result.mInputs;
      result.mAccepted += fed.mAccepted ? 1 : 0;
      if (!fed.mFault.empty() && result.mFault.empty())
        result.mFault = "input " + std::to_string(result.mInputs) + ": " + fed.mFault;
    }
  return result;
}
