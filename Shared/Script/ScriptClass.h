#pragma once
// Finding a script class that content names by module and class (a quest's or an object type's
// class) together with its factory "Class @Class()". Engine thread only.

#include "Shared/Script/ScriptFunctionHandle.h"
#include "Shared/Script/ScriptTypeHandle.h"

#include <string>

struct ScriptClass
{
  bool mModuleFound = false; // false: no module of that name exists
  ScriptTypeHandle mType;    // empty when the module lacks the class
  ScriptFunctionHandle mFactory;

  // Looks the class up in the engine of the script that is running, else the program's.
  static ScriptClass Find(const std::string& moduleName, const std::string& className);
};
