#pragma once
// Fuzz target: settings files ("Server.cfg", "Vostrel.cfg", mod descriptors). Each input is a
// whole file: every key it holds is read through every getter, then one setting is changed, the
// file saved, loaded again and read again. An input counts as accepted when one of its values
// reads as a number.

#include "fuzz/FuzzHarness.h"

#include <string>

class SettingsFileHarness
{
public:
  // folder: writable, ends in "/".
  explicit SettingsFileHarness(const std::string& folder);

  static std::vector<FuzzInput> Samples();
  FuzzResult Feed(const uint8_t* data, size_t size);

private:
  std::string mPath;
};
