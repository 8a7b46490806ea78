/*
 * Keeps the other players as separately owned heap objects and hands each frame's update and
 * drawing on to them in list order. Lookups by user or party id walk their vector from the front,
 * so where an id repeats the earliest entry wins. Update first turns the server clock into a
 * render time, then steps all entities to that same moment.
 */
#include "Client/Players/EntityManager.h"

#include "Client/Sound/SoundManager.h"
#include "Shared/Content/NPCManager.h"
#include "Shared/Foundation/ErrorLog.h"

#include <algorithm>

EntityManager* gEntities = nullptr;

namespace
{
constexpr const char* kFootstepSound = "Running";

// With gNPCs null the count is 0 and every index becomes 0. With 5 avatars, 4 stays 4, while 5 and
// -1 both become 0.
int32_t KnownAvatar(int32_t avatar)
{
  uint32_t count = gNPCs != nullptr ? gNPCs->GetAvatarCount() : 0;
  return avatar >= 0 && uint32_t(avatar) < count ? avatar : 0;
}
} // namespace

// The id is not compared with those already listed. The returned reference survives later
// additions, because a growing vector moves the unique_ptr and not the entity; it ends when the
// entity is removed.
Entity& EntityManager::AddEntity(int32_t userId, const std::string& name, int32_t avatar)
{
  auto entity = std::make_unique<Entity>(userId, name, KnownAvatar(avatar));
  if (gSound != nullptr)
    entity->StartFootsteps(gSound->GetSound(kFootstepSound));
  entity->mGrapple.LoadTexture();
  mEntities.push_back(std::move(entity));
  return *mEntities.back();
}

void EntityManager::RemoveEntity(int32_t userId)
{
  auto found = std::find_if(mEntities.begin(), mEntities.end(),
                            [userId](const std::unique_ptr<Entity>& entity) { return entity->mUserId == userId; });
  if (found != mEntities.end())
    mEntities.erase(found);
}

Entity* EntityManager::FindEntity(int32_t userId)
{
  for (const std::unique_ptr<Entity>& entity : mEntities)
    if (entity->mUserId == userId)
      return entity.get();
  return nullptr;
}

// The pointer leads into the vector's own storage, so adding or removing a party can invalidate
// it, unlike the result of FindEntity.
PartyEntry* EntityManager::FindParty(int32_t partyId)
{
  for (PartyEntry& party : mParties)
    if (party.mPartyId == partyId)
      return &party;
  return nullptr;
}

void EntityManager::RemoveParty(int32_t partyId)
{
  auto found = std::find_if(mParties.begin(), mParties.end(),
                            [partyId](const PartyEntry& party) { return party.mPartyId == partyId; });
  if (found == mParties.end())
  {
    LOG_DETAIL("Attempted to remove non existant party");
    return;
  }
  mParties.erase(found);
}

int32_t EntityManager::RenderTime(int32_t serverTime, int32_t halfPing)
{
  // A server clock of 10000 with a half ping of 40 gives 9960, less the interpolation delay. Both
  // steps go through ClockDelta so that a wrapping clock causes no signed overflow.
  return ClockDelta(ClockDelta(serverTime, halfPing), Entity::kInterpolationDelay);
}

void EntityManager::Update(float dt, int32_t serverTime, int32_t halfPing)
{
  int32_t renderTime = RenderTime(serverTime, halfPing);
  for (const std::unique_ptr<Entity>& entity : mEntities)
    entity->Update(dt, renderTime);
}

void EntityManager::PlayFirePose(Entity& attacker)
{
  attacker.mBody.FireWeapon(attacker.mVelocity);
}

void EntityManager::Render(int pass, Fpt3 camera, float rangeSquared)
{
  for (const std::unique_ptr<Entity>& entity : mEntities)
    entity->Render(pass, camera, rangeSquared);
}

void EntityManager::RenderShadow(Fpt3 camera, float rangeSquared)
{
  for (const std::unique_ptr<Entity>& entity : mEntities)
    entity->RenderShadow(camera, rangeSquared);
}
