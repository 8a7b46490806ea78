#include "Server/Engine/FrameSchedule.h"

#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace FrameSchedule
{
std::vector<float> SimulationSteps(float dt)
{
  std::vector<float> steps;
  if (!(dt > 0.0f))
    return steps;
  float remaining = std::min(dt, kMaxSimulatedSeconds);
  while (remaining > 0.0f)
  {
    steps.push_back(std::min(kMaxStepSeconds, remaining));
    remaining -= kMaxStepSeconds;
  }
  return steps;
}

std::string LongFrameText(float dt)
{
  if (!(dt > kLongFrameSeconds))
    return "";
  return "Excessively long frame time: " + FloatToString(dt, 3) + " seconds";
}

int PauseMilliseconds(float frameTimeMs, float workSeconds)
{
  float pause = frameTimeMs - workSeconds * 1000.0f;
  if (!(pause >= 1.0f))
    return 0;
  return static_cast<int>(std::min(pause, kMaxFrameTimeMs));
}

float SaneFrameTime(float frameTimeMs)
{
  if (std::isnan(frameTimeMs) || frameTimeMs < 0.0f)
  {
    LOG_WARNING("Frame Time " + FloatToString(frameTimeMs, 3) + " is not a time; frames run without a pause");
    return 0.0f;
  }
  if (frameTimeMs > kMaxFrameTimeMs)
  {
    LOG_WARNING("Frame Time " + FloatToString(frameTimeMs, 3) + " is above one second; using 1000");
    return kMaxFrameTimeMs;
  }
  return frameTimeMs;
}
} // namespace FrameSchedule
