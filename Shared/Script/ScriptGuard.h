#pragma once
// Keeps runaway scripts from holding the program that runs them.
// - A function stopped for running past its time limit is refused for kBenchSeconds, so the same
//   thing used again (an object type's Interact, an NPC's, a callback) cannot chain stops.
// - Between BeginFrame and EndFrame (the server's simulation steps) all script calls together
//   get kFrameSeconds. After a stop only kWarySeconds are left of that frame, and every frame of
//   the next kBenchSeconds gets kWarySeconds in all. Calls that find the frame's time spent are
//   skipped and counted; EndFrame logs the count.
// Functions are told apart by their script function object; a refused one is held (one
// reference) so that no other function can take its place in memory meanwhile. Engine thread only.

#include <angelscript.h>

#include <chrono>
#include <cstdint>
#include <vector>

class ScriptGuard
{
public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kFrameSeconds = 2.0;
  static constexpr double kWarySeconds = 0.25;
  static constexpr double kBenchSeconds = 60.0;
  // A call cut by the frame's time that ran this long itself was the one that spent it.
  static constexpr double kRunawaySeconds = kWarySeconds / 2;

  ScriptGuard() = default;
  ~ScriptGuard();
  ScriptGuard(const ScriptGuard&) = delete;
  ScriptGuard& operator=(const ScriptGuard&) = delete;

  // Lets every refused function go; call before the engine is released.
  void Clear();

  void BeginFrame(Clock::time_point now);
  void EndFrame();
  // The moment the frame's script time ends; Clock::time_point::max() outside a frame.
  Clock::time_point FrameDeadline() const { return mFrameDeadline; }

  // True when a call of the function may start at `now`. A refused function is logged (at most
  // once a second each, with the count of refused calls); a skip for a spent frame is counted.
  bool Admit(AngelScript::asIScriptFunction* function, Clock::time_point now);
  // A call of the function that started at `start` was stopped at `now`: by its own time limit
  // (`ownLimit`) or because the frame's script time ran out. A call stopped by its own limit, or
  // that ran kRunawaySeconds or more itself, is refused from now on.
  void Stopped(AngelScript::asIScriptFunction* function, Clock::time_point start, Clock::time_point now,
               bool ownLimit);

private:
  struct Refused
  {
    AngelScript::asIScriptFunction* mFunction;
    Clock::time_point mUntil;
    Clock::time_point mLogged;
    uint64_t mCalls;
  };
  void ForgetExpired(Clock::time_point now);
  Refused* Find(const AngelScript::asIScriptFunction* function);

  std::vector<Refused> mRefused;
  Clock::time_point mFrameDeadline = Clock::time_point::max();
  Clock::time_point mWaryUntil = Clock::time_point::min();
  uint64_t mSkipped = 0;
};
