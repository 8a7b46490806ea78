#pragma once
// The one log file of a program. Opened first at start-up, closed last at shut-down;
// every part writes to it through ErrorLog::Write, usually by the LOG_* macros below.
// Any thread may write; Open and Close run on the main thread while no other thread exists.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace ErrorLog
{
enum Level
{
  eInformation = 0, // explicit dumps, script log lines
  eError = 1,       // counted and summarised
  eWarning = 2,
  eDetail = 3,      // progress notes, operating system, locale
};

// The texts of the first nine errors, one a line, then "... Additional errors trimmed\n" once.
// Read by the program's error boxes on the main thread.
extern std::string mErrorSummary;

// Opens (appends to) the log and writes "Program start: ". False when the file cannot be
// opened or another process holds it (a second server in the same folder).
bool Open(const std::string& fileName);
// Writes "Program end: " and closes the file. No log operation may follow.
void Close();
// The path Open was given; the error boxes point the player to it.
std::string FileName();

// Past this many bytes the file moves to its name + ".1", replacing the one there, and a new
// file takes its name; 0 lets it grow. A file already past the limit moves at once.
void SetSizeLimit(uint64_t bytes);

// A line written while this thread handles a sender's input goes through that sender's
// LogThrottle, which may hold it back.
void Write(const char* sourcePath, std::string_view function, unsigned line, int level, std::string_view text);

// "OS: " with the distribution, kernel release and word size. False when nothing could be read.
bool LogOS();
// "Locale: " with the name of the user's locale (LC_ALL, LC_MESSAGES or LANG), or "Unknown".
void LogLocale();

// The number of level-1 lines since start-up.
int ErrorCount();

// Receives every written line's level and its text without the "Error: " or "Warning: " prefix,
// under the log's lock, whether or not the file is open. The console tools echo lines with it.
using ConsoleEcho = std::function<void(int level, std::string_view text)>;
void SetConsoleEcho(ConsoleEcho echo);

// The local wall-clock time the log stamps its lines with; tests replace it.
using TimeSource = std::function<std::tm()>;
void SetTimeSource(TimeSource source);

// "bool SettingsFile::GetInt(const std::string&)" -> "SettingsFile::GetInt".
constexpr std::string_view QualifiedFunctionName(std::string_view pretty)
{
  // The parameter list is the last top-level parenthesis: local classes carry their
  // enclosing function's "()" in front of their own name.
  int angle = 0;
  int paren = 0;
  size_t open = std::string_view::npos;
  for (size_t i = 0; i < pretty.size(); ++i)
  {
    char c = pretty[i];
    if (c == '<')
      ++angle;
    else if (c == '>' && angle > 0)
      --angle;
    else if (c == '(' && angle == 0)
    {
      if (paren == 0)
        open = i;
      ++paren;
    }
    else if (c == ')' && angle == 0 && paren > 0)
      --paren;
  }
  if (open == std::string_view::npos)
    return pretty;
  size_t start = 0;
  int depth = 0;
  for (size_t i = open; i-- > 0;)
  {
    char c = pretty[i];
    if (c == '>' || c == ')')
      ++depth;
    else if ((c == '<' || c == '(') && depth > 0)
      --depth;
    else if ((c == ' ' || c == '*' || c == '&') && depth == 0)
    {
      start = i + 1;
      break;
    }
  }
  return pretty.substr(start, open - start);
}
} // namespace ErrorLog

#define LOG_WRITE(level, text) \
  ::ErrorLog::Write(__FILE_NAME__, ::ErrorLog::QualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__, (level), (text))
#define LOG_INFO(text) LOG_WRITE(::ErrorLog::eInformation, text)
#define LOG_ERROR(text) LOG_WRITE(::ErrorLog::eError, text)
#define LOG_WARNING(text) LOG_WRITE(::ErrorLog::eWarning, text)
#define LOG_DETAIL(text) LOG_WRITE(::ErrorLog::eDetail, text)
