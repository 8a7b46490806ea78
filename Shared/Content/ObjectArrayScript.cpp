// Script view of item arrays ("ObjectArray"): container contents and other item lists that
// scripts fill.

#include "Shared/Content/ObjectArray.h"

#include "Shared/Foundation/PacketData.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// Not owned and shared by every script array. It stays as last set, so the table must outlive
// script loads that translate, or be reset to null first.
const SavedItemIDs* gScriptTranslation = nullptr;

// The calling convention used for these wrappers passes the array as the last argument, hence
// `self` at the end.
void ScriptAddAmmo(const AmmoRef& ammo, uint32_t count, ObjectArray* self)
{
  self->AddAmmo(ammo, count);
}

void ScriptAddInventory(ObjectID& id, float amount, ObjectArray* self)
{
  self->AddInv(id, amount);
}

void ScriptSave(PacketData* record, ObjectArray* self)
{
  if (record != nullptr)
    self->Save(*record);
}

// With translate true but no table set, ids load unmapped, just as with false. Ids are reserved
// only after Load returns 0; this step replaces an id that is 0 or already taken.
void ScriptLoad(PacketData* record, bool translate, ObjectArray* self)
{
  if (record != nullptr && self->Load(*record, translate ? gScriptTranslation : nullptr) == 0)
    self->ReserveIDs();
}

void ScriptRemoveByID(uint32_t invID, float amount, ObjectArray* self)
{
  self->RemoveInvByID(invID, amount);
}
} // namespace

void ObjectArray::SetScriptTranslation(const SavedItemIDs* translation)
{
  gScriptTranslation = translation;
}

// AngelScript rejects declarations naming unknown types, so ObjectID, AmmoRef, UniversalObject and
// DataRecord must be registered with the engine before this runs.
int ObjectArray::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  // No reference counting: a script handle does not keep an array alive, so the C++ owner must
  // outlive every handle to it.
  result += engine->RegisterObjectType("ObjectArray", 0, asOBJ_REF | asOBJ_NOCOUNT);
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"void AddWeapon(uint, float, uint)", asMETHOD(ObjectArray, AddWeapon)},
    {"void AddArmor(uint, float, uint)", asMETHOD(ObjectArray, AddArmor)},
    {"void AddWorldObjectDetailed(uint, float, float)", asMETHOD(ObjectArray, AddWorldObjectDetailed)},
    {"void AddWorldObject(uint, uint)", asMETHOD(ObjectArray, AddWorldObject)},
    {"void RemoveInv(ObjectID, float)", asMETHOD(ObjectArray, RemoveInv)},
    {"uint GetObjectCount()", asMETHOD(ObjectArray, GetObjectCount)},
    {"UniversalObject @ GetObjectAt(uint)", asMETHOD(ObjectArray, GetObjectAt)},
  };
  for (const auto& [declaration, method] : methods)
    result += engine->RegisterObjectMethod("ObjectArray", declaration, method, asCALL_THISCALL);
  // RemoveInv(uint, float) overloads the ObjectID form above; the script's argument type picks
  // between inventory id and item type.
  const std::pair<const char*, asSFuncPtr> functions[] = {
    {"void AddAmmo(const AmmoRef &in, uint)", asFUNCTION(ScriptAddAmmo)},
    {"void AddInventory(ObjectID &in, float)", asFUNCTION(ScriptAddInventory)},
    {"void RemoveInv(uint, float)", asFUNCTION(ScriptRemoveByID)},
    {"void Save(DataRecord@)", asFUNCTION(ScriptSave)},
    {"void Load(DataRecord@, bool)", asFUNCTION(ScriptLoad)},
  };
  for (const auto& [declaration, function] : functions)
    result += engine->RegisterObjectMethod("ObjectArray", declaration, function, asCALL_CDECL_OBJLAST);
  return result.Get();
}
