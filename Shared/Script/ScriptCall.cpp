/*
 * Brackets one script call on the shared context: the constructor pushes a running state if there
 * is one and prepares the function, and the destructor undoes both.
 */
#include "Shared/Script/ScriptCall.h"

#include "Shared/Foundation/ErrorLog.h"

using namespace AngelScript;

ScriptCall::ScriptCall(ScriptManager& scripts, asIScriptFunction* function) : mScripts(scripts)
{
  asIScriptContext* context = scripts.Context();
  if (!context || !function)
  {
    LOG_ERROR("No script context or function to call");
    return;
  }
  if (context->GetState() == asEXECUTION_ACTIVE)
  {
    // The push has to come before Prepare, which fails on an active context.
    if (context->PushState() < 0)
    {
      LOG_ERROR("Could not start a nested script call of " + std::string(function->GetDeclaration()));
      return;
    }
    mPushed = true;
  }
  int result = context->Prepare(function);
  if (result < 0)
  {
    LOG_ERROR("Could not prepare " + std::string(function->GetDeclaration()) + ": " + std::to_string(result));
    return;
  }
  mReady = true;
}

ScriptCall::~ScriptCall()
{
  asIScriptContext* context = mScripts.Context();
  // Decided by mPushed, not mReady: when Prepare failed after the push, the outer state must still
  // come back.
  if (mPushed)
    context->PopState();
  else if (context)
    context->Unprepare();
}

int ScriptCall::Execute(double timeLimitSeconds)
{
  if (!mReady)
    return -1;
  return mScripts.Execute(timeLimitSeconds);
}
