#pragma once
// How one engine frame turns its elapsed time into simulation steps and a pause. Pure functions,
// any thread.

#include <string>
#include <vector>

namespace FrameSchedule
{
constexpr float kFirstFrameSeconds = 0.01f; // the first frame has no previous one to measure from
constexpr float kLongFrameSeconds = 0.25f;  // above this a frame is logged as excessively long
constexpr float kMaxSimulatedSeconds = 1.0f;
constexpr float kMaxStepSeconds = 0.25f;
constexpr float kMaxFrameTimeMs = 1000.0f;  // the longest pause budget a setting may ask for

// The steps that simulate dt seconds: dt clamped to one second, cut into steps of at most
// 0.25 s (0.6 -> 0.25, 0.25, 0.1); none for dt of zero or less.
std::vector<float> SimulationSteps(float dt);

// "Excessively long frame time: 2.500 seconds" for dt above 0.25 s, else empty.
std::string LongFrameText(float dt);

// The whole milliseconds to sleep after a frame whose work took workSeconds, for a frame budget
// of frameTimeMs milliseconds; 0 when nothing is left.
int PauseMilliseconds(float frameTimeMs, float workSeconds);

// The "Frame Time" setting as the frame uses it: a value that is negative, not a number or above
// one second is replaced (0, or one second) with a warning.
float SaneFrameTime(float frameTimeMs);
} // namespace FrameSchedule
