#include "Shared/Content/StackTake.h"

#include <cmath>

namespace StackTake
{
float Amount(float held, float asked)
{
  if (!std::isfinite(asked) || !(asked >= kSmallestStack) || !std::isfinite(held) || !(held > 0.0f))
    return 0.0f;
  if (asked >= held)
    return held;
  float rest = held - asked;
  if (rest <= kSmallestStack)
    return held;
  // Exact: either the rest is at least half the stack, or the ask is and the rest was exact.
  return held - rest;
}
} // namespace StackTake
