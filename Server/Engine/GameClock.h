#pragma once
// The game clock: simulated milliseconds since the process started, advanced only by the engine
// frame's steps and never saved. Change stamps of chunks, objects and branches are its values.
// Engine thread only.

#include <cstdint>

extern int64_t gGameClock;

// Adds one simulation step (seconds) to the clock, rounded to whole milliseconds.
void AdvanceGameClock(float stepSeconds);
