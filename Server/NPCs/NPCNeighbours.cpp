/*
 * Lists the living NPCs as unowned pointers sorted by the key of their x and y cells; Build starts
 * afresh, Remove keeps the order.
 */
#include "Server/NPCs/NPCNeighbours.h"

#include "Server/NPCs/NPC.h"

void NPCNeighbours::Build(const std::vector<std::unique_ptr<NPC>>& npcs)
{
  mEntries.clear();
  for (const std::unique_ptr<NPC>& npc : npcs)
    if (npc->mAlive)
      mEntries.emplace_back(Key(Cell(npc->Position().mX), Cell(npc->Position().mY)), npc.get());
  std::sort(mEntries.begin(), mEntries.end());
}

void NPCNeighbours::Remove(const NPC* npc)
{
  std::erase_if(mEntries, [npc](const Entry& entry) { return entry.second == npc; });
}
