// Script view of world objects on the server: the object types, "Object" and "ContainerObject",
// the object manager and gObjects, and the power callbacks.

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/World/ObjectScriptInterface.h"

using namespace AngelScript;

namespace
{
void Erase(Object* self)
{
  // Deletion goes through the manager that holds the object, and self is not touched after the
  // call.
  self->Manager().DeleteObject(self);
}

void UpdateTimestamp(Object* self)
{
  self->UpdateTimestamp();
}

Player* GetSpawnOccupant(Object* self)
{
  return self->GetSpawnOccupant();
}

// Script arguments come first and the object last, the order asCALL_CDECL_OBJLAST demands of each
// wrapper here.
bool DrawPower(float amount, Object* self)
{
  return self->DrawPower(amount);
}

void SetPowerDisconnect(bool disconnect, Object* self)
{
  self->SetPowerDisconnect(disconnect);
}

// The server's own members of "Object" and "ContainerObject".
int RegisterServerMembers(asIScriptEngine* engine, const char* typeName)
{
  RegistrationResult result;
  // One table serves both type names. The engine passes a container's address unchanged as
  // Object*, so the two pointers must be the same address.
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void Erase()", asFUNCTION(Erase)},
    {"void UpdateTimestamp()", asFUNCTION(UpdateTimestamp)},
    {"Player @ GetSpawnOccupant()", asFUNCTION(GetSpawnOccupant)},
    {"bool DrawPower(float)", asFUNCTION(DrawPower)},
    {"void SetPowerDisconnect(bool)", asFUNCTION(SetPowerDisconnect)},
  };
  // A failed registration does not stop the loop; the remaining methods are still registered and
  // the result gathers every return code.
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod(typeName, declaration, function, asCALL_CDECL_OBJLAST);
  return result.Get();
}
} // namespace

int ObjectManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += ObjectData::RegisterScriptInterface(engine);
  result += ObjectArray::RegisterScriptInterface(engine);
  // RegisterServerMembers goes in as a callback that takes the type name, so one function covers
  // both types.
  result += ObjectScriptInterface::RegisterObjectTypes<Object, ContainerObject>(engine, &RegisterServerMembers);
  result += ObjectScriptInterface::RegisterManager<Object, ObjectManager>(engine, &gObjects);
  // Power callbacks: functions of script objects called in the processing step.
  result += engine->RegisterFuncdef("void PowerFunction()");
  // The PowerFunction type has to be registered before this line, because the engine rejects a
  // declaration that names an unknown type.
  result += engine->RegisterObjectMethod("ObjectManager", "void AddPowerDraw(PowerFunction@)",
                                         asMETHOD(ObjectManager, AddPowerDraw), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectManager", "void RemovePowerDraw(PowerFunction@)",
                                         asMETHOD(ObjectManager, RemovePowerDraw), asCALL_THISCALL);
  return result.Get();
}
