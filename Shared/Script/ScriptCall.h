#pragma once
// One call of a script function on the host's shared context, for code that may itself run
// inside a script (a registered function that calls back into script). When the context is
// already running, the running state is pushed before the call and restored when the ScriptCall
// ends, so the outer script continues where it was. Read results from Context() before the
// ScriptCall goes out of scope. Engine thread only.

#include "Shared/Script/ScriptManager.h"

class ScriptCall
{
public:
  // Prepares the context with the function; Ready() tells whether that worked (failures are logged).
  ScriptCall(ScriptManager& scripts, AngelScript::asIScriptFunction* function);
  ~ScriptCall();
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;

  bool Ready() const { return mReady; }
  // Set arguments before Execute, read the return value after it.
  AngelScript::asIScriptContext* Context() const { return mScripts.Context(); }
  // ScriptManager::Execute; -1 without running when the call is not ready.
  int Execute(double timeLimitSeconds = 0);

private:
  ScriptManager& mScripts;
  bool mPushed = false;
  bool mReady = false;
};
