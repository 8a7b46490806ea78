#pragma once
// Memory the server has freed goes back to the system only when the allocator is asked: the heap
// keeps freed pages for reuse otherwise, so a server that once held many players would keep
// their memory after they have gone. The pools that served the players keep their chunks too,
// so the owner empties its pools first when Due says so, then calls GiveBack.

class FreeMemory
{
public:
  // How long the departures must have stopped before the memory is given back.
  static constexpr float kQuietSeconds = 5.0f;

  // Something large was freed (a player left).
  void Freed() { mWaiting = 0.0f; }
  // Once a step: true (once) kQuietSeconds after the last Freed.
  bool Due(float step);
  // The general pool's chunks with no block in use, then the allocator's free pages, go back to
  // the system. The frame's thread (the general pool's).
  static void GiveBack();

private:
  float mWaiting = -1.0f; // seconds since the last Freed; negative when nothing waits
};
