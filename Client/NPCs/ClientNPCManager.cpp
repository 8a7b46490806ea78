/*
 * Owns the live NPCs in one unordered list and passes the frame's update, draw and shadow calls on
 * to each of them. Lookup and removal search that list by ID and act on the first match.
 */
#include "Client/NPCs/ClientNPCManager.h"

#include "Client/Players/EntityManager.h"
#include "Shared/Foundation/ErrorLog.h"

#include <utility>

ClientNPCManager* gClientNPCs = nullptr;

NPC& ClientNPCManager::AddNPC(std::unique_ptr<NPC> npc)
{
  mNPCs.push_back(std::move(npc));
  return *mNPCs.back();
}

NPC* ClientNPCManager::FindNPC(int32_t id)
{
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    if (npc->mID == id)
      return npc.get();
  return nullptr;
}

void ClientNPCManager::RemoveNPC(int32_t id, int32_t gore)
{
  for (size_t i = 0; i < mNPCs.size(); ++i)
  {
    if (mNPCs[i]->mID != id)
      continue;
    // The gore script runs while the NPC is still in the list, because it needs the NPC's type and
    // placement.
    if (gore == 1)
      mNPCs[i]->RunGoreScript();
    // Swap-remove: the list keeps no order.
    std::swap(mNPCs[i], mNPCs.back());
    mNPCs.pop_back();
    return;
  }
  LOG_WARNING("Could not find NPC for removal with ID: " + std::to_string(id));
}

void ClientNPCManager::Calc(float dt, int32_t serverTime, int32_t halfPing)
{
  // The render time is worked out once, so all NPCs are shown at the same moment.
  int32_t renderTime = EntityManager::RenderTime(serverTime, halfPing);
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    npc->Calc(dt, renderTime);
}

void ClientNPCManager::Render(int pass)
{
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    npc->Render(pass);
}

void ClientNPCManager::RenderShadow()
{
  for (const std::unique_ptr<NPC>& npc : mNPCs)
    npc->RenderShadow();
}
