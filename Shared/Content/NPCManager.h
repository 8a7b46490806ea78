#pragma once
// The NPC types, factions and player avatars that content scripts declare, each a list of
// stored copies whose positions are the indices that messages and saves carry. The lists only
// grow; a faction declared again replaces the stored one in its place.
// One global instance (gNPCs, "NPCManager @ gNPCs" for scripts), created empty at start-up
// before any script runs and deleted at shutdown. The programs' live NPCs (the client's view,
// the server's AI) are kept beside these lists by their own code. Engine thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/Content/AvatarData.h"
#include "Shared/Content/Faction.h"
#include "Shared/Content/NPCData.h"
#include "Shared/Script/ScriptManager.h"

class NPCManager
{
public:
  NPCManager() = default;
  // Deletes the factions, then the NPC types, then the avatars.
  ~NPCManager();
  NPCManager(const NPCManager&) = delete;
  NPCManager& operator=(const NPCManager&) = delete;

  // Declares "NPC" (uncounted) with "Matrix mModelView" (NPCBody; the program's live NPC class
  // adds its own members), then registers Faction, WeaponAttachment, AvatarData, NPCData,
  // NPCManager and gNPCs. The client also gets the funcdef "void GoreFunction(Fpt3)" and
  // NPCData's SetGoreScript, the server "void InteractFunction(User @, NPC @)" and
  // SetInteractScript (the server declares "User" first). Once, at start-up, after Fpt3 and
  // Matrix. The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine, ScriptManager::Side side);

  // Each stores a copy, resets the script's record to a new one so it can be filled again and
  // releases the handle; null is ignored. AddNPC lower-cases the copy's editor name. AddFaction
  // replaces a faction of the same name (without regard to case) in its place, placeholders
  // included; otherwise it appends.
  void AddNPC(NPCData* type);
  void AddAvatar(AvatarData* avatar);
  void AddFaction(Faction* faction);

  // The first type whose editor name equals the lower-cased name; 0xFFFFFFFF and
  // "Could not find NPC with name: " in the log when there is none.
  uint32_t GetNPCTypeID(const std::string& name) const;

  // The index of the faction with that name (without regard to case); a name not known yet
  // is appended as an empty faction under its lower-cased name, to be filled by AddFaction.
  uint32_t FindOrAddFaction(const std::string& name);

  // Null for an index at or beyond the count.
  const NPCData* GetNPCType(uint32_t index) const;
  const AvatarData* GetAvatar(uint32_t index) const;
  const Faction* GetFaction(uint32_t index) const;
  // For the server's name resolution after the mods have loaded.
  NPCData* GetNPCType(uint32_t index);
  Faction* GetFaction(uint32_t index);
  uint32_t GetNPCTypeCount() const { return static_cast<uint32_t>(mNPCTypes.size()); }
  uint32_t GetAvatarCount() const { return static_cast<uint32_t>(mAvatars.size()); }
  uint32_t GetFactionCount() const { return static_cast<uint32_t>(mFactions.size()); }

private:
  int32_t FindFaction(const std::string& name) const;

  std::vector<AvatarData> mAvatars;
  std::vector<NPCData> mNPCTypes;
  std::vector<Faction> mFactions;
};

extern NPCManager* gNPCs;
