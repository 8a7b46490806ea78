/*
 * Holds the clock and moves it by whole milliseconds.
 */
#include "Server/Engine/GameClock.h"

int64_t gGameClock = 0;

void AdvanceGameClock(float stepSeconds)
{
  // 0.0166 s adds 17.
  gGameClock += static_cast<int64_t>(stepSeconds * 1000.0f + 0.5f);
}
