#include "Server/Streaming/StreamFrameBudget.h"

#include "Server/Streaming/MapStream.h"

#include <algorithm>
#include <cmath>

namespace
{
// The running mean of a message's cost moves an eighth of the way to each new message.
constexpr int kExpectedWeight = 8;
} // namespace

StreamFrameBudget::StreamFrameBudget(double seconds)
    : mLimit(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0))))
{
}

size_t StreamFrameBudget::SweepShare(size_t count, float stepSeconds)
{
  if (count == 0)
    return 0;
  if (!(stepSeconds > 0.0f))
    return count;
  // A timer passes the interval (strictly) after floor(interval / step) + 1 steps.
  const double stepsPerSweep = std::floor(double(MapStream::kSweepInterval) / double(stepSeconds)) + 1.0;
  return size_t(std::ceil(double(count) / stepsPerSweep));
}

bool StreamFrameBudget::TakeSweep()
{
  if (mSweepsLeft == 0)
    return false;
  --mSweepsLeft;
  return true;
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
