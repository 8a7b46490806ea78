#include "Shared/Foundation/ErrorLog.h"

#include "Shared/Foundation/UserLocale.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace ErrorLog
{
std::string mErrorSummary;

namespace
{
enum class StreamState
{
  eClosed,
  eGood,
  eFailed, // could not be opened: nothing is written and no reopen is tried
  eBad,    // a write failed: every later write tries to reopen
};

constexpr int kConfiguredLevel = 4;
constexpr int kSummarisedErrors = 9;
constexpr size_t kMaxOSTextLength = 255;

std::recursive_mutex gLock;
std::string gFileName;
int gFile = -1;
StreamState gState = StreamState::eClosed;
int gErrorCount = 0;
int gLastDay = -1;
TimeSource gTimeSource;
ConsoleEcho gConsoleEcho;

std::tm LocalTime()
{
  if (gTimeSource)
    return gTimeSource();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string TimePrefix(const std::tm& time)
{
  return std::to_string(time.tm_hour) + ":" + std::to_string(time.tm_min) + ":" + std::to_string(time.tm_sec) + ":";
}

std::string DateText(const std::tm& time)
{
  return std::to_string(time.tm_mday) + ":" + std::to_string(time.tm_mon + 1) + ":" +
         std::to_string(time.tm_year + 1900);
}

std::string_view FileNameOf(const char* sourcePath)
{
  std::string_view path(sourcePath ? sourcePath : "");
  size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Opens for appending; other processes may read the file but not hold it for writing.
bool OpenFile()
{
  int fd = ::open(gFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
  {
    ::close(fd);
    return false;
  }
  gFile = fd;
  return true;
}

void CloseFile()
{
  if (gFile >= 0)
    ::close(gFile);
  gFile = -1;
}

void WriteRaw(const std::string& line)
{
  if (gState != StreamState::eGood)
    return;
  size_t done = 0;
  while (done < line.size())
  {
    ssize_t written = ::write(gFile, line.data() + done, line.size() - done);
    if (written <= 0)
    {
      gState = StreamState::eBad;
      return;
    }
    done += static_cast<size_t>(written);
  }
}

std::string PlainLine(const std::tm& time, std::string_view text)
{
  std::string line = TimePrefix(time);
  line += text;
  line += '\n';
  return line;
}

void Reopen(const std::tm& time)
{
  CloseFile();
  if (!OpenFile())
    return;
  gState = StreamState::eGood;
  WriteRaw(PlainLine(time, "Log file write failed. Log file reopened."));
}

// Counts and summarises errors and returns the line text with its prefix.
std::string PrefixedText(int level, std::string_view text)
{
  if (level == eError)
  {
    ++gErrorCount;
    if (gErrorCount < kSummarisedErrors + 1)
    {
      mErrorSummary += text;
      mErrorSummary += '\n';
    }
    else if (gErrorCount == kSummarisedErrors + 1)
      mErrorSummary += "... Additional errors trimmed\n";
    return "Error: " + std::string(text);
  }
  if (level == eWarning)
    return "Warning: " + std::string(text);
  return std::string(text);
}

std::string ReadOSReleaseName()
{
  std::ifstream file("/etc/os-release");
  std::string line;
  while (std::getline(file, line))
  {
    if (line.rfind("PRETTY_NAME=", 0) != 0)
      continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "Linux";
}

} // namespace

bool Open(const std::string& fileName)
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gFileName = fileName;
  if (!OpenFile())
  {
    gState = StreamState::eFailed;
    return false;
  }
  gState = StreamState::eGood;
  std::tm now = LocalTime();
  gLastDay = now.tm_yday;
  WriteRaw(PlainLine(now, "Program start: " + DateText(now)));
  return true;
}

void Close()
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  std::tm now = LocalTime();
  WriteRaw(PlainLine(now, "Program end: " + DateText(now)));
  CloseFile();
  gState = StreamState::eClosed;
}

void Write(const char* sourcePath, std::string_view function, unsigned line, int level, std::string_view text)
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  std::string lineText = PrefixedText(level, text);
  if (gConsoleEcho)
    gConsoleEcho(level, text);
  if (level > kConfiguredLevel)
    return;
  std::tm now = LocalTime();
  if (gState == StreamState::eGood)
  {
    if (now.tm_yday != gLastDay)
    {
      gLastDay = now.tm_yday;
      WriteRaw(PlainLine(now, "New Date: " + DateText(now)));
    }
    std::string full = TimePrefix(now);
    full += FileNameOf(sourcePath);
    full += ':';
    full += function;
    full += ':';
    full += std::to_string(line);
    full += ": ";
    full += lineText;
    full += '\n';
    WriteRaw(full);
  }
  if (gState == StreamState::eBad)
    Reopen(now);
}

bool LogOS()
{
  utsname system{};
  if (::uname(&system) != 0)
    return false;
  std::string text = ReadOSReleaseName() + " (kernel " + system.release + ")";
  std::string_view machine(system.machine);
  if (machine == "x86_64" || machine == "aarch64")
    text += ", 64-bit";
  else if (machine == "i386" || machine == "i686")
    text += ", 32-bit";
  if (text.size() > kMaxOSTextLength)
    text.resize(kMaxOSTextLength);
  Write(__FILE_NAME__, "ErrorLog::LogOS", __LINE__, eDetail, "OS: " + text);
  return true;
}

void LogLocale()
{
  Write(__FILE_NAME__, "ErrorLog::LogLocale", __LINE__, eDetail, "Locale: " + GetUserLocaleName());
}

std::string FileName()
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  return gFileName;
}

int ErrorCount()
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  return gErrorCount;
}

void SetConsoleEcho(ConsoleEcho echo)
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gConsoleEcho = std::move(echo);
}

void SetTimeSource(TimeSource source)
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gTimeSource = std::move(source);
}
} // namespace ErrorLog
