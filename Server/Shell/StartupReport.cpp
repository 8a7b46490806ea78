/*
 * Compares each polled engine state with what was already printed, so repeated calls yield a line
 * only when there is news. Once the ready line is out, Update returns nothing more, even if the
 * generating flag is still set.
 */
#include "Server/Shell/StartupReport.h"

#include "Server/Announce/Announce.h"
#include "Server/Shell/ServerStatus.h"

std::vector<std::string> StartupReport::Update(const EngineState& engine, Clock::time_point now)
{
  std::vector<std::string> lines;
  if (engine.mGenerating && !mReadyReported)
  {
    if (!mGenerationSeen)
    {
      mGenerationSeen = true;
      lines.push_back(kGenerationStartLine);
      // Starting the interval here holds the first progress line back for a full second after the
      // start line.
      mLastProgressTime = now;
    }
    // A line only for news, and never more often than the interval.
    std::string progress = GenerationLine(engine.mProgress);
    if (progress != mLastProgress && now - mLastProgressTime >= kProgressInterval)
    {
      mLastProgress = progress;
      mLastProgressTime = now;
      lines.push_back(progress);
    }
  }
  if (engine.mReady && !mReadyReported)
  {
    mReadyReported = true;
    lines.push_back(ReadyLine(engine.mPort));
    if (engine.mUnlisted)
      lines.push_back(AnnounceSettings::kUnlistedLine);
  }
  return lines;
}

std::string StartupReport::ReadyLine(int port)
{
  return "Server ready on port " + std::to_string(port);
}
