/*
 * Keeps one reference on the type for as long as a handle holds it.
 */
#include "Shared/Script/ScriptTypeHandle.h"

#include <angelscript.h>

ScriptTypeHandle::ScriptTypeHandle(const ScriptTypeHandle& other) : mType(other.mType)
{
  if (mType)
    mType->AddRef();
}

ScriptTypeHandle& ScriptTypeHandle::operator=(const ScriptTypeHandle& other)
{
  // Add before release: on self-assignment, Take then gives back only this extra reference.
  if (other.mType)
    other.mType->AddRef();
  Take(other.mType);
  return *this;
}

ScriptTypeHandle::~ScriptTypeHandle()
{
  if (mType)
    mType->Release();
}

void ScriptTypeHandle::Take(AngelScript::asITypeInfo* type)
{
  AngelScript::asITypeInfo* previous = mType;
  mType = type;
  if (previous)
    previous->Release();
}
