// Script view of item instances and the item value types.

#include "Shared/Script/RegistrationResult.h"
#include "Shared/Content/UniversalObject.h"

#include <angelscript.h>

#include <new>

using namespace AngelScript;

namespace
{
// The engine hands over raw memory for a script's value, so placement new must give the fields
// their defaults.
void ConstructObjectID(ObjectID* self)
{
  new (self) ObjectID();
}

// The object pointer comes last, after the script's own arguments, as asCALL_CDECL_OBJLAST passes
// it.
void ConstructObjectIDFrom(ObjectType type, uint32_t id, ObjectID* self)
{
  new (self) ObjectID(type, id);
}

void ConstructAmmoRef(AmmoRef* self)
{
  new (self) AmmoRef();
}

// Scripts pass unsigned halves and the casts keep their bits: 65535 becomes -1, the half that
// stands for nothing, and 40000 reads back from mType as -25536.
void ConstructAmmoRefFrom(uint16_t type, uint16_t subType, AmmoRef* self)
{
  new (self) AmmoRef(static_cast<int16_t>(type), static_cast<int16_t>(subType));
}

// Empty, but still registered: AngelScript demands a destructor for a value type that is not
// flagged asOBJ_POD.
void DestructAmmoRef(AmmoRef*)
{
}

int RegisterObjectType(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterEnum("ObjectType");
  // eNoObjectType is not in the list, so this enum gives scripts no name for the empty type.
  const std::pair<const char*, ObjectType> values[] = {
    {"eMaterial", eMaterial}, {"eProduct", eProduct}, {"eUsableItem", eUsableItem},   {"eWeapon", eWeapon},
    {"eArmor", eArmor},       {"eAmmo", eAmmo},       {"eWorldObject", eWorldObject},
  };
  for (const auto& [name, value] : values)
    result += engine->RegisterEnumValue("ObjectType", name, value);
  return result.Get();
}

int RegisterObjectID(asIScriptEngine* engine)
{
  RegistrationResult result;
  // asOBJ_POD lets the engine copy the value bit by bit, so no assignment or destructor is
  // registered. The traits and ALLINTS flags tell it how the C++ compiler passes the struct by
  // value; adding a float member would make ALLINTS untrue and could garble such calls.
  result += engine->RegisterObjectType("ObjectID", sizeof(ObjectID),
                                       asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<ObjectID>() | asOBJ_APP_CLASS_ALLINTS);
  result += engine->RegisterObjectBehaviour("ObjectID", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructObjectID),
                                            asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("ObjectID", asBEHAVE_CONSTRUCT, "void f(ObjectType, uint)",
                                            asFUNCTION(ConstructObjectIDFrom), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectProperty("ObjectID", "ObjectType mType", asOFFSET(ObjectID, mType));
  result += engine->RegisterObjectProperty("ObjectID", "uint mID", asOFFSET(ObjectID, mID));
  return result.Get();
}

// Instances are uncounted references whose lifetime belongs to their C++ owner; a script must not
// use a handle after the owner has deleted the object. Registered types do not inherit members
// from one another, so mInvID is repeated for each type that offers it.
int RegisterInstances(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterObjectType("UniversalObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("UniversalObject", "uint mInvID", asOFFSET(UniversalObject, mInvID));
  result += engine->RegisterObjectMethod("UniversalObject", "float GetAmountFloat()",
                                         asMETHOD(UniversalObject, GetAmountFloat), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("UniversalObject", "int GetAmountInt()",
                                         asMETHOD(UniversalObject, GetAmountInt), asCALL_THISCALL);

  result += engine->RegisterObjectType("InventoryObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("InventoryObject", "float mCount", asOFFSET(InventoryObject, mCount));
  // mType and mID are the two halves of mTypeID under shorter names, so writing one changes the
  // other view too. Setting mType does not change the C++ class: an InventoryObject set to eWeapon
  // keeps its mCount, but GetAmountFloat then returns 1.
  result += engine->RegisterObjectProperty("InventoryObject", "ObjectType mType",
                                           asOFFSET(InventoryObject, mTypeID.mType));
  result += engine->RegisterObjectProperty("InventoryObject", "uint mID", asOFFSET(InventoryObject, mTypeID.mID));
  result += engine->RegisterObjectProperty("InventoryObject", "uint mInvID", asOFFSET(InventoryObject, mInvID));
  result += engine->RegisterObjectProperty("InventoryObject", "ObjectID mTypeID", asOFFSET(InventoryObject, mTypeID));

  result += engine->RegisterObjectType("WorldObject", 0, asOBJ_REF | asOBJ_NOCOUNT);
  result += engine->RegisterObjectProperty("WorldObject", "float mHealth", asOFFSET(WorldObject, mHealth));
  result += engine->RegisterObjectProperty("WorldObject", "float mScale", asOFFSET(WorldObject, mScale));
  result += engine->RegisterObjectProperty("WorldObject", "uint mInvID", asOFFSET(WorldObject, mInvID));
  result += engine->RegisterObjectProperty("WorldObject", "ObjectID mTypeID", asOFFSET(WorldObject, mTypeID));
  return result.Get();
}

int RegisterAmmoRef(asIScriptEngine* engine)
{
  RegistrationResult result;
  // Not flagged asOBJ_POD, unlike ObjectID, so the constructor, destructor and assignment below
  // have to be registered for scripts to hold and copy the value.
  result += engine->RegisterObjectType("AmmoRef", sizeof(AmmoRef),
                                       asOBJ_VALUE | asGetTypeTraits<AmmoRef>() | asOBJ_APP_CLASS_ALLINTS);
  result += engine->RegisterObjectBehaviour("AmmoRef", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructAmmoRef),
                                            asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("AmmoRef", asBEHAVE_CONSTRUCT, "void f(uint16, uint16)",
                                            asFUNCTION(ConstructAmmoRefFrom), asCALL_CDECL_OBJLAST);
  result += engine->RegisterObjectBehaviour("AmmoRef", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructAmmoRef),
                                            asCALL_CDECL_OBJLAST);
  // asMETHODPR spells out the signature to pick the copy assignment, since operator= can have more
  // than one overload and its plain name would be ambiguous.
  result += engine->RegisterObjectMethod("AmmoRef", "AmmoRef& opAssign(const AmmoRef &in other)",
                                         asMETHODPR(AmmoRef, operator=, (const AmmoRef&), AmmoRef&), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("AmmoRef", "bool Valid()", asMETHOD(AmmoRef, Valid), asCALL_THISCALL);
  result += engine->RegisterObjectProperty("AmmoRef", "int16 mType", asOFFSET(AmmoRef, mType));
  result += engine->RegisterObjectProperty("AmmoRef", "int16 mSubType", asOFFSET(AmmoRef, mSubType));
  return result.Get();
}
} // namespace

// The order matters: ObjectID's field and constructor mention the ObjectType enum, and the
// instances have members of both types. AmmoRef needs none of the three. A failing step does not
// stop the later ones, so an early error can cause further ones; the first is the one to look
// into.
int UniversalObject::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterObjectType(engine);
  result += RegisterObjectID(engine);
  result += RegisterInstances(engine);
  result += RegisterAmmoRef(engine);
  return result.Get();
}
