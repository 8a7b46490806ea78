// Script view of users and the user manager, the first-spawn and death functions, and what
// scripts give a user's player by content name.

#include "Server/Players/Player.h"
#include "Server/Players/ScriptCallback.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

#include <tuple>

using namespace AngelScript;

namespace
{
// Runs every function of the list with the user; the list may change while it runs.
void RunUserFunctions(CallbackList<UserManager::UserFunction>& functions, User& user)
{
  // The lock spans the whole loop, because a called function can itself reach AddDeathScript or
  // RemoveDeathScript through gUsers.
  functions.Lock();
  // Entries() and its size are read anew on each pass, so no iterator or reference is kept across
  // a script call that may change the list.
  for (size_t i = 0; i < functions.Entries().size(); ++i)
    ScriptCallback::Run(functions.Entries()[i].mFunction.Get(),
                        [&](asIScriptContext* context) { context->SetArgObject(0, &user); });
  functions.Unlock();
}

// Called when a script names content that does not exist, so that the trace shows which script
// line asked for it.
void WriteStackTrace()
{
  if (gScript != nullptr)
    gScript->StackTrace();
}

// AngelScript passes a handle argument with a reference the callee has to account for; Take hands
// it to the entry's mFunction. Adding and removing both build their entry here.
UserManager::UserFunction Entry(asIScriptFunction* function)
{
  UserManager::UserFunction entry;
  entry.mFunction.Take(function);
  return entry;
}

// The type is registered first, since methods can be added only to a known type. UserFunction and
// User appear in the declarations, so the engine must know them by then too.
int RegisterUserManager(asIScriptEngine* engine)
{
  RegistrationResult result;
  // With asOBJ_NOCOUNT the engine counts no references, so script handles neither keep the manager
  // alive nor destroy it.
  result += engine->RegisterObjectType("UserManager", 0, asOBJ_REF | asOBJ_NOCOUNT);
  const std::tuple<const char*, asSFuncPtr> methods[] = {
    {"void AddFirstSpawnScript(UserFunction @)", asMETHOD(UserManager, AddFirstSpawnScript)},
    {"void AddDeathScript(UserFunction @)", asMETHOD(UserManager, AddDeathScript)},
    {"void RemoveDeathScript(UserFunction @)", asMETHOD(UserManager, RemoveDeathScript)},
    {"void SendMessageToAll(const string &in)", asMETHOD(UserManager, SendMessageToAll)},
    {"uint GetUserCount()", asMETHOD(UserManager, GetUserCount)},
    {"User @ GetUserAt(uint index)", asMETHOD(UserManager, GetUserAt)},
  };
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod("UserManager", declaration, function, asCALL_THISCALL);
  // The address of the pointer is registered, not the object, so scripts see whatever gUsers holds
  // at the time they read it.
  result += engine->RegisterGlobalProperty("UserManager @ gUsers", &gUsers);
  return result.Get();
}
} // namespace

void UserManager::AddFirstSpawnScript(asIScriptFunction* function)
{
  if (function != nullptr)
    mFirstSpawnScripts.Add(Entry(function));
}

void UserManager::AddDeathScript(asIScriptFunction* function)
{
  if (function != nullptr)
    mDeathScripts.Add(Entry(function));
}

// Wraps the function just as AddDeathScript does, so that Remove compares entries of the same
// form.
void UserManager::RemoveDeathScript(asIScriptFunction* function)
{
  mDeathScripts.Remove(Entry(function));
}

// The script functions run first and without regard to a player. The quests marked mGameStart
// follow, and these need both a player and loaded quest content.
void User::RunFirstSpawnScripts()
{
  RunUserFunctions(mManager.GetFirstSpawnScripts(), *this);
  if (mPlayer == nullptr || gQuests == nullptr)
    return;
  for (uint32_t type = 0; type < gQuests->GetQuestCount(); ++type)
    if (gQuests->GetQuest(type)->mGameStart)
      mPlayer->NewQuestState(type);
}

void User::RunDeathScripts()
{
  RunUserFunctions(mManager.GetDeathScripts(), *this);
}

// An unknown name or a missing player does nothing, without a trace. Each of the count weapons is
// added by its own call with the same condition.
void User::AddWeapon(const std::string& name, float condition, uint32_t count)
{
  int32_t type = gWeapons != nullptr ? gWeapons->GetWeaponID(name) : -1;
  if (mPlayer == nullptr || type < 0)
    return;
  for (uint32_t i = 0; i < count; ++i)
    mPlayer->AddWeapon(static_cast<uint32_t>(type), condition);
}

void User::AddArmor(const std::string& name, uint32_t count, bool worn)
{
  int32_t type = gArmors != nullptr ? gArmors->GetArmorID(name) : -1;
  if (mPlayer == nullptr || type < 0)
    return;
  for (uint32_t i = 0; i < count; ++i)
    mPlayer->AddArmor(static_cast<uint32_t>(type), worn);
}

// Both names must resolve, or nothing is given. The names are checked before the player, so a
// wrong one is traced even when the user has no player.
void User::AddAmmo(const std::string& type, const std::string& subType, uint32_t count)
{
  int32_t ammo = gWeapons != nullptr ? gWeapons->GetAmmoID(type) : -1;
  int32_t sub = gWeapons != nullptr ? gWeapons->GetAmmoSubtypeID(subType) : -1;
  if (ammo < 0 || sub < 0)
  {
    WriteStackTrace();
    return;
  }
  if (mPlayer != nullptr)
    mPlayer->ChangeAmmo(AmmoRef(static_cast<uint16_t>(ammo), static_cast<uint16_t>(sub)), static_cast<int32_t>(count));
}

namespace
{
// The player is checked first here, so a wrong name is traced only when there is someone to give
// the item to.
void AddInventory(Player* player, ObjectType kind, int32_t id, float amount)
{
  if (player == nullptr)
    return;
  if (id < 0)
  {
    WriteStackTrace();
    return;
  }
  player->ChangeInventory(ObjectID(kind, static_cast<uint32_t>(id)), amount);
}
} // namespace

// This and the two functions below differ only in the object kind and the name lookup. Missing
// content counts as an unknown name: the ID is -1 and AddInventory writes the trace.
void User::AddUsableItem(const std::string& name, float amount)
{
  AddInventory(mPlayer, eUsableItem, gMaterials != nullptr ? gMaterials->GetUsableItemID(name) : -1, amount);
}

void User::AddProduct(const std::string& name, float amount)
{
  AddInventory(mPlayer, eProduct, gMaterials != nullptr ? gMaterials->GetProductID(name) : -1, amount);
}

void User::AddMaterial(const std::string& name, float amount)
{
  AddInventory(mPlayer, eMaterial, gMaterials != nullptr ? gMaterials->GetMaterialID(name) : -1, amount);
}

void User::SetHotkey(uint32_t slot, const std::string& weaponName)
{
  // The slot number comes from a script and sets the size of the list, so it is bounded: 63 is the
  // highest slot accepted.
  constexpr uint32_t kMostSlots = 64;
  if (mPlayer == nullptr || slot >= kMostSlots)
    return;
  std::vector<HotkeySlot>& slots = mPlayer->mHotkeys;
  // Grows the list just far enough: slot 5 in a list of 3 makes it 6 long, with default entries in
  // between.
  if (slots.size() <= slot)
    slots.resize(slot + 1);
  slots[slot].mSet = true;
  // An unknown weapon name still marks the slot as set, with -1 as its weapon.
  slots[slot].mWeapon = gWeapons != nullptr ? gWeapons->GetWeaponID(weaponName) : -1;
  SendPlayerHotkeys();
}

// Player is registered first because the mPlayer property below names that type. User itself must
// already be a type in the engine when its methods are added.
int User::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += Player::RegisterScriptInterface(engine);
  // The engine passes arguments according to these declarations, so types and order must match the
  // C++ methods. For AddArmor that is the count, then the worn flag.
  const std::tuple<const char*, asSFuncPtr> methods[] = {
    {"void AddWeapon(const string &in, float, uint)", asMETHOD(User, AddWeapon)},
    {"void AddArmor(const string &in,uint,bool)", asMETHOD(User, AddArmor)},
    {"void AddAmmo(const string &in,const string &in,uint)", asMETHOD(User, AddAmmo)},
    {"void AddUsableItem(const string &in,float)", asMETHOD(User, AddUsableItem)},
    {"void AddProduct(const string &in,float)", asMETHOD(User, AddProduct)},
    {"void AddMaterial(const string &in,float)", asMETHOD(User, AddMaterial)},
    {"void SetHotkey(uint,const string &in)", asMETHOD(User, SetHotkey)},
    {"bool IsAdmin()", asMETHOD(User, IsAdmin)},
    {"void SendMessage(const string &in)", asMETHOD(User, SendMessage)},
  };
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod("User", declaration, function, asCALL_THISCALL);
  // Scripts read the pointer directly from the User object, so they get a null handle while the
  // user has no player.
  result += engine->RegisterObjectProperty("User", "Player @ mPlayer", asOFFSET(User, mPlayer));
  result += RegisterUserManager(engine);
  return result.Get();
}
