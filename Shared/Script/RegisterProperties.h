#pragma once
// Registers a list of (declaration, offset) properties of one script type.

#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

#include <initializer_list>
#include <utility>

using ScriptPropertyList = std::initializer_list<std::pair<const char*, int>>;

inline int RegisterProperties(AngelScript::asIScriptEngine* engine, const char* type, ScriptPropertyList properties)
{
  RegistrationResult result;
  for (const auto& [declaration, offset] : properties)
    result += engine->RegisterObjectProperty(type, declaration, offset);
  return result.Get();
}
