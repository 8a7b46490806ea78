/*
 * Times the quiet spell after the last release, then hands unused memory back.
 */
#include "FreeMemory.h"

#include "Shared/Foundation/MemoryPool.h"

#include <malloc.h>

bool FreeMemory::Due(float step)
{
  if (mWaiting < 0.0f)
    return false;
  mWaiting += step;
  if (mWaiting < kQuietSeconds)
    return false;
  mWaiting = -1.0f;
  return true;
}

void FreeMemory::GiveBack()
{
  // The pool goes first.
  MemoryPool::General().ReleaseFreeChunks();
  malloc_trim(0);
}
