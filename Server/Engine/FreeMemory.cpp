#include "FreeMemory.h"

#include <malloc.h>

void FreeMemory::Calc(float step)
{
  if (mWaiting < 0.0f)
    return;
  mWaiting += step;
  if (mWaiting < kQuietSeconds)
    return;
  mWaiting = -1.0f;
  malloc_trim(0);
}
