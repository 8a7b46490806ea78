#pragma once
// The script view of world objects that both programs give: the types "Object" and
// "ContainerObject" (uncounted: scripts never own objects) with the function definition
// "void CalcFunction(float)", their common members and casts, and the type "ObjectManager" with
// its methods and the global "ObjectManager @ gObjects". Templates over each program's own
// object, container and manager classes, which offer the members registered here; each program
// adds its own members through the callback. Engine thread only.

#include "Shared/Foundation/Matrix.h"
#include "Shared/Script/RegisterProperties.h"
#include "Shared/World/ObjectData.h"

#include <angelscript.h>

#include <cstdint>
#include <utility>

namespace ObjectScriptInterface
{
template <class ObjectT>
void EnableCalc(AngelScript::asIScriptFunction* function, ObjectT* self)
{
  self->EnableCalc(function);
}

template <class ObjectT>
void DisableCalc(ObjectT* self)
{
  self->DisableCalc();
}

template <class ObjectT>
void SetMeshAnimation(uint32_t part, const Matrix& transform, ObjectT* self)
{
  self->SetMeshAnimation(part, transform);
}

// By the object's class, not by its type's class value.
template <class ObjectT, class ContainerT>
ContainerT* ToContainer(ObjectT* self)
{
  return dynamic_cast<ContainerT*>(self);
}

template <class ObjectT, class ContainerT>
ObjectT* ToObject(ContainerT* self)
{
  return self;
}

template <class ObjectT, class ManagerT>
void NewObject(ObjectT* object, ManagerT* self)
{
  self->NewObject(object);
}

// The type with one reference for the script; null, with the manager's log line, beyond the
// types.
template <class ManagerT>
const ObjectData* GetObjectData(uint32_t index, ManagerT* self)
{
  const ObjectData* type = self->GetObjectData(index);
  if (type != nullptr)
    const_cast<ObjectData*>(type)->AddRef();
  return type;
}

template <class ObjectT>
int RegisterCommonMembers(AngelScript::asIScriptEngine* engine, const char* typeName)
{
  using namespace AngelScript;
  RegistrationResult result;
  result += RegisterProperties(engine, typeName,
                               {{"Matrix mModelView", asOFFSET(ObjectT, mModelView)},
                                {"Fpt3 mSpeed", asOFFSET(ObjectT, mSpeed)},
                                {"float mScale", asOFFSET(ObjectT, mScale)},
                                {"uint mState", asOFFSET(ObjectT, mState)},
                                {"const uint mObjectType", asOFFSET(ObjectT, mObjectType)}});
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void EnableCalc(CalcFunction@)", asFUNCTION(EnableCalc<ObjectT>)},
    {"void DisableCalc()", asFUNCTION(DisableCalc<ObjectT>)},
    {"void SetMeshAnimation(uint, Matrix &in)", asFUNCTION(SetMeshAnimation<ObjectT>)},
  };
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod(typeName, declaration, function, asCALL_CDECL_OBJLAST);
  return result.Get();
}

// "Object" and "ContainerObject" with their members (the common ones, then the program's own
// through `members` on each type name), the casts and the container's "ObjectArray mContents".
// After "ObjectArray" exists. The first negative registration result, else 0.
template <class ObjectT, class ContainerT>
int RegisterObjectTypes(AngelScript::asIScriptEngine* engine,
                        int (*members)(AngelScript::asIScriptEngine* engine, const char* typeName))
{
  using namespace AngelScript;
  RegistrationResult result;
  result += engine->RegisterObjectType("Object", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectType("ContainerObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterFuncdef("void CalcFunction(float)");
  for (const char* typeName : {"Object", "ContainerObject"})
  {
    result += RegisterCommonMembers<ObjectT>(engine, typeName);
    result += members(engine, typeName);
  }
  result += engine->RegisterObjectMethod("Object", "ContainerObject@ opCast()",
                                         asFUNCTION((ToContainer<ObjectT, ContainerT>)), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ContainerObject", "Object@ opImplCast()",
                                         asFUNCTION((ToObject<ObjectT, ContainerT>)), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectProperty("ContainerObject", "ObjectArray mContents", asOFFSET(ContainerT, mContents));
  return result.Get();
}

// "ObjectManager" with its methods and the global. The first negative result, else 0.
template <class ObjectT, class ManagerT>
int RegisterManager(AngelScript::asIScriptEngine* engine, ManagerT** global)
{
  using namespace AngelScript;
  RegistrationResult result;
  result += engine->RegisterObjectType("ObjectManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"Object @ CreateObject(uint)", asMETHOD(ManagerT, CreateObject)},
    {"void AddObjectData(ObjectData@)", asMETHOD(ManagerT, AddObjectData)},
    {"void SetDefaultAmmoObject(const string &in)", asMETHOD(ManagerT, SetDefaultAmmoObject)},
    {"uint GetObjectTypeID(const string &in)", asMETHOD(ManagerT, GetObjectTypeID)},
    {"uint GetObjectCount()", asMETHOD(ManagerT, GetObjectCount)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("ObjectManager", declaration, method, asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectManager", "void NewObject(Object @)",
                                         asFUNCTION((NewObject<ObjectT, ManagerT>)), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectManager", "const ObjectData @ GetObjectData(uint)",
                                         asFUNCTION(GetObjectData<ManagerT>), asCALL_CDECL_OBJLAST);
  result += engine->RegisterGlobalProperty("ObjectManager @ gObjects", global);
  return result.Get();
}
} // namespace ObjectScriptInterface
