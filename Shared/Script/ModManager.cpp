#include "Shared/Script/ModManager.h"

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"

namespace
{
const char* const kInfKeys[] = {"Version", "GameVersion", "ModName", "ModLongName", "InstallScript", "Webpage"};

// The file a content name stands for; empty when the data folders do not hold it or refuse it,
// so that nothing is opened relative to the working folder.
std::string Resolved(std::string name)
{
  if (!FileSystem::ResolvePath(name))
    return "";
  return name;
}
} // namespace

int ModManager::LoadMods()
{
  std::vector<std::string> descriptors;
  FileSystem::FindFiles("", "ini", descriptors);
  for (const std::string& name : descriptors)
  {
    mMods.emplace_back();
    ModInfo& mod = mMods.back();
    mod.mDescriptorName = name;
    int result = LoadDescriptor(mod);
    if (result == 0)
      result = LoadInf(mod);
    if (result < 0)
      return result;

    std::string scriptPath = Resolved(mod.mDataLocation + mod.mInstallScript);
    if (scriptPath.empty())
      LOG_ERROR("Could not find install script: " + mod.mDataLocation + mod.mInstallScript);
    LOG_DETAIL("Loading mod: " + mod.mModName);
    result = mod.mScript.LoadModule(scriptPath, mod.mModName);
    if (result < 0)
      return result;
    // A failing install script is logged and loading goes on: the mod's content is simply missing.
    mod.mScript.Run(mTimeLimit);
  }
  return 0;
}

int ModManager::LoadDescriptor(ModInfo& mod)
{
  std::string path = Resolved(mod.mDescriptorName);
  if (!path.empty())
    mod.mDescriptor.LoadSettings(path);
  if (!mod.mDescriptor.AssertKey("Enabled"))
    return -1;
  mod.mEnabled = mod.mDescriptor.GetBool("Enabled");
  mod.mDataLocation = mod.mDescriptor.GetString("DataLocation");
  if (!mod.mDataLocation.empty() && mod.mDataLocation.back() != '\\')
    mod.mDataLocation += '\\';
  mod.mDataFileName = mod.mDescriptor.GetString("DataFilename");
  return 0;
}

int ModManager::LoadInf(ModInfo& mod)
{
  std::string infName = mod.mDataLocation + mod.mDataFileName;
  std::string path = Resolved(infName);
  SettingsFile inf;
  if (path.empty() || !inf.LoadSettings(path))
    LOG_ERROR("Could not load INF file: " + infName);
  for (const char* key : kInfKeys)
    if (!inf.AssertKey(key))
      return -1;
  mod.mVersion = inf.GetFloat("Version");
  mod.mGameVersion = inf.GetFloat("GameVersion");
  mod.mModLongName = inf.GetString("ModLongName");
  mod.mModName = inf.GetString("ModName");
  mod.mInstallScript = inf.GetString("InstallScript");
  mod.mLoaded = true;
  return 0;
}
