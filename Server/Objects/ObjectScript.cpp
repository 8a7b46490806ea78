// Script view of world objects on the server: the object types, "Object" and "ContainerObject",
// the object manager and gObjects.

#include "Server/Objects/ContainerObject.h"
#include "Server/Objects/ObjectManager.h"
#include "Shared/Content/ObjectArray.h"
#include "Shared/Script/RegisterProperties.h"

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

void EnableCalc(asIScriptFunction* function, Object* self)
{
  self->EnableCalc(function);
}

void DisableCalc(Object* self)
{
  self->DisableCalc();
}

void SetMeshAnimation(uint32_t mesh, const Matrix& transform, Object* self)
{
  self->SetMeshAnimation(mesh, transform);
}

ContainerObject* ToContainer(Object* self)
{
  return dynamic_cast<ContainerObject*>(self);
}

Object* ToObject(ContainerObject* self)
{
  return self;
}

void NewObject(Object* object, ObjectManager* self)
{
  self->NewObject(object);
}

// The type with one reference for the script; null, with a log line, beyond the types.
const ObjectData* GetObjectData(uint32_t index, ObjectManager* self)
{
  const ObjectData* type = self->GetObjectData(index);
  if (type != nullptr)
    const_cast<ObjectData*>(type)->AddRef();
  return type;
}

// The members "Object" and "ContainerObject" share; a container's handle is its object's.
int RegisterObjectMembers(asIScriptEngine* engine, const char* typeName)
{
  RegistrationResult result;
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void Erase()", asFUNCTION(Erase)},
    {"void UpdateTimestamp()", asFUNCTION(UpdateTimestamp)},
    {"Player @ GetSpawnOccupant()", asFUNCTION(GetSpawnOccupant)},
    {"void EnableCalc(CalcFunction@)", asFUNCTION(EnableCalc)},
    {"void DisableCalc()", asFUNCTION(DisableCalc)},
    {"void SetMeshAnimation(uint, Matrix &in)", asFUNCTION(SetMeshAnimation)},
  };
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod(typeName, declaration, function, asCALL_CDECL_OBJLAST);
  result += RegisterProperties(engine, typeName,
                               {{"Matrix mModelView", asOFFSET(Object, mModelView)},
                                {"Fpt3 mSpeed", asOFFSET(Object, mSpeed)},
                                {"float mScale", asOFFSET(Object, mScale)},
                                {"uint mState", asOFFSET(Object, mState)},
                                {"const uint mObjectType", asOFFSET(Object, mObjectType)}});
  return result.Get();
}

int RegisterManager(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterObjectType("ObjectManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"Object @ CreateObject(uint)", asMETHOD(ObjectManager, CreateObject)},
    {"void AddObjectData(ObjectData@)", asMETHOD(ObjectManager, AddObjectData)},
    {"void SetDefaultAmmoObject(const string &in)", asMETHOD(ObjectManager, SetDefaultAmmoObject)},
    {"uint GetObjectTypeID(const string &in)", asMETHOD(ObjectManager, GetObjectTypeID)},
    {"uint GetObjectCount()", asMETHOD(ObjectManager, GetObjectCount)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("ObjectManager", declaration, method, asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectManager", "void NewObject(Object @)", asFUNCTION(NewObject),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectManager", "const ObjectData @ GetObjectData(uint)",
                                         asFUNCTION(GetObjectData), asCALL_CDECL_OBJLAST);
  result += engine->RegisterGlobalProperty("ObjectManager @ gObjects", &gObjects);
  return result.Get();
}
} // namespace

int ObjectManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += ObjectData::RegisterScriptInterface(engine);
  result += ObjectArray::RegisterScriptInterface(engine);
  result += engine->RegisterObjectType("Object", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectType("ContainerObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterFuncdef("void CalcFunction(float)");
  result += RegisterObjectMembers(engine, "Object");
  result += RegisterObjectMembers(engine, "ContainerObject");
  result += engine->RegisterObjectMethod("Object", "ContainerObject@ opCast()", asFUNCTION(ToContainer),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ContainerObject", "Object@ opImplCast()", asFUNCTION(ToObject),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectProperty("ContainerObject", "ObjectArray mContents",
                                           asOFFSET(ContainerObject, mContents));
  result += RegisterManager(engine);
  return result.Get();
}
