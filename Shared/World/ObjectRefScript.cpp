/*
 * Declares the two counted types; the second is attempted even when the first fails.
 */
#include "Shared/World/ObjectRefScript.h"

int RegisterObjectRefTypes(AngelScript::asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterScriptRefType<ObjectRef>(engine, "ObjectRef");
  result += RegisterScriptRefType<ObjectRefArray>(engine, "ObjectRefArray");
  return result.Get();
}
