#include "Shared/ToolLog/ToolLog.h"

#include <unistd.h>

#include "Shared/Foundation/ErrorLog.h"

namespace ToolLog
{
namespace
{
constexpr const char* kBrightRed = "\033[1;31m";
constexpr const char* kBrightYellow = "\033[1;33m";
constexpr const char* kBrightWhite = "\033[1;37m";
// The terminal gets its own colours back after each line, so nothing stays white after the run.
constexpr const char* kReset = "\033[0m";

// Counted under the log's lock, as the echo is called.
int gWarnings = 0;
} // namespace

std::string ConsoleLine(int level, std::string_view text, bool colour)
{
  std::string line;
  const char* tag = level == ErrorLog::eError ? "Error:" : level == ErrorLog::eWarning ? "Warning:" : nullptr;
  if (tag)
  {
    if (colour)
      line += level == ErrorLog::eError ? kBrightRed : kBrightYellow;
    line += tag;
    if (colour)
      line += kBrightWhite;
    line += ' ';
  }
  else if (colour)
    line += kBrightWhite;
  line += text;
  if (colour)
    line += kReset;
  line += '\n';
  return line;
}

int WarningCount()
{
  return gWarnings;
}

bool Open(const std::string& fileName)
{
  bool colour = ::isatty(STDOUT_FILENO) == 1;
  ErrorLog::SetConsoleEcho([colour](int level, std::string_view text) {
    if (level == ErrorLog::eWarning)
      ++gWarnings;
    if (level > kConsoleLevel)
      return;
    std::string line = ConsoleLine(level, text, colour);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  });
  if (ErrorLog::Open(fileName))
    return true;
  std::printf("Could not open logfile for writing: %s\n", fileName.c_str());
  std::fflush(stdout);
  return false;
}
} // namespace ToolLog
