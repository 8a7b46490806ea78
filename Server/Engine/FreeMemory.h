#pragma once
// Memory the server has freed goes back to the system only when the allocator is asked: the heap
// keeps freed pages for reuse otherwise, so a server that once held many players would keep
// their memory after they have gone.

class FreeMemory
{
public:
  // How long the departures must have stopped before the memory is given back.
  static constexpr float kQuietSeconds = 5.0f;

  // Something large was freed (a player left).
  void Freed() { mWaiting = 0.0f; }
  // Once a step: kQuietSeconds after the last Freed, the allocator's free pages go back to the
  // system (once).
  void Calc(float step);

private:
  float mWaiting = -1.0f; // seconds since the last Freed; negative when nothing waits
};
