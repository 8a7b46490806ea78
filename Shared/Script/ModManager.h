#pragma once
// The mods: every descriptor ("*.ini" at the top of the shared data) names a folder and an INF
// file, the INF file names the mod and its install script, and the install script registers the
// mod's content. Both programs run the same install scripts in the same order, so the content
// lists agree. The client also keeps its three start-up scripts here.
// One instance per program; engine thread only (the client's main thread).

#include "Shared/Script/ModInfo.h"
#include "Shared/Script/ModScript.h"

#include <string>
#include <vector>

class ModManager
{
public:
  // A run of an install or start-up script longer than this is stopped and logged, so a script
  // that never ends cannot hang the program's start.
  static constexpr double kDefaultTimeLimit = 60.0;

  // Loads, builds and runs every mod the data folders list, in their order. 0 when every
  // descriptor was processed (a failing install script is logged only); -1 when a descriptor or
  // INF file lacks a required key; the negative build result when a script does not build.
  // Mods processed before a failure stay loaded; later descriptors are not read.
  int LoadMods();

  const std::vector<ModInfo>& Mods() const { return mMods; }
  double TimeLimit() const { return mTimeLimit; }
  void SetTimeLimit(double seconds) { mTimeLimit = seconds; }

  // The client's start-up scripts, run by ScriptManager::RunClientScripts.
  ModScript mKeyBindings;
  ModScript mFonts;
  ModScript mSounds;

private:
  // Steps of LoadMods for one descriptor; 0 or the negative result that stops loading.
  int LoadDescriptor(ModInfo& mod);
  int LoadInf(ModInfo& mod);

  std::vector<ModInfo> mMods;
  double mTimeLimit = kDefaultTimeLimit;
};
