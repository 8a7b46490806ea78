#pragma once
// One script file built into a module of its own, entered through "int InstallScript()": a mod's
// install script or one of the client's start-up scripts. The module belongs to the script
// engine under the module name given; a later module of the same name replaces it.
// Engine thread only.

#include <angelscript.h>

#include <string>

class ModScript
{
public:
  // Builds the file at path (already resolved) into a fresh module with the program's side word
  // ("CLIENT" or "SERVER") defined and the game's access mask. #include names are content names,
  // resolved through the data folders whatever the including file's place; a name that climbs
  // out of them is refused. 0, or -1 with a log line.
  int LoadModule(const std::string& path, const std::string& moduleName);

  // Runs what the shared context was prepared with. 0 when it finished with a result of 0 or
  // more, or ended in an exception (logged); the script's negative result, logged, otherwise.
  // A run still going after timeLimitSeconds is stopped, logged and counts as finished.
  int ExecuteFunction(double timeLimitSeconds) const;

  // Prepares the shared context with the entry and runs it (ExecuteFunction); -1 when there is
  // no entry or the context cannot be prepared.
  int Run(double timeLimitSeconds) const;

  AngelScript::asIScriptFunction* Entry() const { return mEntry; }

private:
  AngelScript::asIScriptFunction* mEntry = nullptr;
};
