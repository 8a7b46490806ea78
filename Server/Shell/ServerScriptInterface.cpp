/*
 * Builds the server's script interface by running registration functions one after another and
 * stopping at the first negative result. Some types take two passes: the bare type comes early so
 * that other declarations can name it, and its members follow once the types they mention exist.
 * Small wrappers give steps that need two calls or an extra argument the single signature the
 * table accepts.
 */
#include "Server/Shell/ServerScriptInterface.h"

#include "Server/NPCs/ServerNPCManager.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Objects/ObjectRefArraySaving.h"
#include "Server/Players/Player.h"
#include "Server/Quests/ServerQuest.h"
#include "Server/Trade/VendorInstance.h"
#include "Server/Users/User.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/ArmorManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCBody.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Content/QuestManager.h"
#include "Shared/Content/UniversalObject.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Script/ScriptManager.h"
#include "Shared/World/Categories.h"
#include "Shared/World/ObjectRefScript.h"

#include <angelscript.h>

using namespace AngelScript;

namespace
{
// The bare quest types; RegisterQuestMembers completes them near the end of the table.
int RegisterQuestTypes(asIScriptEngine* engine)
{
  int result = QuestManager::RegisterScriptTypes(engine);
  return result < 0 ? result : ServerQuest::RegisterScriptTypes(engine);
}

int RegisterQuestMembers(asIScriptEngine* engine)
{
  int result = QuestManager::RegisterScriptInterface(engine);
  return result < 0 ? result : ServerQuest::RegisterScriptInterface(engine);
}

// NPCManager's call takes eServer as a second argument, so it cannot stand in the table itself.
int RegisterNPCs(asIScriptEngine* engine)
{
  int result = NPCManager::RegisterScriptInterface(engine, ScriptManager::eServer);
  return result < 0 ? result : ServerNPCManager::RegisterScriptInterface(engine);
}
} // namespace

int RegisterServerScriptInterface(asIScriptEngine* engine, WorldMap& worldMap)
{
  for (const char* type : {"Player", "User"})
  {
    // Uncounted reference types need no add-reference or release functions, so a script handle
    // does not keep its player or user alive.
    int result = engine->RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT);
    if (result < 0)
      return result;
  }
  // Table order is call order: an entry moved ahead of a type its declarations name makes the
  // engine refuse them.
  for (int (*registration)(asIScriptEngine*) :
       {&RegisterQuestTypes, &RegisterObjectRefTypes, &UniversalObject::RegisterScriptInterface,
        &Player::RegisterCallbackSource, &Player::RegisterCallbackFuncdefs, &ObjectManager::RegisterScriptInterface,
        &VendorInstance::RegisterScriptInterface, &RegisterNPCs, &WeaponManager::RegisterScriptInterface,
        &MaterialManager::RegisterScriptInterface, &ArmorManager::RegisterScriptInterface,
        &User::RegisterScriptInterface, &RegisterObjectRefMembers<Object, NPCBody, Player>,
        &ObjectRefArraySaving::RegisterScriptInterface, &ServerVoxelOctTree::RegisterScriptInterface,
        &RegisterQuestMembers, &Player::RegisterInventoryObjectRefArray})
  {
    int result = registration(engine);
    if (result < 0)
      return result;
  }
  // Called on the given WorldMap, which a plain function pointer in the table could not carry.
  int result = worldMap.RegisterScriptInterface(engine);
  return result < 0 ? result : Categories::RegisterScriptInterface(engine);
}
