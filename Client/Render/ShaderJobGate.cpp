/*
 * Counts the jobs inside under one mutex, so closing can refuse newcomers and wait for the rest.
 */
#include "Client/Render/ShaderJobGate.h"

bool ShaderJobGate::Enter()
{
  std::lock_guard lock(mMutex);
  if (mClosed)
    return false;
  ++mInside;
  return true;
}

void ShaderJobGate::Leave()
{
  std::lock_guard lock(mMutex);
  --mInside;
  mLeft.notify_all();
}

void ShaderJobGate::Close()
{
  std::unique_lock lock(mMutex);
  // Set before the wait, which releases the mutex and would otherwise let jobs in.
  mClosed = true;
  mLeft.wait(lock, [this] { return mInside == 0; });
}

bool ShaderJobGate::IsClosed()
{
  std::lock_guard lock(mMutex);
  return mClosed;
}
