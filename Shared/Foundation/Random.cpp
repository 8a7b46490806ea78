/*
 * Draws from one shared state, so the same seed and order of calls repeat the same numbers.
 */
#include "Shared/Foundation/Random.h"

namespace Random
{
namespace
{
uint32_t gState = 1;
}

void Seed(uint32_t seed)
{
  gState = seed;
}

int Next()
{
  // From state 1 this gives 2745024, and the draw is 41.
  gState = gState * 214013u + 2531011u;
  return static_cast<int>((gState >> 16) & 0x7FFFu);
}
} // namespace Random

float RandomFloat(float x)
{
  return static_cast<float>(Random::Next()) / static_cast<float>(Random::kMax) * x;
}
