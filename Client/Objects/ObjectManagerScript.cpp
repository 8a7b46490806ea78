// Script view of world objects on the client: the object types, "Object" and "ContainerObject",
// the object manager and gObjects.

#include "Client/Objects/ContainerObject.h"
#include "Client/Objects/ObjectManager.h"
#include "Shared/World/ObjectScriptInterface.h"

using namespace AngelScript;

namespace
{
// The client's own member of "Object" and "ContainerObject".
int RegisterClientMembers(asIScriptEngine* engine, const char* typeName)
{
  return engine->RegisterObjectProperty(typeName, "string mContextOverride", asOFFSET(Object, mContextOverride));
}
} // namespace

int ObjectManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += ObjectData::RegisterScriptInterface(engine);
  // The client's scripts reach items only through a container's contents.
  result += engine->RegisterObjectType("ObjectArray", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += ObjectScriptInterface::RegisterObjectTypes<Object, ContainerObject>(engine, &RegisterClientMembers);
  result += ObjectScriptInterface::RegisterManager<Object, ObjectManager>(engine, &gObjects);
  return result.Get();
}
