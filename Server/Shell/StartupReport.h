#pragma once
// What the console tells the operator while the server starts, beyond the status lines asked for
// with "Status": one line when a new world starts generating, the generation's progress in the
// status lines' words at most once a second, and the port once the server is ready. The caller
// prints the lines Update returns. Main thread.

#include <chrono>
#include <string>
#include <vector>

class StartupReport
{
public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kProgressInterval = std::chrono::seconds(1);

  // What the engine thread has published so far (its flags are read without the engine lock).
  struct EngineState
  {
    bool mGenerating = false;
    float mProgress = 0.0f; // new-world generation, 0 to 1
    bool mReady = false;    // start-up is over and users may connect
    int mPort = 0;          // the game port, once ready
    bool mUnlisted = false; // a multiplayer server with no announce service set: said once ready
  };

  // The lines to print for the engine's state at `now`; none most of the time.
  std::vector<std::string> Update(const EngineState& engine, Clock::time_point now);

  static std::string ReadyLine(int port);
  static constexpr const char* kGenerationStartLine = "No saved world: generating a new world";

private:
  bool mGenerationSeen = false;
  bool mReadyReported = false;
  std::string mLastProgress;
  Clock::time_point mLastProgressTime;
};
