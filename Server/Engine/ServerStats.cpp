/*
 * Traffic is added to this-frame counters as it happens, and Calc closes the frame: it adds the
 * bytes to the totals, stores the counters as the newest sample and clears them. The sums are then
 * built afresh by walking the samples from the newest back, and samples too old for the window are
 * dropped on the way.
 */
#include "Server/Engine/ServerStats.h"

#include "Server/Engine/LocalClock.h"

#include <algorithm>

ServerStats* gServerStats = nullptr;

namespace
{
constexpr float kSumSeconds = 1.0f;
constexpr float kLongestFrameSeconds = 5.0f;
constexpr int kRoundMinutes = 15;

int LocalMinute()
{
  return LocalClock::Now().tm_min;
}
} // namespace

ServerStats::ServerStats() : ServerStats(LocalMinute())
{
}

// Takes the minute from the caller, so rounds can be driven without the real clock.
ServerStats::ServerStats(int localMinute) : mLastMinute(localMinute)
{
}

void ServerStats::Calc(float frameSeconds)
{
  Calc(frameSeconds, LocalMinute());
}

void ServerStats::Calc(float frameSeconds, int localMinute)
{
  if (localMinute != mLastMinute)
  {
    // Tested only when the minute changes, so 14 to 15 ends a round once, and later frames in
    // minute 15 do not.
    if (localMinute % kRoundMinutes == 0)
      RoundOver();
    mLastMinute = localMinute;
  }
  mTotalBytesSent += mBytesSentThisFrame;
  mTotalBytesReceived += mBytesReceivedThisFrame;
  mSamples.push_front({frameSeconds, mBytesSentThisFrame, mMessagesSentThisFrame, mQueuedThisFrame,
                       mBytesReceivedThisFrame, mMessagesReceivedThisFrame});
  mFrameTimes.push_front(frameSeconds);

  // Cleared only after the sample has copied them.
  mBytesSentThisFrame = mMessagesSentThisFrame = 0;
  mBytesReceivedThisFrame = mMessagesReceivedThisFrame = 0;
  mQueuedThisFrame = 0;
  SumLastSecond();
  FindLongestFrame();
  // Must follow SumLastSecond, which trims the samples to the window; their number is then the
  // frame rate.
  mFramesPerSecond = static_cast<int32_t>(mSamples.size());
}

// The window is the shortest run of newest frames whose times add up to more than a second;
// the frame that crosses the limit still counts.
void ServerStats::SumLastSecond()
{
  mBytesSentPerSecond = mMessagesSentPerSecond = 0;
  mBytesReceivedPerSecond = mMessagesReceivedPerSecond = 0;
  mMostQueuedPerSecond = 0;
  float covered = 0.0f;
  for (size_t i = 0; i < mSamples.size(); ++i)
  {
    // With frames of 0.25 s, four cover exactly 1.0, which is not above the limit, so a fifth is
    // counted and the sixth dropped.
    if (covered > kSumSeconds)
    {
      mSamples.resize(i);
      break;
    }
    const FrameSample& sample = mSamples[i];
    mBytesSentPerSecond += static_cast<int32_t>(sample.mBytesSent);
    mMessagesSentPerSecond += static_cast<int32_t>(sample.mMessagesSent);
    mBytesReceivedPerSecond += static_cast<int32_t>(sample.mBytesReceived);
    mMessagesReceivedPerSecond += static_cast<int32_t>(sample.mMessagesReceived);
    mMostQueuedPerSecond = std::max(mMostQueuedPerSecond, sample.mQueued);
    covered += sample.mSeconds;
  }
}

void ServerStats::FindLongestFrame()
{
  // Starts from zero each time, so a long frame stops counting once it leaves the window.
  mLongestFrame = 0.0f;
  float covered = 0.0f;
  for (size_t i = 0; i < mFrameTimes.size(); ++i)
  {
    if (covered > kLongestFrameSeconds)
    {
      mFrameTimes.resize(i);
      break;
    }
    mLongestFrame = std::max(mLongestFrame, mFrameTimes[i]);
    covered += mFrameTimes[i];
  }
}

void ServerStats::RoundOver()
{
  if (mRoundOver)
    mRoundOver();
}

void ServerStats::AddSent(uint32_t bytes)
{
  mBytesSentThisFrame += bytes;
  ++mMessagesSentThisFrame;
}

void ServerStats::AddReceived(uint32_t bytes)
{
  mBytesReceivedThisFrame += bytes;
  ++mMessagesReceivedThisFrame;
}

void ServerStats::AddQueued(int32_t messages)
{
  mQueuedThisFrame += messages;
}
