/*
 * Converts between byte and 16-bit text and writes numbers and durations as text without
 * consulting the process locale. Floating-point values all pass through Format, which prints into
 * a buffer sized by its caller; the trimmed and short forms start from the fixed form and cut its
 * tail. The functions share nothing but constants, so no order of calls matters.
 */
#include "Shared/Foundation/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr unsigned kMaxDecimals = 100;

// std::to_chars never looks at the locale, so "." is the decimal point everywhere.
template <typename Number, typename... Style>
std::string Format(Number value, size_t capacity, Style... style)
{
  std::string text(capacity, '\0');
  std::to_chars_result result = std::to_chars(text.data(), text.data() + text.size(), value, style...);
  // to_chars writes no terminating zero, so the string is cut at the returned end; a buffer too
  // small for the number yields an empty string, not a truncated one.
  text.resize(result.ec == std::errc() ? static_cast<size_t>(result.ptr - text.data()) : 0);
  return text;
}

// Room for every float or double in general format with six significant digits.
constexpr size_t kGeneralCapacity = 32;
// Room for the integral part of the largest float, a sign and a point.
constexpr size_t kFixedCapacity = 48;
} // namespace

std::string ToLower(std::string_view text)
{
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::u16string StringToWide(std::string_view text)
{
  std::u16string wide;
  wide.reserve(text.size());
  // Going through signed char gives the same units whether plain char is signed or not.
  for (char c : text)
    wide += static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
  return wide;
}

std::string WideToString(std::u16string_view text)
{
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t unit : text)
    narrow += static_cast<char>(unit & 0xFF);
  return narrow;
}

std::string ToString(float value)
{
  return Format(value, kGeneralCapacity, std::chars_format::general, 6);
}

std::string ToString(double value)
{
  return Format(value, kGeneralCapacity, std::chars_format::general, 6);
}

std::string ToString(int32_t value)
{
  return std::to_string(value);
}

std::string ToString(int64_t value)
{
  return std::to_string(value);
}

std::string ToString(uint32_t value)
{
  return std::to_string(value);
}

std::string ToString(uint64_t value)
{
  return std::to_string(value);
}

std::string FloatToString(float value, unsigned decimals)
{
  decimals = std::min(decimals, kMaxDecimals);
  // The largest float has 39 integral digits, so these, the sign, the point and the decimals
  // always fit.
  return Format(value, kFixedCapacity + decimals, std::chars_format::fixed, static_cast<int>(decimals));
}

std::string FloatToShortString(float value)
{
  int decimals = 3;
  int grace = 2;
  // Repeated single-precision scaling decides values on a power of ten; stopping once no
  // decimal is left also ends the loop for infinity.
  for (float e = value; e >= 10.0f && decimals > 0; e *= 0.1f)
  {
    // The first two divisions by ten cost no decimal, so 1000 is the first power that does:
    // 12345.678 uses up both, then drops two of the three decimals and keeps one.
    if (grace > 0)
      --grace;
    else
      --decimals;
  }
  return FloatToTrimmedString(value, static_cast<unsigned>(decimals));
}

std::string FloatToTrimmedString(float value, unsigned decimals)
{
  std::string text = FloatToString(value, decimals);
  // Without decimals there is no point to stop at, and trimming would turn "100" into "1".
  if (decimals > 0)
  {
    while (!text.empty() && text.back() == '0')
      text.pop_back();
    if (!text.empty() && text.back() == '.')
      text.pop_back();
  }
  return text;
}

std::string ToHexString(uint32_t value)
{
  static const char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Fills from the right, lowest four bits first, so unused places keep their zeros.
  for (int i = 7; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

std::string FormatDuration(unsigned seconds)
{
  unsigned minutes = seconds / 60;
  unsigned rest = seconds % 60;
  if (minutes == 0)
    return std::to_string(rest) + "s";
  // Minutes are not split into hours: 3600 gives "60m00s".
  return std::to_string(minutes) + (rest < 10 ? "m0" : "m") + std::to_string(rest) + "s";
}

std::string FormatDurationLong(unsigned seconds)
{
  unsigned hours = seconds / 3600;
  unsigned minutes = seconds % 3600 / 60;
  if (hours == 0)
    return std::to_string(minutes) + "m";
  return std::to_string(hours) + (minutes < 10 ? "h0" : "h") + std::to_string(minutes) + "m";
}

bool FileExists(const std::string& path)
{
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never wait on a pipe
  if (fd < 0)
    return false;
  struct stat info{};
  // Asks the opened descriptor, not the path again, so both tests concern the same file.
  bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  ::close(fd);
  return isFile;
}
