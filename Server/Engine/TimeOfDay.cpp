/*
 * Moves the day fraction on by one step.
 */
#include "Server/Engine/TimeOfDay.h"

float NextTimeOfDay(float timeOfDay, float stepSeconds, bool progress, float startTime, float dayLength)
{
  if (!progress)
    return startTime;
  // Written negated so that NaN stops the clock too.
  if (!(dayLength > 0.0f))
    return timeOfDay;
  timeOfDay += stepSeconds / dayLength;
  if (timeOfDay > 1.0f)
    timeOfDay -= 1.0f;
  return timeOfDay;
}
