/*
 * Takes a settings file through load, read, change, save, reload and a second read, using one path
 * for every input. The keys come from splitting the raw input here, because the getters must be
 * asked by name. Values from the two reads are not compared, so a failed write of the input is the
 * only fault reported.
 */
#include "fuzz/SettingsFileHarness.h"

#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>
#include <string_view>

namespace
{
FuzzInput Bytes(std::string_view text)
{
  return FuzzInput(text.begin(), text.end());
}

// The keys of the file's lines, split as the reader splits them.
std::vector<std::string> Keys(std::string_view text)
{
  std::vector<std::string> keys;
  for (size_t start = 0; start < text.size();)
  {
    // Without a final newline, find returns npos and the minimum clamps it to the text's size;
    // start then passes the end and the loop stops.
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    size_t first = line.find_first_not_of(" \t");
    // Blank lines give no key. A line without '=' is a key as a whole, "=value" gives an empty
    // key, and "  Max Users = 16" gives "Max Users " with its trailing space.
    if (first != std::string_view::npos)
      keys.emplace_back(line.substr(first, std::min(line.find('=', first), line.size()) - first));
    start = end + 1;
  }
  return keys;
}

// Reads every key through every getter; true when one of them holds a number.
bool ReadAll(const SettingsFile& settings, const std::vector<std::string>& keys)
{
  bool number = false;
  for (const std::string& key : keys)
  {
    bool flag = false;
    int whole = 0;
    float real = 0.0f;
    std::string text;
    settings.GetBoolEx(key, flag);
    // The getter stands left of the ||, so it runs even when a number has already been found.
    number = settings.GetIntEx(key, whole) || number;
    number = settings.GetFloatEx(key, real) || number;
    settings.GetStringEx(key, text);
  }
  return number;
}
} // namespace

SettingsFileHarness::SettingsFileHarness(const std::string& folder) : mPath(folder + "Fuzz.cfg")
{
}

std::vector<FuzzInput> SettingsFileHarness::Samples()
{
  return {Bytes("// Server settings\nPort=4000\nServer Name=Fuzz Hall\n\n  Max Users = 16\nGravity=-9.81\n"),
          Bytes("Save Name=World.dat\r\nNew Game=True\r\n//Port=1\r\nScale=1e3\r\nAmount=+12"),
          Bytes("key without value\n=value without key\nA=1=2\n\tB=\t0x10\n")};
}

FuzzResult SettingsFileHarness::Feed(const uint8_t* data, size_t size)
{
  if (!WriteFuzzFile(mPath, data, size))
    return {false, "the input could not be written to " + mPath};
  std::vector<std::string> keys = Keys(std::string_view(reinterpret_cast<const char*>(data), size));
  SettingsFile settings;
  settings.LoadSettings(mPath);
  bool number = ReadAll(settings, keys);
  settings.SetInt("Port", 27015);
  settings.SaveSettings(mPath);
  SettingsFile reloaded;
  reloaded.LoadSettings(mPath);
  ReadAll(reloaded, keys);
  return {number, {}};
}
