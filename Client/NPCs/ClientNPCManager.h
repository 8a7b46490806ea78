#pragma once
// The live NPCs the server told the client of, owned here; no particular order once one was
// removed. The connection adds, updates and removes them; the frame runs NPC::Calc on each after
// the other players. The NPC types themselves are gNPCs'. One global instance (gClientNPCs).
// Main thread only.

#include "Client/NPCs/NPC.h"

#include <cstdint>
#include <memory>
#include <vector>

class ClientNPCManager
{
public:
  NPC& AddNPC(std::unique_ptr<NPC> npc);
  // Linear search; null when absent.
  NPC* FindNPC(int32_t id);
  // Removes and deletes the NPC; gore flag 1 runs the type's gore script first. Nothing when
  // absent.
  void RemoveNPC(int32_t id, int32_t gore);
  // NPC::Calc of every NPC at the render time of the server clock and half ping.
  void Calc(float dt, int32_t serverTime, int32_t halfPing);
  // NPC::Render of every NPC in list order.
  void Render(int pass);
  // NPC::RenderShadow of every NPC in list order.
  void RenderShadow();

  std::vector<std::unique_ptr<NPC>> mNPCs;
};

// The live NPCs; null before start-up creates them and after shutdown.
extern ClientNPCManager* gClientNPCs;
