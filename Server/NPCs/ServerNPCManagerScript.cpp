// The server's members of the script types "NPC" and "NPCManager" (declared by the shared
// registration): what scripts do with live NPCs.

#include "Server/NPCs/ServerNPCManager.h"

#include "Shared/Content/NPCManager.h"
#include "Shared/Script/RegistrationResult.h"

#include <angelscript.h>

#include <utility>

using namespace AngelScript;

namespace
{
// The manager object the script calls on arrives as the first argument and is ignored; the work
// goes to gServerNPCs. Scripts get null when there is no server manager.
NPC* ScriptCreateNPC(NPCManager*, uint32_t type)
{
  return gServerNPCs != nullptr ? gServerNPCs->CreateNPC(type) : nullptr;
}

void ScriptFinalizeNPC(NPCManager*, NPC* npc)
{
  if (gServerNPCs != nullptr)
    gServerNPCs->FinalizeNPC(npc);
}

// False also stands for a missing manager. Either way point is not written, so scripts should use
// it only after true.
bool ScriptFindViableSpawn(NPCManager*, bool surface, float depth, Fpt3& point)
{
  return gServerNPCs != nullptr && gServerNPCs->FindViableSpawn(surface, depth, point);
}

bool ScriptFindSpawnNear(NPCManager*, Fpt3 centre, float minimum, float maximum, Fpt3& point)
{
  return gServerNPCs != nullptr && gServerNPCs->FindSpawnNear(centre, minimum, maximum, point);
}
} // namespace

int ServerNPCManager::RegisterScriptInterface(asIScriptEngine* engine)
{
  RegistrationResult result;
  result += engine->RegisterObjectMethod("NPC", "void Kill(bool)", asMETHOD(NPC, Kill), asCALL_THISCALL);
  result += engine->RegisterObjectMethod("NPC", "void Attack(const ObjectRef &in)", asMETHOD(NPC, Attack),
                                         asCALL_THISCALL);
  result += engine->RegisterObjectMethod("NPC", "void Avoid(const ObjectRef &in)", asMETHOD(NPC, Avoid),
                                         asCALL_THISCALL);
  // Both properties are bound by their offset in NPC. Scripts may write mAlive, while the const in
  // the declaration makes mNPCType read-only to them.
  result += engine->RegisterObjectProperty("NPC", "bool mAlive", asOFFSET(NPC, mAlive));
  result += engine->RegisterObjectProperty("NPC", "const uint mNPCType", asOFFSET(NPC, mNPCType));
  // Each declaration must match its function's parameters after the leading manager pointer.
  // asFUNCTION drops the C++ signature, so a mismatch is not caught by the compiler.
  const std::pair<const char*, asSFuncPtr> methods[] = {
    {"NPC @ CreateNPC(uint)", asFUNCTION(ScriptCreateNPC)},
    {"void FinalizeNPC(NPC@)", asFUNCTION(ScriptFinalizeNPC)},
    {"bool FindViableSpawn(bool, float, Fpt3 &out)", asFUNCTION(ScriptFindViableSpawn)},
    {"bool FindSpawnNear(Fpt3, float, float, Fpt3 &out)", asFUNCTION(ScriptFindSpawnNear)},
  };
  // asCALL_CDECL_OBJFIRST is what passes the script object as that leading argument.
  for (const auto& [declaration, function] : methods)
    result += engine->RegisterObjectMethod("NPCManager", declaration, function, asCALL_CDECL_OBJFIRST);
  return result.Get();
}
