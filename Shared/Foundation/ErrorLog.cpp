#include "Shared/Foundation/ErrorLog.h"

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

struct LocaleRow
{
  const char* posixName; // language_REGION as LANG spells it, or nullptr where none matches
  const char* name;
};

// The locale names the log reports, in the order they are searched.
constexpr std::array<LocaleRow, 105> kLocales = {{
  {"ar_SA", "Arabic (Saudi Arabia)"}, {"ar_IQ", "Arabic (Iraq)"}, {"ar_EG", "Arabic (Egypt)"},
  {"ar_LY", "Arabic (Libya)"}, {"ar_DZ", "Arabic (Algeria)"}, {"ar_MA", "Arabic (Morocco)"},
  {"ar_TN", "Arabic (Tunisia)"}, {"ar_OM", "Arabic (Oman)"}, {"ar_YE", "Arabic (Yemen)"},
  {"ar_SY", "Arabic (Syria)"}, {"ar_JO", "Arabic (Jordan)"}, {"ar_LB", "Arabic (Lebanon)"},
  {"ar_KW", "Arabic (Kuwait)"}, {"ar_AE", "Arabic (U.A.E.)"}, {"ar_BH", "Arabic (Bahrain)"},
  {"ar_QA", "Arabic (Qatar)"}, {"bg_BG", "Bulgarian"}, {"ca_ES", "Catalan"}, {"zh_TW", "Chinese (Taiwan)"},
  {"zh_CN", "Chinese (PRC)"}, {"zh_HK", "Chinese (Hong Kong SAR)"}, {"zh_SG", "Chinese (Singapore)"},
  {"cs_CZ", "Czech"}, {"da_DK", "Danish"}, {"de_DE", "German (Standard)"}, {"de_CH", "German (Swiss)"},
  {"de_AT", "German (Austrian)"}, {"de_LU", "German (Luxembourg)"}, {"de_LI", "German (Liechtenstein)"},
  {"el_GR", "Greek"}, {"en_US", "English (United States)"}, {"en_GB", "English (United Kingdom)"},
  {"en_AU", "English (Australian)"}, {"en_CA", "English (Canadian)"}, {"en_NZ", "English (New Zealand)"},
  {"en_IE", "English (Ireland)"}, {"en_ZA", "English (South Africa)"}, {"en_JM", "English (Jamaica)"},
  {"en_AG", "English (Caribbean)"}, {"en_BZ", "English (Belize)"}, {"en_TT", "English (Trinidad)"},
  {nullptr, "Spanish (Traditional Sort)"}, {"es_MX", "Spanish (Mexican)"}, {"es_ES", "Spanish (Modern Sort)"},
  {"es_GT", "Spanish (Guatemala)"}, {"es_CR", "Spanish (Costa Rica)"}, {"es_PA", "Spanish (Panama)"},
  {"es_DO", "Spanish (Dominican Republic)"}, {"es_VE", "Spanish (Venezuela)"}, {"es_CO", "Spanish (Colombia)"},
  {"es_PE", "Spanish (Peru)"}, {"es_AR", "Spanish (Argentina)"}, {"es_EC", "Spanish (Ecuador)"},
  {"es_CL", "Spanish (Chile)"}, {"es_UY", "Spanish (Uruguay)"}, {"es_PY", "Spanish (Paraguay)"},
  {"es_BO", "Spanish (Bolivia)"}, {"es_SV", "Spanish (El Salvador)"}, {"es_HN", "Spanish (Honduras)"},
  {"es_NI", "Spanish (Nicaragua)"}, {"es_PR", "Spanish (Puerto Rico)"}, {"fi_FI", "Finnish"},
  {"fr_FR", "French (Standard)"}, {"fr_BE", "French (Belgian)"}, {"fr_CA", "French (Canadian)"},
  {"fr_CH", "French (Swiss)"}, {"fr_LU", "French (Luxembourg)"}, {"he_IL", "Hebrew"}, {"hu_HU", "Hungarian"},
  {"is_IS", "Icelandic"}, {"it_IT", "Italian (Standard)"}, {"it_CH", "Italian (Swiss)"}, {"ja_JP", "Japanese"},
  {"ko_KR", "Korean"}, {nullptr, "Korean (Johab)"}, {"nl_NL", "Dutch (Standard)"}, {"nl_BE", "Dutch (Belgian)"},
  {"nb_NO", "Norwegian (Bokmal)"}, {"nn_NO", "Norwegian (Nynorsk)"}, {"pl_PL", "Polish"},
  {"pt_BR", "Portuguese (Brazil)"}, {"pt_PT", "Portuguese (Portugal)"}, {"ro_RO", "Romanian"},
  {"ru_RU", "Russian"}, {"hr_HR", "Croatian"}, {"sr_RS@latin", "Serbian (Latin)"}, {"sr_RS", "Serbian (Cyrillic)"},
  {"sk_SK", "Slovak"}, {"sq_AL", "Albanian"}, {"sv_SE", "Swedish"}, {"sv_FI", "Swedish (Finland)"},
  {"th_TH", "Thai"}, {"tr_TR", "Turkish"}, {"id_ID", "Indonesian"}, {"uk_UA", "Ukrainian"},
  {"be_BY", "Belarusian"}, {"sl_SI", "Slovenian"}, {"et_EE", "Estonian"}, {"lv_LV", "Latvian"},
  {"lt_LT", "Lithuanian"}, {"fa_IR", "Farsi"}, {"vi_VN", "Vietnamese"}, {"eu_ES", "Basque"},
  {"af_ZA", "Afrikaans"}, {"fo_FO", "Faeroese"},
}};

// "en_US.UTF-8" -> "en_US"; "sr_RS.UTF-8@latin" -> "sr_RS@latin".
std::string LocaleKey(std::string value)
{
  std::string modifier;
  size_t at = value.find('@');
  if (at != std::string::npos)
  {
    modifier = value.substr(at);
    value.resize(at);
  }
  size_t dot = value.find('.');
  if (dot != std::string::npos)
    value.resize(dot);
  return value + modifier;
}

std::string UserLocale()
{
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
  {
    const char* value = std::getenv(variable);
    if (value && *value)
      return LocaleKey(value);
  }
  return "";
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
  std::string key = UserLocale();
  const char* name = "Unknown";
  for (const LocaleRow& row : kLocales)
  {
    if (row.posixName && key == row.posixName)
    {
      name = row.name;
      break;
    }
  }
  Write(__FILE_NAME__, "ErrorLog::LogLocale", __LINE__, eDetail, std::string("Locale: ") + name);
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
