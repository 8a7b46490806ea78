/*
 * Turns a step number into a rain amount through ascending thresholds: step 2700, at 700 in its
 * cycle, evaporates 1e-6.
 */
#include "Pluvane/Simulation/RainSchedule.h"

namespace Pluvane
{
float RainRate(uint32_t step)
{
  if (step <= 1000)
    return 5e-6f;
  if (step <= 4000)
  {
    uint32_t inCycle = step % 1000;
    if (inCycle <= 200)
      return 2e-6f;
    if (inCycle <= 400)
      return 0.0f;
    if (inCycle <= 600)
      return 2e-6f;
    return -1e-6f;
  }
  if (step <= 5500)
    return 0.0f;
  return -1e-5f;
}
} // namespace Pluvane
