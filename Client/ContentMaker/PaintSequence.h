#pragma once
// A small deterministic generator for the places, shapes and values a painter picks: the same
// seed paints the same texture on every machine (no library state).

#include <cstdint>

class PaintSequence
{
public:
  explicit PaintSequence(uint32_t seed)
      : mState(seed)
  {
  }

  // The next value, 0 (included) to 1 (excluded).
  float Next()
  {
    mState = mState * 1664525u + 1013904223u;
    return float(mState >> 8) / float(1u << 24);
  }

private:
  uint32_t mState;
};
