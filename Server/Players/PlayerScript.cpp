// Script view of players ("Player"), the callback types and the item list item callbacks see.
//
// Handles that point into a player's lists ("WeaponObject @ GetWeaponByIndex(uint)" and kin)
// are valid only during the script call that got them: any change of that list may move the
// element. Scripts keep an ObjectRef, never such a handle, across calls.

#include "Server/Players/Player.h"

#include "Server/Players/InventoryObjectRefArray.h"
#include "Server/Quests/ServerQuest.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Script/RegisterProperties.h"

#include <angelscript.h>

#include <tuple>
#include <utility>

using namespace AngelScript;

namespace
{
// An index past the end gives null, which the script sees as a null handle. The index is unsigned,
// so a script's -1 arrives as a huge number and gives null too. With 3 elements, 0 to 2 are valid.
template <class T>
T* ElementAt(std::vector<T>& list, uint32_t index)
{
  return index < list.size() ? &list[index] : nullptr;
}

// This and the four getters below each index one list of the player. An index is valid only for
// its own list, so it belongs with the count function of the same kind, and removing an element
// may shift the ones after it.
InventoryObject* GetInventoryObjectByIndex(uint32_t index, Player* player)
{
  return ElementAt(player->mItems, index);
}
WorldObject* GetWorldObjectByIndex(uint32_t index, Player* player)
{
  return ElementAt(player->mWorldObjects, index);
}
AmmoObject* GetAmmoByIndex(uint32_t index, Player* player)
{
  return ElementAt(player->mAmmoStacks, index);
}
ArmorObject* GetArmorByIndex(uint32_t index, Player* player)
{
  return ElementAt(player->mArmorPieces, index);
}
WeaponObject* GetWeaponByIndex(uint32_t index, Player* player)
{
  return ElementAt(player->mWeapons, index);
}

// The count functions give the number of entries in a list, not the quantity in them; together
// with the getters above they let a script walk each list.
uint32_t GetWeaponCount(Player* player)
{
  return static_cast<uint32_t>(player->mWeapons.size());
}
uint32_t GetAmmoCount(Player* player)
{
  return static_cast<uint32_t>(player->mAmmoStacks.size());
}
uint32_t GetArmorCount(Player* player)
{
  return static_cast<uint32_t>(player->mArmorPieces.size());
}
uint32_t GetInventoryObjectCount(Player* player)
{
  return static_cast<uint32_t>(player->mItems.size());
}
uint32_t GetWorldObjectCount(Player* player)
{
  return static_cast<uint32_t>(player->mWorldObjects.size());
}
// Sums the rounds of all stacks, whatever their ammo type. Stacks of 30 and 12 give 42 here, while
// GetAmmoCount gives 2.
uint32_t GetTotalAmmo(Player* player)
{
  uint32_t total = 0;
  for (const AmmoObject& stack : player->mAmmoStacks)
    total += stack.mCount;
  return total;
}

// The player comes last in this and the other free functions because they are registered with
// asCALL_CDECL_OBJLAST, where AngelScript passes the object after the script's own arguments.
void ScriptChangeAmmo(const AmmoRef& ammo, int32_t delta, Player* player)
{
  player->ChangeAmmo(ammo, delta);
}

void ScriptSetSpawnPoint(const ObjectRef& spawnPoint, Player* player)
{
  player->SetSpawnPoint(spawnPoint);
}

// A new reference for the script, which takes over its one count.
ObjectRef* ScriptGetSpawnPoint(Player* player)
{
  return new ObjectRef(player->mSpawnPoint);
}

// The script gets a null handle for an unknown quest name. Otherwise the quest remains owned by
// the player's mQuests.
ServerQuest* ScriptStartQuest(const std::string& name, Player* player)
{
  return player->StartQuest(name);
}

// Crafting and kill callbacks share the item callback list under a source of their own. They have
// separate script methods because their function signatures differ from ItemCallback, and the
// typed declarations let the script compiler check them.
void AddCraftingCallback(asIScriptFunction* function, ServerQuest* quest, uint32_t value, Player* player)
{
  player->AddItemCallback(eCraftingSource, function, quest, value);
}
// Must name the same source as AddCraftingCallback, as the source is part of what identifies the
// entry to remove.
void RemoveCraftingCallback(asIScriptFunction* function, ServerQuest* quest, uint32_t value, Player* player)
{
  player->RemoveItemCallback(eCraftingSource, function, quest, value);
}
void AddKillCallback(asIScriptFunction* function, ServerQuest* quest, uint32_t value, Player* player)
{
  player->AddItemCallback(eKillSource, function, quest, value);
}
void RemoveKillCallback(asIScriptFunction* function, ServerQuest* quest, uint32_t value, Player* player)
{
  player->RemoveItemCallback(eKillSource, function, quest, value);
}

// Scripts read and write these members directly in memory, so setting mHealth or mLevel from a
// script runs no Player method. Each declaration must match the C++ type of its member: changing
// one from float to double here would need the script type changed as well.
int RegisterPlayerProperties(asIScriptEngine* engine)
{
  return RegisterProperties(engine, "Player",
                            {
                              {"Matrix mModelView", asOFFSET(Player, mModelView)},
                              {"User @mUser", asOFFSET(Player, mUser)},
                              {"float mHealth", asOFFSET(Player, mHealth)},
                              {"float mFood", asOFFSET(Player, mFood)},
                              {"float mEndurance", asOFFSET(Player, mEndurance)},
                              {"float mExperience", asOFFSET(Player, mExperience)},
                              {"uint mLevel", asOFFSET(Player, mLevel)},
                              {"bool mAlive", asOFFSET(Player, mAlive)},
                            });
}
} // namespace

// Has to run before RegisterCallbackFuncdefs and RegisterScriptInterface, whose declarations name
// these enums. AngelScript rejects a declaration with a type it does not know yet.
int Player::RegisterCallbackSource(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterEnum("CallbackSource");
  // The values come from the C++ enum, so what a script passes is what AddItemCallback receives.
  // eCraftingSource and eKillSource are not offered here; scripts reach them through
  // AddCraftingCallback and AddKillCallback.
  const std::pair<const char*, CallbackSource> sources[] = {
    {"eHarvest", eHarvestSource}, {"eButcher", eButcherSource}, {"eDropped", eDroppedSource},
    {"eEaten", eEatenSource},     {"eSkinned", eSkinnedSource},
  };
  for (const auto& [name, value] : sources)
    result += engine->RegisterEnumValue("CallbackSource", name, value);
  result += engine->RegisterEnum("ClientCallbackSource");
  result += engine->RegisterEnumValue("ClientCallbackSource", "eGUIClose", eGUIClose);
  result += engine->RegisterEnumValue("ClientCallbackSource", "eCraftingTabOpen", eCraftingTabOpen);
  // Only the type for now, because the ItemCallback funcdef needs its name. The members follow
  // through RegisterInventoryObjectRefArray.
  result += InventoryObjectRefArray::RegisterType(engine);
  return result.Get();
}

// These signatures are a contract with the code that runs the callbacks, which sets arguments by
// position, as VerifyAudio does. Changing a parameter here means changing the matching SetArg
// calls. User, Quest and ObjectRef must be registered beforehand.
int Player::RegisterCallbackFuncdefs(asIScriptEngine* engine)
{
  RegistrationResult result;
  for (const char* declaration : {
         "int UserFunction(User @)",
         "int UserFunctionCallback(User @, Quest @, uint)",
         "int UserQuestFunctionCallback(User @, uint, uint)",
         "int ItemCallback(User @, Quest@, InventoryObjectRefArray@, CallbackSource, uint, ObjectRef@)",
         "int CraftingCallback(User @, Quest@, uint, float, uint)",
         "int KillCallback(User @, Quest@, ObjectRef@, uint)",
       })
    result += engine->RegisterFuncdef(declaration);
  return result.Get();
}

// Kept apart from the registration of the type, so that the members can be added once the types
// they use are known to the engine.
int Player::RegisterInventoryObjectRefArray(asIScriptEngine* engine)
{
  return InventoryObjectRefArray::RegisterMembers(engine);
}

// Runs after the callback enums and funcdefs are registered, since the method table names them.
// QuestFunction, which is not among the funcdefs above, must be registered by then too.
int Player::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += RegisterPlayerProperties(engine);
  // Each row joins the script declaration, the function and its calling convention. Members go
  // with asMETHOD and asCALL_THISCALL, free functions with asFUNCTION and asCALL_CDECL_OBJLAST.
  // The engine cannot compare a declaration with the C++ signature, so a mismatch would show only
  // as wrong arguments when a script makes the call.
  const std::tuple<const char*, asSFuncPtr, asDWORD> methods[] = {
    {"void ChangeAmmo(const AmmoRef &in,int)", asFUNCTION(ScriptChangeAmmo), asCALL_CDECL_OBJLAST},
    {"void CancelCrafting()", asMETHOD(Player, CancelCrafting), asCALL_THISCALL},
    {"void AddActionCallback(const string &in,UserFunctionCallback @, Quest @, uint)",
     asMETHOD(Player, AddActionCallback), asCALL_THISCALL},
    {"void RemoveActionCallback(const string &in,UserFunctionCallback @, Quest @, uint)",
     asMETHOD(Player, RemoveActionCallback), asCALL_THISCALL},
    {"void AddClientCallback(ClientCallbackSource,UserFunctionCallback @, Quest @, uint)",
     asMETHOD(Player, AddClientCallback), asCALL_THISCALL},
    {"void RemoveClientCallback(ClientCallbackSource,UserFunctionCallback @, Quest @, uint)",
     asMETHOD(Player, RemoveClientCallback), asCALL_THISCALL},
    {"void AddItemCallback(CallbackSource,ItemCallback @, Quest @, uint)", asMETHOD(Player, AddItemCallback),
     asCALL_THISCALL},
    {"void RemoveItemCallback(CallbackSource,ItemCallback @, Quest @, uint)", asMETHOD(Player, RemoveItemCallback),
     asCALL_THISCALL},
    {"void AddCraftingCallback(CraftingCallback @, Quest @, uint)", asFUNCTION(AddCraftingCallback),
     asCALL_CDECL_OBJLAST},
    {"void RemoveCraftingCallback(CraftingCallback @, Quest @, uint)", asFUNCTION(RemoveCraftingCallback),
     asCALL_CDECL_OBJLAST},
    {"void AddKillCallback(KillCallback @, Quest @, uint)", asFUNCTION(AddKillCallback), asCALL_CDECL_OBJLAST},
    {"void RemoveKillCallback(KillCallback @, Quest @, uint)", asFUNCTION(RemoveKillCallback), asCALL_CDECL_OBJLAST},
    {"void AddPeriodicCallback(QuestFunction @, Quest @, float)", asMETHOD(Player, AddPeriodicCallback),
     asCALL_THISCALL},
    {"void RemovePeriodicCallback(QuestFunction @, Quest @)", asMETHOD(Player, RemovePeriodicCallback),
     asCALL_THISCALL},
    {"void ChangeExperience(float, bool)", asMETHOD(Player, ChangeExperience), asCALL_THISCALL},
    {"float GetExpForNextLevel()", asMETHOD(Player, GetExpForNextLevel), asCALL_THISCALL},
    {"float GetInventoryQuantity(ObjectID)", asMETHOD(Player, GetInventoryQuantity), asCALL_THISCALL},
    {"void SetSpawnPoint(ObjectRef &in)", asFUNCTION(ScriptSetSpawnPoint), asCALL_CDECL_OBJLAST},
    {"ObjectRef @ GetSpawnPoint()", asFUNCTION(ScriptGetSpawnPoint), asCALL_CDECL_OBJLAST},
    {"Quest @ GetQuest(uint)", asMETHOD(Player, GetQuest), asCALL_THISCALL},
    {"Quest @ StartQuest(const string&in)", asFUNCTION(ScriptStartQuest), asCALL_CDECL_OBJLAST},
    {"string GetOfflineUsername()", asMETHOD(Player, GetOfflineUsername), asCALL_THISCALL},
    {"uint GetWeaponCount()", asFUNCTION(GetWeaponCount), asCALL_CDECL_OBJLAST},
    {"uint GetTotalAmmo()", asFUNCTION(GetTotalAmmo), asCALL_CDECL_OBJLAST},
    {"uint GetAmmoCount()", asFUNCTION(GetAmmoCount), asCALL_CDECL_OBJLAST},
    {"uint GetArmorCount()", asFUNCTION(GetArmorCount), asCALL_CDECL_OBJLAST},
    {"uint GetInventoryObjectCount()", asFUNCTION(GetInventoryObjectCount), asCALL_CDECL_OBJLAST},
    {"uint GetWorldObjectCount()", asFUNCTION(GetWorldObjectCount), asCALL_CDECL_OBJLAST},
    {"InventoryObject @ GetInventoryObjectByIndex(uint)", asFUNCTION(GetInventoryObjectByIndex),
     asCALL_CDECL_OBJLAST},
    {"WorldObject @ GetWorldObjectByIndex(uint)", asFUNCTION(GetWorldObjectByIndex), asCALL_CDECL_OBJLAST},
    {"AmmoObject @ GetAmmoByIndex(uint)", asFUNCTION(GetAmmoByIndex), asCALL_CDECL_OBJLAST},
    {"ArmorObject @ GetArmorByIndex(uint)", asFUNCTION(GetArmorByIndex), asCALL_CDECL_OBJLAST},
    {"WeaponObject @ GetWeaponByIndex(uint)", asFUNCTION(GetWeaponByIndex), asCALL_CDECL_OBJLAST},
    {"void RemoveObject(uint)", asMETHOD(Player, RemoveObject), asCALL_THISCALL},
  };
  for (const auto& [declaration, function, convention] : methods)
    result += engine->RegisterObjectMethod("Player", declaration, function, convention);
  return result.Get();
}

// Works with or without a connected user: the user's own name comes first, then a linear search of
// the known accounts by account id, and last the text "Unknown", so the result is not empty for an
// account that cannot be found.
std::string Player::GetOfflineUsername() const
{
  if (mUser != nullptr)
    return mUser->mName;
  if (gUsers != nullptr)
    for (const UserManager::KnownAccount& account : gUsers->mKnownAccounts)
      if (account.mAccountId == mAccountId)
        return account.mName;
  return "Unknown";
}
