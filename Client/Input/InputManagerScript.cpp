// Script view of the input manager: the key-binding script's AddBinding, AddDoubleClickBinding
// and IsLocale on gInput.

#include "Client/Input/InputManager.h"
#include "Shared/Script/RegistrationResult.h"

using namespace AngelScript;

// The type is registered first because the methods and the global property name it. The
// declarations also use "string", so that type must already be registered with the engine.
int InputManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Without reference counting a script handle never keeps the manager alive or frees it; its
  // lifetime stays with the C++ side.
  result += engine->RegisterObjectType("InputManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectMethod("InputManager", "void AddBinding(const string &in, const string &in)",
                                         asMETHOD(InputManager, AddBinding), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("InputManager",
                                         "void AddDoubleClickBinding(const string &in, const string &in)",
                                         asMETHOD(InputManager, AddDoubleClickBinding), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("InputManager", "bool IsLocale(const string &in)",
                                         asMETHOD(InputManager, IsLocale), asCALL_THISCALL);
  // The address of the pointer is registered, not its value, so scripts see whatever gInput holds
  // at the moment of use, null included.
  result += engine->RegisterGlobalProperty("InputManager @ gInput", &gInput);
  return result.Get();
}
