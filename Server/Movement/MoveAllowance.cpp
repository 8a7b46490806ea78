/*
 * Keeps a refilling distance budget that accepted moves draw down.
 */
#include "Server/Movement/MoveAllowance.h"

#include <algorithm>
#include <cmath>

bool MoveAllowance::Spend(float distance, float limit, int64_t clock)
{
  float most = limit * kBankSeconds;
  // The first call starts with a full bank.
  if (mClock == INT64_MIN)
    mUnits = most;
  else if (clock > mClock)
    mUnits = std::min(most, mUnits + static_cast<float>(double(clock - mClock) * 0.001 * limit));
  // An older clock value never moves the time back, so no interval refills twice.
  mClock = std::max(mClock, clock);
  if (!std::isfinite(distance) || distance > mUnits + kSlack)
    return false;
  mUnits = std::max(0.0f, mUnits - distance);
  return true;
}

void MoveAllowance::Reset(float limit, int64_t clock)
{
  mUnits = limit * kBankSeconds;
  mClock = clock;
}
