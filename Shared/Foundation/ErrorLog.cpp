#include "Shared/Foundation/ErrorLog.h"

#include "Shared/Foundation/LogThrottle.h"
#include "Shared/Foundation/UserLocale.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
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
uint64_t gSize = 0;      // bytes in the file
uint64_t gSizeLimit = 0; // 0: no limit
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

// Opens for appending; other processes may read the file but not hold it for writing. -1 when it
// cannot be opened or another process holds it.
int OpenLocked(const std::string& name)
{
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
  {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint64_t SizeOf(int fd)
{
  struct stat status{};
  return ::fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
}

bool OpenFile()
{
  int fd = OpenLocked(gFileName);
  if (fd < 0)
    return false;
  gFile = fd;
  gSize = SizeOf(fd);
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
    gSize += static_cast<uint64_t>(written);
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

// The file moves to its name + ".1" and a new, empty file takes its name. At every moment the
// name holds a file this process has locked, so a second program started meanwhile cannot take
// it: the new file is made under a temporary name and renamed over the old name once the old file
// also has its ".1" name. Where the file system has no hard links the old file is renamed first.
void Roll(const std::tm& time)
{
  const std::string older = gFileName + ".1";
  const std::string fresh = gFileName + ".new";
  ::unlink(older.c_str());
  ::unlink(fresh.c_str());
  bool linked = ::link(gFileName.c_str(), older.c_str()) == 0;
  if (!linked && ::rename(gFileName.c_str(), older.c_str()) != 0)
  {
    gSizeLimit = 0;
    WriteRaw(PlainLine(time, "Warning: the log can not be moved to " + older + "; it grows on"));
    return;
  }
  int fd = OpenLocked(linked ? fresh : gFileName);
  if (fd < 0 || (linked && ::rename(fresh.c_str(), gFileName.c_str()) != 0))
  {
    if (fd >= 0)
      ::close(fd);
    gSizeLimit = 0;
    WriteRaw(PlainLine(time, "Warning: no new log file could be made; the log grows on in " + older));
    return;
  }
  CloseFile();
  gFile = fd;
  gSize = 0;
  WriteRaw(PlainLine(time, "Log continued; the lines before are in " + older));
}

void RollWhenFull(const std::tm& time)
{
  if (gSizeLimit > 0 && gSize > gSizeLimit && gState == StreamState::eGood)
    Roll(time);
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
  // A run starts afresh: its error count and summary, and no size limit until it sets one.
  gErrorCount = 0;
  mErrorSummary.clear();
  gSizeLimit = 0;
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
  LogThrottle* throttle = LogThrottle::Current();
  if (throttle != nullptr && !throttle->Admit(sourcePath, line, lineText, LogThrottle::Clock::now()))
    return;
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
    RollWhenFull(now);
  }
  if (gState == StreamState::eBad)
    Reopen(now);
}

void SetSizeLimit(uint64_t bytes)
{
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gSizeLimit = bytes;
  RollWhenFull(LocalTime());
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
