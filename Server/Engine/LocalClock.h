#pragma once
// The server's local wall-clock time, as the statistics rounds read it (a round ends whenever the
// local clock enters minute 0, 15, 30 or 45).
//
// Test-only: "HH:MM:SS" in the environment variable VOSTREL_TEST_LOCAL_TIME makes the clock read
// that time of day when the process first asks, and run on from there at the real pace, so that
// a test can have the next quarter hour come a few seconds after the server starts. Any thread.

#include <ctime>
#include <optional>

class LocalClock
{
public:
  static constexpr const char* kEnvironmentName = "VOSTREL_TEST_LOCAL_TIME";

  // The local time now, moved as the environment asks.
  static std::tm Now();

  // Seconds since midnight of "HH:MM:SS" (hours 0 to 23, minutes and seconds 0 to 59); none for
  // any other text.
  static std::optional<int> ParseTimeOfDay(const char* text);
  // The seconds to add to `now` so that its local time of day reads `secondsOfDay`.
  static long OffsetTo(int secondsOfDay, std::time_t now);
};
