#pragma once
// The server's script methods "void Save(DataRecord@)" and "void Load(DataRecord@)" of
// ObjectRefArray: int32 count, then per element int32 kind (1 NPC, 2 object, 3 player) and
// int32 id of the NPC, object or player. Saving first drops the elements whose target is gone;
// loading appends the targets that still exist (an object by id, a player from the saved players,
// an NPC through the NPCs' lookup) and skips the rest.
//
// NPC ids belong to the live NPCs: until they register their two functions, NPC elements are left
// out of a saved record and NPC ids in a loaded one find nothing. Engine thread only.

#include <angelscript.h>

#include <cstdint>

class NPCBody;

namespace ObjectRefArraySaving
{
struct NPCIds
{
  int32_t (*mIdOf)(const NPCBody& npc) = nullptr;
  NPCBody* (*mFind)(int32_t id) = nullptr;
};
void SetNPCIds(NPCIds ids);

// The first negative registration result, else 0.
int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);
} // namespace ObjectRefArraySaving
