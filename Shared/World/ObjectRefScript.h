#pragma once
// The script view of ObjectRef and ObjectRefArray. The types are declared early (other types'
// functions take them); their members come later, once "Object", "NPC" and "Player" exist, and
// name each program's own classes: ObjectT is the program's world object, NPCT what scripts see
// of an NPC, PlayerT its player (each derived from ObjectRefHolder). Engine thread only.

#include "Shared/Script/RegistrationResult.h"
#include "Shared/World/ObjectRefArray.h"

#include <angelscript.h>

// The counted types "ObjectRef" and "ObjectRefArray" whose factories give empty ones. The first
// negative registration result, else 0.
int RegisterObjectRefTypes(AngelScript::asIScriptEngine* engine);

namespace ObjectRefScript
{
template <class T, ObjectRef::Kind kind>
void SetTarget(T* target, ObjectRef* self)
{
  self->Set(kind, target);
}

template <class T, ObjectRef::Kind kind>
T* GetTarget(ObjectRef* self)
{
  return self->Get<T>(kind);
}

template <class T, ObjectRef::Kind kind>
void AddTarget(T* target, ObjectRefArray* self)
{
  self->Add(kind, target);
}

template <class T, ObjectRef::Kind kind>
T* GetElementTarget(uint32_t index, ObjectRefArray* self)
{
  return self->GetTarget<T>(index, kind);
}
} // namespace ObjectRefScript

// The members of "ObjectRef" and "ObjectRefArray" (see the classes). The first negative
// registration result, else 0. The "Object@", "NPC@" and "Player@" handles the getters give are
// plain pointers, valid only during the script call that got them: the target may be deleted
// between calls. Scripts keep the ObjectRef, which is emptied when its target goes.
template <class ObjectT, class NPCT, class PlayerT>
int RegisterObjectRefMembers(AngelScript::asIScriptEngine* engine)
{
  using namespace AngelScript;
  using namespace ObjectRefScript;
  RegistrationResult result;
  result += engine->RegisterObjectMethod("ObjectRef", "ObjectRef& opAssign(const ObjectRef &in other)",
                                         asMETHODPR(ObjectRef, operator=, (const ObjectRef&), ObjectRef&),
                                         asCALL_THISCALL);
  const std::pair<const char*, asSFuncPtr> references[] = {
    {"void SetPlayer(Player@)", asFUNCTION((SetTarget<PlayerT, ObjectRef::ePlayer>))},
    {"Player@ GetPlayer()", asFUNCTION((GetTarget<PlayerT, ObjectRef::ePlayer>))},
    {"void SetObject(Object@)", asFUNCTION((SetTarget<ObjectT, ObjectRef::eObject>))},
    {"Object@ GetObject()", asFUNCTION((GetTarget<ObjectT, ObjectRef::eObject>))},
    {"void SetNPC(NPC@)", asFUNCTION((SetTarget<NPCT, ObjectRef::eNPC>))},
    {"NPC@ GetNPC()", asFUNCTION((GetTarget<NPCT, ObjectRef::eNPC>))},
  };
  for (const auto& [declaration, function] : references)
    result += engine->RegisterObjectMethod("ObjectRef", declaration, function, asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectRefArray", "ObjectRef @ GetObjectRef(uint)",
                                         asMETHOD(ObjectRefArray, GetObjectRef), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectRefArray", "Object @ GetObject(uint)",
                                         asFUNCTION((GetElementTarget<ObjectT, ObjectRef::eObject>)),
                                         asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectRefArray", "void AddObject(Object @)",
                                         asFUNCTION((AddTarget<ObjectT, ObjectRef::eObject>)), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectRefArray", "void AddNPC(NPC @)",
                                         asFUNCTION((AddTarget<NPCT, ObjectRef::eNPC>)), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectMethod("ObjectRefArray", "uint Validate()", asMETHOD(ObjectRefArray, Validate),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod("ObjectRefArray", "uint GetCount()", asMETHOD(ObjectRefArray, GetCount),
                                         asCALL_THISCALL);
  return result.Get();
}
