#pragma once
// A small, repeatable mutator for the tests' replays of the fuzz targets: the same seed gives
// the same inputs on every machine, so a replay that fails once fails again.

#include "fuzz/FuzzHarness.h"

#include <cstddef>
#include <cstdint>

class SeededMutator
{
public:
  explicit SeededMutator(uint32_t seed) : mState(seed) {}

  // The next pseudo-random number (24 bits).
  uint32_t Next();
  // One to four edits at random places: a byte changed, a byte inserted, the input cut short,
  // or a little-endian int32 written over with a boundary value (0, 1, -1, the extremes, a
  // large count). The first `keep` bytes stay as they are.
  void Mutate(FuzzInput& input, size_t keep = 0);

private:
  uint32_t mState;
};
