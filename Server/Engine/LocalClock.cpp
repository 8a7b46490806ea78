/*
 * Reads the system clock and shifts it by an offset that the first call of Now settles from the
 * environment. The offset is in seconds and goes on before the conversion to local time, so
 * minutes, hours and the date carry over correctly.
 */
#include "Server/Engine/LocalClock.h"

#include "Shared/Foundation/ErrorLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
std::tm LocalTime(std::time_t time)
{
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

// Read once, at the first use: the offset stays the same for the life of the process.
long Offset()
{
  static long offset = 0;
  static std::once_flag read;
  // Threads that ask at the same moment wait here until the offset is set.
  std::call_once(read, [] {
    const char* text = std::getenv(LocalClock::kEnvironmentName);
    if (text == nullptr)
      return;
    std::optional<int> wanted = LocalClock::ParseTimeOfDay(text);
    if (!wanted)
    {
      LOG_WARNING(std::string(LocalClock::kEnvironmentName) + " is not a time HH:MM:SS: " + text);
      return;
    }
    offset = LocalClock::OffsetTo(*wanted, std::time(nullptr));
    LOG_DETAIL(std::string("The local clock runs from ") + text + " for this test");
  });
  return offset;
}
} // namespace

std::tm LocalClock::Now()
{
  return LocalTime(std::time(nullptr) + Offset());
}

std::optional<int> LocalClock::ParseTimeOfDay(const char* text)
{
  int hours = 0, minutes = 0, seconds = 0, length = 0;
  // The count from %n must land on the end of the text, so "12:30:05x" is refused.
  if (std::sscanf(text, "%2d:%2d:%2d%n", &hours, &minutes, &seconds, &length) != 3 || text[length] != '\0')
    return std::nullopt;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return std::nullopt;
  return (hours * 60 + minutes) * 60 + seconds;
}

long LocalClock::OffsetTo(int secondsOfDay, std::time_t now)
{
  std::tm local = LocalTime(now);
  int current = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  // May be negative: at 14:00:00 a wanted 13:59:50 gives -10.
  return secondsOfDay - current;
}
