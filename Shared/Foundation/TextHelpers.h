#pragma once
// Small text, number and file helpers every subsystem uses. Byte strings are the program's text
// type; 16-bit strings appear only where an interface wants them. Numbers are always written in
// the C locale (decimal point "."), whatever locale the process runs in.
// All functions are reentrant and may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

// The string with A to Z lower-cased; every other byte, 0x80 to 0xFF included, unchanged.
// Every case-insensitive name lookup compares ToLower of both sides.
std::string ToLower(std::string_view text);

// One 16-bit unit per byte, the byte sign-extended (0xE9 becomes 0xFFE9); no code page.
std::u16string StringToWide(std::string_view text);
// One byte per unit: its low eight bits.
std::string WideToString(std::u16string_view text);

// Default stream format: six significant digits, the shorter of fixed and exponent form, no
// trailing zeros (0.1 -> "0.1", 1234567 -> "1.23457e+06", 0.00001 -> "1e-05").
std::string ToString(float value);
std::string ToString(double value); // same format; keeps ToString(1.5) unambiguous
std::string ToString(int32_t value);
std::string ToString(int64_t value);
std::string ToString(uint32_t value);
std::string ToString(uint64_t value);

// Fixed notation with exactly that many decimals (2.5, 2 -> "2.50"); at most 100 decimals.
std::string FloatToString(float value, unsigned decimals);
// Three decimals below 1000, two from 1000, one from 10000, none from 100000; trailing zeros and
// a trailing point removed (12345.678 -> "12345.7", 0.0004 -> "0").
std::string FloatToShortString(float value);
// Fixed notation with that many decimals, then trailing zeros and a trailing point removed
// (2.50, 2 -> "2.5"; 3.0, 1 -> "3"; 0 -> "0").
std::string FloatToTrimmedString(float value, unsigned decimals);
// Exactly eight lower-case hexadecimal digits (255 -> "000000ff"), as the "%AARRGGBB" colour codes want.
std::string ToHexString(uint32_t value);

// "59s", "1m05s", "10m10s".
std::string FormatDuration(unsigned seconds);
// Hours and minutes, seconds dropped: "59m", "1h05m", "1h10m".
std::string FormatDurationLong(unsigned seconds);

// True when the path names a file (not a folder) that can be opened for reading.
bool FileExists(const std::string& path);
