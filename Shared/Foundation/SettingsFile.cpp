/*
 * Keeps the lines of a "key=value" text twice: mRawLines holds them all, comments and blank lines
 * included, for saving, and mDataLines only those that carry data, for looking up. The getters go
 * through FindValue to the first data line with the key, and the Ex forms tell the caller whether
 * a value was found, where the plain ones log a warning and return zero, false or empty. The
 * setters go through SetLine, which must change both lists, since a saved file is built from
 * mRawLines alone.
 */
#include "Shared/Foundation/SettingsFile.h"

#include "Platform/Files/AtomicFile.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <fstream>

namespace
{
// Where a text stream would start reading a number: after white space and one "+" that is
// followed by a digit or a point. Null when the text cannot start a number there.
const char* NumberStart(const std::string& text)
{
  const char* p = text.c_str();
  while (std::isspace(static_cast<unsigned char>(*p)))
    ++p;
  // std::from_chars takes no leading plus, so it is stepped over here. A second sign is refused,
  // or "+-5" would read as -5.
  if (*p == '+')
  {
    ++p;
    if (*p == '-' || *p == '+')
      return nullptr;
  }
  return p;
}

// Text after the number is ignored: "12abc" and "12.7" both give 12. A number too large for an int
// fails and leaves `value` as it was.
bool ParseInt(const std::string& text, int& value)
{
  const char* start = NumberStart(text);
  if (!start)
    return false;
  std::from_chars_result result = std::from_chars(start, text.c_str() + text.size(), value);
  return result.ec == std::errc();
}

bool ParseFloat(const std::string& text, float& value)
{
  const char* start = NumberStart(text);
  if (!start)
    return false;
  // Streams read no "inf" or "nan": a number starts with a digit or a point.
  const char* digits = *start == '-' ? start + 1 : start;
  // A lone "." passes this test and fails in from_chars, which finds no digit.
  if (!std::isdigit(static_cast<unsigned char>(*digits)) && *digits != '.')
    return false;
  std::from_chars_result result =
    std::from_chars(start, text.c_str() + text.size(), value, std::chars_format::general);
  return result.ec == std::errc();
}
} // namespace

bool SettingsFile::LoadSettings(const std::string& fileName)
{
  // Kept even when the file does not open, because later warnings name it.
  mFileName = fileName;
  std::ifstream file(fileName, std::ios::binary);
  if (!file)
  {
    LOG_ERROR("Could not open: " + fileName);
    return false;
  }
  for (std::string line; std::getline(file, line);)
  {
    // The file is read in binary mode, so the CR of a CR LF ending is still there and would become
    // part of the value.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::string_view data = TrimLeft(line);
    if (!data.empty() && !data.starts_with("//"))
      mDataLines.emplace_back(data);
    // Moved last: `data` is a view into `line` and has to be copied before the line gives up its
    // text.
    mRawLines.push_back(std::move(line));
  }
  return true;
}

bool SettingsFile::SaveSettings(const std::string& fileName)
{
  mFileName = fileName;
  std::string bytes;
  // Each line gets a plain LF; a CR taken off while loading does not come back.
  for (const std::string& line : mRawLines)
  {
    bytes += line;
    bytes += '\n';
  }
  if (!WriteFileAtomically(fileName, bytes))
  {
    LOG_ERROR("Could not open: " + fileName);
    return false;
  }
  return true;
}

bool SettingsFile::GetBool(const std::string& key) const
{
  bool value = false;
  if (!GetBoolEx(key, value))
    WarnNotFound("GetBool", key);
  return value;
}

int SettingsFile::GetInt(const std::string& key) const
{
  int value = 0;
  if (!GetIntEx(key, value))
    WarnNotFound("GetInt", key);
  return value;
}

float SettingsFile::GetFloat(const std::string& key) const
{
  float value = 0.0f;
  if (!GetFloatEx(key, value))
    WarnNotFound("GetFloat", key);
  return value;
}

std::string SettingsFile::GetString(const std::string& key) const
{
  std::string value;
  if (!GetStringEx(key, value))
    WarnNotFound("GetString", key);
  return value;
}

bool SettingsFile::GetBoolEx(const std::string& key, bool& value) const
{
  std::string text;
  if (!FindValue(key, text))
    return false;
  text = ToLower(text);
  // A match anywhere in the text counts, so "10" is true. Other text, such as "on", is false but
  // still counts as found, so GetBool gives no warning for it.
  value = text.find("yes") != std::string::npos || text.find("true") != std::string::npos ||
          text.find('1') != std::string::npos;
  return true;
}

// On failure `value` keeps what the caller put in it, so it can hold a default beforehand.
bool SettingsFile::GetIntEx(const std::string& key, int& value) const
{
  std::string text;
  if (!FindValue(key, text))
    return false;
  if (!ParseInt(text, value))
  {
    LOG_WARNING("GetInt: invalid value: " + text + " in key " + key + " in file " + mFileName);
    return false;
  }
  return true;
}

bool SettingsFile::GetFloatEx(const std::string& key, float& value) const
{
  std::string text;
  if (!FindValue(key, text))
    return false;
  if (!ParseFloat(text, value))
  {
    LOG_WARNING("GetFloat: invalid value: " + text + " in key " + key + " in file " + mFileName);
    return false;
  }
  return true;
}

bool SettingsFile::GetStringEx(const std::string& key, std::string& value) const
{
  return FindValue(key, value);
}

void SettingsFile::SetInt(const std::string& key, int value)
{
  SetLine(key, ToString(value));
}

void SettingsFile::SetFloat(const std::string& key, float value)
{
  SetLine(key, ToString(value));
}

void SettingsFile::SetBool(const std::string& key, bool value)
{
  SetLine(key, value ? "True" : "False");
}

void SettingsFile::SetString(const std::string& key, const std::string& value)
{
  SetLine(key, value);
}

// Asks only that the key exists; an empty value passes.
bool SettingsFile::AssertKey(const std::string& key) const
{
  if (FindLine(key) >= 0)
    return true;
  LOG_WARNING("key '" + key + "' required in file " + mFileName);
  return false;
}

// A line without "=" is all key. A space before the "=" belongs to the key, so "Speed =5" is not
// found as "Speed".
std::string SettingsFile::GetKey(std::string_view line)
{
  return ToLower(line.substr(0, line.find('=')));
}

// Splits at the first "=" only: "path=a=b" has the value "a=b". Spaces around the value are kept.
std::string SettingsFile::GetValue(std::string_view line)
{
  size_t equals = line.find('=');
  return equals == std::string_view::npos ? std::string() : std::string(line.substr(equals + 1));
}

std::string_view SettingsFile::TrimLeft(std::string_view line)
{
  size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// Compares without regard to case, and the first of several equal keys wins.
int SettingsFile::FindLine(const std::string& key) const
{
  std::string lowerKey = ToLower(key);
  for (size_t i = 0; i < mDataLines.size(); ++i)
    if (GetKey(mDataLines[i]) == lowerKey)
      return static_cast<int>(i);
  return -1;
}

int SettingsFile::FindRawLine(const std::string& key) const
{
  std::string lowerKey = ToLower(key);
  for (size_t i = 0; i < mRawLines.size(); ++i)
    if (GetKey(TrimLeft(mRawLines[i])) == lowerKey)
      return static_cast<int>(i);
  return -1;
}

bool SettingsFile::FindValue(const std::string& key, std::string& value) const
{
  int line = FindLine(key);
  if (line < 0)
    return false;
  value = GetValue(mDataLines[static_cast<size_t>(line)]);
  return true;
}

void SettingsFile::SetLine(const std::string& key, const std::string& valueText)
{
  // The whole line is replaced, indentation and spelling of the key included: "  Speed=5" set to 7
  // through the key "speed" becomes "speed=7". A new key goes to the end of both lists.
  std::string line = key + "=" + valueText;
  int data = FindLine(key);
  if (data >= 0)
    mDataLines[static_cast<size_t>(data)] = line;
  else
    mDataLines.push_back(line);
  int raw = FindRawLine(key);
  if (raw >= 0)
    mRawLines[static_cast<size_t>(raw)] = line;
  else
    mRawLines.push_back(line);
}

// The plain getters report under their own names, also when the caller went through a shared step.
void SettingsFile::WarnNotFound(const char* getter, const std::string& key) const
{
  std::string function = std::string("SettingsFile::") + getter;
  std::string text = std::string(getter) + ": key not found: " + key + " in file " + mFileName;
  ErrorLog::Write(__FILE_NAME__, function, __LINE__, ErrorLog::eWarning, text);
}
