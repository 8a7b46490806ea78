/*
 * A token bucket that starts full: Take spends whole messages, Refill adds fractions over time.
 */
#include "Server/Users/MessageAllowance.h"

#include <algorithm>

MessageAllowance::MessageAllowance(float burst, float perSecond)
    : mBurst(burst)
    , mPerSecond(perSecond)
    , mLeft(burst)
{
}

bool MessageAllowance::Take()
{
  // Fractions add up between steps: at 2 per second an empty allowance holds 0.5 after 0.25 s and
  // refuses, then 1.0 after 0.5 s and grants one.
  if (mLeft < 1.0f)
    return false;
  mLeft -= 1.0f;
  return true;
}

void MessageAllowance::Refill(float dt)
{
  if (dt > 0.0f)
    mLeft = std::min(mBurst, mLeft + dt * mPerSecond);
}
