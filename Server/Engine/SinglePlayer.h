#pragma once
// The single-player side of a server that the client started for a single-player game: it tells
// the client what the server is doing over the process link, and stops the server when the
// player leaves or when nobody has logged in within 15 seconds of game time.
//
// Codes posted to the client, with their values:
//   0 starting (0), 1 ready: the client may connect (0), 2 generating a new world (0),
//   3 generation progress (percent, 0 to 100), 4 the server is ending after a failure (0).
//
// The UI thread posts codes 0 and 4 while the engine thread does not run; everything else runs
// on the engine thread.

#include "Platform/ProcessLink/ProcessLink.h"

#include <cstdint>

class SinglePlayer
{
public:
  enum Code : uint32_t
  {
    eStarting = 0,
    eReady = 1,
    eGenerating = 2,
    eProgress = 3,
    eError = 4,
  };

  static constexpr float kJoinSeconds = 15.0f;
  // Test-only: a number of seconds in this environment variable replaces the 15-second wait.
  static constexpr const char* kJoinSecondsEnvironmentName = "VOSTREL_TEST_JOIN_SECONDS";

  // In single-player mode, takes over the client's link from the environment.
  explicit SinglePlayer(bool enabled);

  bool IsEnabled() const { return mEnabled; }

  // Posts the code and value to the client; nothing when no client listens.
  void PostToClient(Code code, int32_t value);
  // In single-player mode posts code 3 with the progress (0 to 1) in whole percent.
  void PostProgress(float progress);

  // Once per engine step. anyoneLoggedIn: a user is in game or loading; connections that have
  // not logged in do not count. Asks the engine to quit once the wait is over.
  void Calc(float stepSeconds, bool anyoneLoggedIn);
  // A user's connection ended: in single-player mode the server stops.
  void PlayerLeft();

  float NoJoinTimer() const { return mNoJoinTimer; }

private:
  bool mEnabled;
  float mJoinSeconds = kJoinSeconds;
  float mNoJoinTimer = 0.0f; // game seconds without a logged-in user; only grows
  ProcessLink mLink;
};

extern SinglePlayer* gSinglePlayer;
