/*
 * Builds a script file with its includes into a module and runs the module's entry function.
 * LoadModule must succeed before Run, which prepares the shared context through a ScriptCall;
 * ExecuteFunction then runs it and judges the result. Both depend on gScript.
 */
#include "Shared/Script/ModScript.h"

#include "Shared/FileSystem/FileSystem.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Script/ScriptCall.h"
#include "Shared/Script/ScriptManager.h"

#include <scriptbuilder.h>

using namespace AngelScript;

namespace
{
// Includes name content, never a place on disk: the name goes through the data folders.
int IncludeCallback(const char* include, const char* /*from*/, CScriptBuilder* builder, void* /*unused*/)
{
  std::string path = include;
  if (!FileSystem::ResolvePath(path))
  {
    // A failed resolve that left path empty counts as a refused name, so the log quotes the
    // untouched include instead.
    if (path.empty())
      LOG_ERROR(std::string("Refused script include outside the data folders: ") + include);
    else
      LOG_ERROR(std::string("Could not find script include: ") + include);
    return -1;
  }
  // The builder answers 1 for an added file and 0 for one already included; both become 0 here.
  return builder->AddSectionFromFile(path.c_str()) < 0 ? -1 : 0;
}
} // namespace

int ModScript::LoadModule(const std::string& path, const std::string& moduleName)
{
  // Cleared first, so that after a failed rebuild Run returns -1 instead of entering the old
  // function.
  mEntry = nullptr;
  CScriptBuilder builder;
  builder.SetIncludeCallback(IncludeCallback, nullptr);
  asIScriptEngine* engine = gScript ? gScript->Engine() : nullptr;
  if (!engine || builder.StartNewModule(engine, moduleName.c_str()) < 0)
  {
    LOG_ERROR("Unrecoverable error while starting a new module.");
    return -1;
  }
  // The word must be defined before the section is added, because the builder handles conditional
  // sections while reading the file.
  builder.DefineWord(gScript->SideDefine());
  builder.GetModule()->SetAccessMask(ScriptManager::kGameAccess);
  if (builder.AddSectionFromFile(path.c_str()) < 0 || builder.BuildModule() < 0)
  {
    LOG_ERROR("Please correct the errors in the script and try again.");
    return -1;
  }
  mEntry = builder.GetModule()->GetFunctionByDecl("int InstallScript()");
  if (!mEntry)
  {
    LOG_ERROR("The script must have the function 'int InstallScript()'. Please add it and try again.");
    return -1;
  }
  return 0;
}

int ModScript::ExecuteFunction(double timeLimitSeconds) const
{
  if (gScript->Execute(timeLimitSeconds) < 0)
    return 0;
  // The cast restores the sign: 0xFFFFFFFF becomes -1.
  int result = static_cast<int>(gScript->Context()->GetReturnDWord());
  if (result < 0)
  {
    LOG_ERROR("Script failed with error code:" + std::to_string(result));
    return result;
  }
  return 0;
}

int ModScript::Run(double timeLimitSeconds) const
{
  if (!gScript || !mEntry)
    return -1;
  // The call outlives ExecuteFunction, so the return value is read before the destructor
  // unprepares the context.
  ScriptCall call(*gScript, mEntry);
  if (!call.Ready())
    return -1;
  return ExecuteFunction(timeLimitSeconds);
}
