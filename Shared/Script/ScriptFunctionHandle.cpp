/*
 * Keeps the reference count of a script function in step with the handles that hold it.
 */
#include "Shared/Script/ScriptFunctionHandle.h"

#include <angelscript.h>

ScriptFunctionHandle::ScriptFunctionHandle(const ScriptFunctionHandle& other) : mFunction(other.mFunction)
{
  if (mFunction)
    mFunction->AddRef();
}

ScriptFunctionHandle& ScriptFunctionHandle::operator=(const ScriptFunctionHandle& other)
{
  // Adding the reference before Take releases the old one keeps the function alive when a handle
  // is assigned to itself.
  if (other.mFunction)
    other.mFunction->AddRef();
  Take(other.mFunction);
  return *this;
}

ScriptFunctionHandle::~ScriptFunctionHandle()
{
  if (mFunction)
    mFunction->Release();
}

void ScriptFunctionHandle::Take(AngelScript::asIScriptFunction* function)
{
  AngelScript::asIScriptFunction* previous = mFunction;
  mFunction = function;
  if (previous)
    previous->Release();
}
