#pragma once
// A plain-text settings file ("Vostrel.cfg", "Server.cfg", mod descriptors, ...): lines that join
// a key and a value with "=", "//" comment lines and blank lines. Keys are compared without
// regard to the case of A to Z; the first line with a key wins. Every line is kept as read, so
// saving rewrites the file with its comments, blank lines and order intact and changes only the
// lines a setter touched.
// An object is used by one thread at a time; there is no lock.

#include <string>
#include <string_view>
#include <vector>

class SettingsFile
{
public:
  // Appends the file's lines (ending in LF or CR LF) to those already held. False, with a log
  // line, when the file cannot be opened; the object is then unchanged.
  bool LoadSettings(const std::string& fileName);
  // Replaces the file with every held line, each ending in LF. The old file survives a failed
  // save whole. False, with a log line, when the file cannot be written.
  bool SaveSettings(const std::string& fileName);

  // A missing key logs a warning and yields false, 0, 0.0 or an empty string.
  bool GetBool(const std::string& key) const;
  int GetInt(const std::string& key) const;
  float GetFloat(const std::string& key) const;
  std::string GetString(const std::string& key) const;

  // True with the value stored when the key is present and (for int and float) its value
  // parses; otherwise false with value untouched. Only an unparsable value is logged.
  // A value reads as true when it contains "yes", "true" or "1" in any case.
  bool GetBoolEx(const std::string& key, bool& value) const;
  bool GetIntEx(const std::string& key, int& value) const;
  bool GetFloatEx(const std::string& key, float& value) const;
  bool GetStringEx(const std::string& key, std::string& value) const;

  // Change the first line with the key to key=value (the key spelled as passed), or add it at
  // the end. Nothing reaches the disk before SaveSettings.
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  void SetBool(const std::string& key, bool value);
  void SetString(const std::string& key, const std::string& value);

  // True when the key is present; otherwise logs that the file requires it.
  bool AssertKey(const std::string& key) const;

private:
  // The lower-cased text before the first "=" (the whole line when there is none).
  static std::string GetKey(std::string_view line);
  // The text after the first "=", empty when there is none.
  static std::string GetValue(std::string_view line);
  // The line without its leading spaces and tabs.
  static std::string_view TrimLeft(std::string_view line);

  // Index of the first data line, or raw line after TrimLeft, whose key matches; -1 when none.
  int FindLine(const std::string& key) const;
  int FindRawLine(const std::string& key) const;
  bool FindValue(const std::string& key, std::string& value) const;
  void SetLine(const std::string& key, const std::string& valueText);
  void WarnNotFound(const char* getter, const std::string& key) const;

  std::string mFileName;
  std::vector<std::string> mDataLines; // setting lines, leading blanks removed
  std::vector<std::string> mRawLines;  // every line exactly as read
};
