#pragma once
// The server's traffic statistics: messages and bytes sent and received each frame, their sums
// over the last second, the longest frame of the last five seconds, and the statistics rounds
// that end each quarter of an hour. The sums go to users who ask for the server status.
// Engine thread only.

#include <cstdint>
#include <deque>
#include <functional>

class ServerStats
{
public:
  // Called when the local clock enters minute 0, 15, 30 or 45: players' round statistics move to
  // their last round and every in-game user hears "Round over!".
  using RoundOverHandler = std::function<void()>;

  // Counters at zero; the current local minute is stored, so the first frame never ends a round.
  ServerStats();
  explicit ServerStats(int localMinute);

  // Once per frame, before the steps, with the frame's elapsed seconds.
  void Calc(float frameSeconds);
  // As Calc, with the local minute given (0 to 59).
  void Calc(float frameSeconds, int localMinute);

  void SetRoundOverHandler(RoundOverHandler handler) { mRoundOver = std::move(handler); }

  // The traffic of this frame, added by the network hooks.
  void AddSent(uint32_t bytes);
  void AddReceived(uint32_t bytes);
  void AddQueued(int32_t messages);

  int32_t mBytesSentPerSecond = 0;
  int32_t mMessagesSentPerSecond = 0;
  int32_t mBytesReceivedPerSecond = 0;
  int32_t mMessagesReceivedPerSecond = 0;
  int32_t mQueuedThisFrame = 0;
  int32_t mMostQueuedPerSecond = 0;
  uint32_t mBytesSentThisFrame = 0;
  uint32_t mMessagesSentThisFrame = 0;
  uint32_t mBytesReceivedThisFrame = 0;
  uint32_t mMessagesReceivedThisFrame = 0;
  uint64_t mTotalBytesSent = 0;
  uint64_t mTotalBytesReceived = 0;
  float mLongestFrame = 0.0f;
  int32_t mFramesPerSecond = 0;
  int32_t mLastMinute = 0;

private:
  struct FrameSample
  {
    float mSeconds;
    uint32_t mBytesSent;
    uint32_t mMessagesSent;
    int32_t mQueued;
    uint32_t mBytesReceived;
    uint32_t mMessagesReceived;
  };

  void RoundOver();
  void SumLastSecond();
  void FindLongestFrame();

  std::deque<FrameSample> mSamples; // newest first
  std::deque<float> mFrameTimes;    // newest first
  RoundOverHandler mRoundOver;
};

extern ServerStats* gServerStats;
