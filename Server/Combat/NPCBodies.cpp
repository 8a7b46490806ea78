#include "Server/Combat/NPCBodies.h"

#include "Server/NPCs/ServerNPCManager.h"

void NPCBodies::Take()
{
  mBodies.clear();
  if (gServerNPCs == nullptr)
    return;
  for (const std::unique_ptr<NPC>& npc : gServerNPCs->NPCs())
    if (npc->mAlive)
      mBodies.push_back({npc->Position(), npc->mDeformer.LargestBoundsRadius(npc->mScale), npc.get()});
}
