#include "Server/Streaming/StreamFrameBudget.h"

#include <algorithm>

namespace
{
// The running mean of a message's cost moves an eighth of the way to each new message.
constexpr int kExpectedWeight = 8;
} // namespace

StreamFrameBudget::StreamFrameBudget(double seconds)
    : mLimit(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0))))
{
}

void StreamFrameBudget::Spend(Clock::duration work)
{
  work = std::max(work, Clock::duration(1));
  mSpent += work;
  mExpected += (work - mExpected) / kExpectedWeight;
}

void StreamFrameBudget::NoteCut()
{
  if (!mCutThisStep)
    ++mCutSteps;
  mCutThisStep = true;
}

void StreamFrameBudget::Restart()
{
  mSpent = Clock::duration::zero();
  mCutThisStep = false;
}
