#pragma once
// Lets the shader manager shut down while compile jobs are queued or running on the workers:
// jobs enter the gate to compile and leave it after; closing waits for those inside and turns
// every later job away. Any thread.

#include <condition_variable>
#include <mutex>

class ShaderJobGate
{
public:
  // False once closed: the job must not touch its shader.
  bool Enter();
  void Leave();
  // Waits until no job is inside, then refuses all.
  void Close();
  bool IsClosed();

private:
  std::mutex mMutex;
  std::condition_variable mLeft;
  int mInside = 0;
  bool mClosed = false;
};
