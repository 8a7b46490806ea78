// Script view of world objects on the server: the object types, "Object" and "ContainerObject",
// the object manager and gObjects.

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/World/ObjectScriptInterface.h"

using namespace AngelScript;

namespace
{
void Erase(Object* self)
{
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

// The server's own members of "Object" and "ContainerObject".
int RegisterServerMembers(asIScriptEngine* engine, const char* typeName)
{
  RegistrationResult result;
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void Erase()", asFUNCTION(Erase)},
    {"void UpdateTimestamp()", asFUNCTION(UpdateTimestamp)},
    {"Player @ GetSpawnOccupant()", asFUNCTION(GetSpawnOccupant)},
  };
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
  result += ObjectScriptInterface::RegisterObjectTypes<Object, ContainerObject>(engine, &RegisterServerMembers);
  result += ObjectScriptInterface::RegisterManager<Object, ObjectManager>(engine, &gObjects);
  return result.Get();
}
