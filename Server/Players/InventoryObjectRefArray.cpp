/*
 * Gives scripts bounds-checked access to the items of a borrowed vector, without copying them.
 */
#include "Server/Players/InventoryObjectRefArray.h"

#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

using namespace AngelScript;

InventoryObject* InventoryObjectRefArray::At(uint32_t index)
{
  if (index < mItems.size())
    return &mItems[index];
  // Outside a running script there is no context to raise the exception in, and the caller only
  // gets null.
  if (asIScriptContext* context = asGetActiveContext())
    context->SetException("Out of range");
  return nullptr;
}

int InventoryObjectRefArray::RegisterType(asIScriptEngine* engine)
{
  // Without reference counting a script handle does not keep the view alive. Success yields a
  // positive type id, which is reduced to 0 here.
  return engine->RegisterObjectType("InventoryObjectRefArray", 0, asOBJ_REF | asOBJ_NOCOUNT) < 0 ? -1 : 0;
}

int InventoryObjectRefArray::RegisterMembers(asIScriptEngine* engine)
{
  RegistrationResult result;
  const char* type = "InventoryObjectRefArray";
  result += engine->RegisterObjectMethod(type, "InventoryObject &opIndex(uint)", asMETHOD(InventoryObjectRefArray, At),
                                         asCALL_THISCALL);
  // Both forms use the same At; only the script declaration makes this one's result read-only.
  result += engine->RegisterObjectMethod(type, "const InventoryObject &opIndex(uint) const",
                                         asMETHOD(InventoryObjectRefArray, At), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "uint Size()", asMETHOD(InventoryObjectRefArray, Size), asCALL_THISCALL);
  result += engine->RegisterObjectMethod(type, "bool Empty()", asMETHOD(InventoryObjectRefArray, Empty),
                                         asCALL_THISCALL);
  return result.Get();
}
