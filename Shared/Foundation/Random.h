#pragma once
// The game's 15-bit random generator: the classic linear congruential sequence that gameplay
// formulas such as "Random() / 32767.0" and "(Random() << 16) + Random()" expect.
// For gameplay only, never for secrets. Not thread-safe: the main or engine thread owns it.

#include <cstdint>

namespace Random
{
constexpr int kMax = 32767;

void Seed(uint32_t seed);
// 0 to kMax.
int Next();
} // namespace Random

// 0 up to and including x: the next draw / kMax times x. Scripts call it as RandomFloat; the
// weapon spread uses it too.
float RandomFloat(float x);
