/*
 * Reports progress to the client over the link and asks the engine thread to quit when the player
 * leaves or nobody joins in time. With the mode off, the link is not opened and the timer stands
 * still.
 */
#include "Server/Engine/SinglePlayer.h"

#include "Server/Engine/EngineThread.h"
#include "Shared/Foundation/ErrorLog.h"

#include <cmath>
#include <cstdlib>
#include <string>

SinglePlayer* gSinglePlayer = nullptr;

SinglePlayer::SinglePlayer(bool enabled) : mEnabled(enabled)
{
  if (!mEnabled)
    return;
  mLink.OpenFromEnvironment();
  if (const char* text = std::getenv(kJoinSecondsEnvironmentName))
  {
    float seconds = std::strtof(text, nullptr);
    // An infinite, NaN or negative value keeps the default wait.
    if (std::isfinite(seconds) && seconds >= 0.0f)
      mJoinSeconds = seconds;
  }
}

void SinglePlayer::PostToClient(Code code, int32_t value)
{
  mLink.Post(code, value);
}

void SinglePlayer::PostProgress(float progress)
{
  // The percentage is cut, not rounded: 0.379 posts 37.
  if (mEnabled)
    PostToClient(eProgress, static_cast<int32_t>(progress * 100.0f));
}

void SinglePlayer::Calc(float stepSeconds, bool anyoneLoggedIn)
{
  if (!mEnabled || anyoneLoggedIn)
    return;
  // Comparing before and after the step makes the request go out once, on the step that crosses
  // the limit.
  bool wasOver = mNoJoinTimer > mJoinSeconds;
  mNoJoinTimer += stepSeconds;
  if (mNoJoinTimer > mJoinSeconds && !wasOver)
  {
    LOG_DETAIL("Player did not join server within 15 seconds. Shutting down.");
    if (gEngineThread)
      gEngineThread->RequestQuit();
  }
}

void SinglePlayer::PlayerLeft()
{
  if (!mEnabled)
    return;
  LOG_DETAIL("Player left. Shutting down server");
  if (gEngineThread)
    gEngineThread->RequestQuit();
}
