#pragma once
// The integer hash behind every noise source of the game: a pure function of its argument, so
// client and server produce identical noise without exchanging it. Any thread.

#include <cstdint>

// A value in [0, 1] (values next to 2^32 round up to 1.0 in the conversion to float).
inline float NoiseHash(uint32_t n)
{
  uint32_t m = n ^ (n << 13);
  uint32_t v = m * (m * m * 15731u + 789221u) + 1376312589u;
  return float(v) * (1.0f / 4294967296.0f);
}
