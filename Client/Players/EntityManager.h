#pragma once
// Every other player in the game, in order of arrival, and the parties the server told of.
// Entities are made and removed by the server's user events and moved by its state messages;
// the frame updates them all. One global instance (gEntities). Main thread only.

#include "Client/Players/Entity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


struct PartyEntry
{
  std::string mName;
  int32_t mPartyId = 0;
};

class EntityManager
{
public:
  // avatar: an index beyond the avatar types (or negative) becomes 0.
  Entity& AddEntity(int32_t userId, const std::string& name, int32_t avatar);
  // The first entity with that id, destroyed; nothing when absent.
  void RemoveEntity(int32_t userId);
  Entity* FindEntity(int32_t userId);
  PartyEntry* FindParty(int32_t partyId);
  // Logs "Attempted to remove non existant party" when absent.
  void RemoveParty(int32_t partyId);
  // Every entity, at render time = server clock - half ping - the interpolation delay.
  void Update(float dt, int32_t serverTime, int32_t halfPing);
  // Another player attacked: its body plays the weapon's fire pose and fire effect.
  void PlayFirePose(Entity& attacker);
  // The bodies within the range (squared units from the camera) in a main pass, and their shadows.
  void Render(int pass, Fpt3 camera, float rangeSquared);
  void RenderShadow(Fpt3 camera, float rangeSquared);
  static int32_t RenderTime(int32_t serverTime, int32_t halfPing);

  std::vector<std::unique_ptr<Entity>> mEntities;
  std::vector<PartyEntry> mParties;
};

// The other players; null before start-up creates it and after shutdown.
extern EntityManager* gEntities;
