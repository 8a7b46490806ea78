/*
 * Casts a ray into the world and turns the first entry of the hit list into a kind, a type index
 * and a name. Scan picks one of three helpers by the hit's kind, and each copies the name from the
 * content data.
 */
#include "Client/Player/PlayerScan.h"

#include "Client/NPCs/NPC.h"
#include "Client/Objects/Object.h"
#include "Client/Objects/WorldRayCast.h"
#include "Shared/Content/MaterialData.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/NPCData.h"
#include "Shared/World/ObjectData.h"

#include <vector>

namespace
{
ScanTarget Material(uint32_t index)
{
  // Without a material list or record the index is still returned, with an empty name.
  const MaterialData* material = gMaterials != nullptr ? gMaterials->GetMaterial(index) : nullptr;
  return ScanTarget{ScanTarget::eMaterial, index, material != nullptr ? material->mName : std::string()};
}

ScanTarget Creature(const NPC& npc)
{
  const NPCData* type = npc.Type();
  return ScanTarget{ScanTarget::eCreature, npc.mTypeIndex, type != nullptr ? type->mName : std::string()};
}

ScanTarget PlacedObject(const Object& object)
{
  const ObjectData& type = object.Type();
  return ScanTarget{ScanTarget::eWorldObject, uint32_t(type.mTypeIndex), type.mName};
}
} // namespace

ScanTarget PlayerScan::Scan(Fpt3 eye, Fpt3 forward)
{
  std::vector<RayHit> hits;
  RayCastWorld(eye, forward, kScanRange, hits, false, false);
  if (hits.empty())
    return {};
  // Only the front entry is used, so the result depends on RayCastWorld putting the nearest hit
  // first.
  const RayHit& hit = hits.front();
  switch (hit.mKind)
  {
  case eRayHitVoxel:
  case eRayHitCube:
    return Material(hit.mReference.mMaterial);
  case eRayHitNPC:
    return Creature(*hit.mReference.mNPC);
  case eRayHitObject:
    return PlacedObject(*hit.mReference.mObject);
  // Any other kind ends the scan with nothing; hits behind it are not tried.
  default:
    return {};
  }
}
