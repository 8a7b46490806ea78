#pragma once
// What the program knows of one loaded mod: its descriptor, the values of its INF file and the
// entry of its install script. Kept from loading to shut-down. Engine thread only.

#include "Shared/Foundation/SettingsFile.h"
#include "Shared/Script/ModScript.h"

#include <string>

struct ModInfo
{
  ModScript mScript;
  std::string mDescriptorName;
  std::string mDataLocation; // ends in "\" when not empty
  std::string mDataFileName; // the INF file, inside mDataLocation
  std::string mInstallScript; // inside mDataLocation
  std::string mModName;       // module name and name in the log
  std::string mModLongName;
  SettingsFile mDescriptor;
  float mVersion = 0.0f;
  float mGameVersion = 0.0f;
  bool mEnabled = false; // stored only: a disabled mod loads all the same
  bool mLoaded = false;  // the INF file has been read
};
