// The world edits a player sends (message 5): mining and placing terrain here, cubes in
// UserCubes.cpp, wires through the wiring manager. Every check of a request comes before its
// first change, so a refused request leaves world, inventory, endurance and tool as they were.
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Power/WiringManager.h"
#include "Server/Users/EditRegion.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Server/Voxels/MiningYield.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Content/WeaponManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/TextHelpers.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>

namespace
{
const char* const kMiningTrait = "Mining";
// A tool at or below this condition is broken.
constexpr float kBrokenCondition = 0.001f;

// Null when the materials are not loaded or the id is not below their count, so ids from packets
// and voxels can be looked up unchecked.
const MaterialData* Material(uint32_t id)
{
  return gMaterials != nullptr && id < gMaterials->GetMaterialCount() ? gMaterials->GetMaterial(id) : nullptr;
}

int32_t Total(const MaterialCountList& list)
{
  int32_t total = 0;
  for (const MaterialCount& entry : list)
    total += entry.mCount;
  return total;
}

// The text of the first material in the list harder than the tool's level; empty when none is.
std::string HardnessRefusal(const MaterialCountList& list, uint32_t toolLevel)
{
  for (const MaterialCount& entry : list)
  {
    const MaterialData* material = Material(entry.mValue);
    // An unknown material never refuses the mining, and a tool of exactly the material's level is
    // enough: level 2 rock yields to a level 2 tool but not to a level 1 tool.
    if (material == nullptr || uint32_t(material->mMiningLevel) <= toolLevel)
      continue;
    std::string level = std::to_string(material->mMiningLevel);
    if (toolLevel == 0)
      return material->mName + " is too hard to mine by hand. Requires level " + level +
             " or higher pickaxe to be equipped";
    return material->mName + " is too hard to mine with this pickaxe. Requires level " + level +
           " or higher pickaxe to be equipped";
  }
  return {};
}

bool HasTerrain()
{
  return gVoxelTree != nullptr && gWorldMap != nullptr;
}
} // namespace

// Requests from a user without a living player are dropped here, which is why the handlers below
// use mPlayer without testing it. Unknown kinds are ignored.
void User::ReceivePacketMining(PacketData& message)
{
  if (mPlayer == nullptr || !mPlayer->mAlive)
    return;
  switch (message.mData[1])
  {
  case eMineVoxels:
    MineVoxels(message);
    break;
  case ePlaceVoxels:
    PlaceVoxels(message);
    break;
  case eWireConnect:
    ConnectWire(message);
    break;
  case eWireRemove:
    RemoveWireSegment(message);
    break;
  case eAddCubes:
    AddCubes(message);
    break;
  case eRemoveCubes:
    RemoveCubes(message);
    break;
  default:
    break;
  }
}

bool User::IsRegionInReach(Fpt3 nearest) const
{
  return mPlayer->IsWithinReach(nearest, Player::kPlacementReach);
}

// Finds the selected weapon and its mining trait. Without a weapon, a known type or the trait, it
// returns null and the player mines by hand. A broken tool gives the same result plus a message.
WeaponObject* User::MiningTool(const WeaponData*& type, const WeaponTrait*& trait)
{
  WeaponObject* weapon = mPlayer->FindWeapon(mPlayer->mSelectedWeapon);
  type = weapon != nullptr && gWeapons != nullptr ? gWeapons->GetWeapon(weapon->mTypeID.mID) : nullptr;
  trait = type != nullptr ? type->GetAttribute(kMiningTrait) : nullptr;
  if (trait == nullptr)
    return nullptr;
  if (weapon->mCondition > kBrokenCondition)
    return weapon;
  SendMessage("Pickaxe has broken");
  // The caller takes level and rate from the trait, so leaving it set would let a broken tool keep
  // its advantages.
  trait = nullptr;
  return nullptr;
}

// Measures the region, checks it against world, reach, tool and endurance, and only then wears the
// tool, clears the voxels and hands out the yield. The material list is collected before the
// voxels go, since afterwards they could no longer be counted.
void User::MineVoxels(PacketData& message)
{
  MineVoxelsPacket packet;
  if (Decode(message, packet, false) < 0 || !HasTerrain())
    return;
  const WeaponData* toolType = nullptr;
  const WeaponTrait* trait = nullptr;
  WeaponObject* tool = MiningTool(toolType, trait);
  std::optional<EditRegion> region = EditRegion::FromPacket(packet);
  // Reach is measured to the point of the region nearest to the player, so its far side may lie
  // beyond it.
  if (!region || !region->IsInsideWorld(*gWorldMap) || !IsRegionInReach(region->NearestPoint(mPlayer->GetPosition())))
    return;
  MaterialCountList list;
  if (region->UpdateTree(*gVoxelTree) < 0 || region->Collect(*gVoxelTree, list, false) < 0)
    return;
  // Without a usable tool the level is 0, and any material with a mining level above 0 refuses the
  // whole region, even if the rest of it is soft.
  std::string refusal = HardnessRefusal(list, trait != nullptr ? trait->mLevel : 0);
  if (!refusal.empty())
  {
    SendMessage(refusal);
    return;
  }
  int32_t count = Total(list);
  // This has to stay the last check, because it spends the endurance as soon as it succeeds.
  if (!ConsumeMiningEndurance(count, trait))
    return;
  if (tool != nullptr)
  {
    // Wear grows with the voxels mined: 100 voxels at durability 0.001 and rule rate 1 cost 0.1,
    // taking a condition of 0.5 to 0.4. It stops at 0, which MiningTool reports as broken on the
    // next attempt.
    float wear = float(count) * toolType->mDurability * GameRules::Instance().mPlayerMiningDurabilityRate;
    tool->mCondition = std::max(0.0f, tool->mCondition - wear);
    mPlayer->SendWeapon(*tool, true);
  }
  // Material 0 is air, so this empties the region. The support check follows because it has to see
  // the changed terrain.
  region->Apply(*gVoxelTree, 0);
  if (gObjects != nullptr)
    region->CheckSupport(*gObjects);
  MineMaterials(list, region->ReportPosition());
}

bool User::ConsumeMiningEndurance(int32_t count, const WeaponTrait* tool)
{
  // Bare hands work at rate 1, and a faster tool divides the cost: 50 voxels at a rule rate of 0.1
  // cost 5 by hand and 2.5 with a tool of rate 2.
  float rate = tool != nullptr ? tool->mRate : 1.0f;
  // A tool whose rate is not above 0 mines nothing (its cost would have no number).
  if (!(rate > 0.0f))
    return false;
  float cost = float(count) * GameRules::Instance().mPlayerMiningRate / rate;
  // Endurance equal to the cost is enough. With less, nothing is spent and the caller gives up
  // without a message.
  if (mPlayer->mEndurance < cost)
    return false;
  mPlayer->mEndurance = std::clamp(mPlayer->mEndurance - cost, 0.0f, Player::kMaxVital);
  return true;
}

void User::MineMaterials(MaterialCountList& list, Fpt3 position)
{
  // The total is taken before Merge is given the list, and serves as the base of the percentages
  // below: an entry of 30 in a total of 120 is shown as 25.
  int32_t count = Total(list);
  mPlayer->Count(&PlayerStatBlock::mVoxelsMined, count);
  MiningYield::Merge(mMiningStats, list);
  // The sort takes the index of the last entry, which would be -1 for an empty list.
  if (!list.empty())
    MiningYield::SortById(list, 0, int(list.size()) - 1);
  const GameRules& rules = GameRules::Instance();
  std::string report;
  float experience = 0.0f;
  for (const MaterialCount& entry : list)
  {
    const MaterialData* material = Material(entry.mValue);
    report += (material != nullptr ? material->mName : std::string()) + ":" +
              FloatToString(float(entry.mCount) / float(count) * 100.0f, 0) + "%%\n";
    if (material != nullptr)
      experience += float(entry.mCount) * material->mExperienceGain * rules.mPlayerExperienceGainPerVoxel;
  }
  mPlayer->ChangeExperience(experience, false);
  SendFloatingText(report, position, Fpt3());
  // The yield is scaled by the same rule that sets the price in PlaceVoxels, so a change to it
  // moves both.
  MiningYield::Grant(list, rules.mVoxelMiningScaler, [this](int32_t material, float amount) {
    mPlayer->ChangeInventory(ObjectID(eMaterial, uint32_t(material)), amount);
  });
  if (count > 0)
    PlaySoundAt("Material Mining", position, Fpt3());
}

// Fills a region from the player's inventory. The packet type is the one used for mining; here the
// region must also be free of players and the inventory must cover the amount.
void User::PlaceVoxels(PacketData& message)
{
  MineVoxelsPacket packet;
  if (Decode(message, packet, true) < 0 || !HasTerrain())
    return;
  // Air would clear the region instead of filling it.
  const MaterialData* material = packet.mMaterial > 0 ? Material(uint32_t(packet.mMaterial)) : nullptr;
  std::optional<EditRegion> region = EditRegion::FromPacket(packet);
  if (material == nullptr || !region)
    return;
  // An oriented box outside the world is refused before the search for players; other shapes are
  // tested only after it, so their sender may first be told that a player is in the way.
  if (region->IsOrientedBox() && !region->IsInsideWorld(*gWorldMap))
    return;
  // The sender is among these users, so players cannot bury themselves either.
  for (const std::unique_ptr<User>& user : mManager.GetInGameUsers())
    if (user->GetPlayer() != nullptr && region->IsPlayerInTheWay(user->GetPlayer()->GetPosition()))
    {
      SendMessage("Can not place material: Player is in the way.");
      return;
    }
  if (!region->IsInsideWorld(*gWorldMap) || !IsRegionInReach(region->NearestPoint(mPlayer->GetPosition())))
    return;
  MaterialCountList list;
  if (region->UpdateTree(*gVoxelTree) < 0 || region->Collect(*gVoxelTree, list, true) < 0)
    return;
  // The price in inventory units: 200 voxels at a scaler of 0.01 need 2 units.
  float need = float(Total(list)) * GameRules::Instance().mVoxelMiningScaler;
  ObjectID id(eMaterial, uint32_t(packet.mMaterial));
  float held = mPlayer->FindInventoryObject(id) != nullptr ? mPlayer->GetInventoryQuantity(id) : 0.0f;
  // The second test matters when the need is 0: holding 0 would then suffice, but a player without
  // any entry of the material is still refused.
  if (held < need || mPlayer->FindInventoryObject(id) == nullptr)
  {
    SendMessage("Insufficient " + material->mName + " for placement. Have " + FloatToTrimmedString(held, 2) +
                ", need " + FloatToTrimmedString(need, 2) + ".");
    return;
  }
  region->Apply(*gVoxelTree, uint32_t(packet.mMaterial));
  mPlayer->ChangeInventory(id, -need);
  Fpt3 position = region->ReportPosition();
  SendFloatingText(FloatToTrimmedString(need, region->IsOrientedBox() ? 2 : 1), position, Fpt3());
  if (gObjects != nullptr)
    region->CheckSupport(*gObjects);
  region->UpdateTree(*gVoxelTree);
  PlaySoundAt("Material Place", position, Fpt3());
}

// Only decodes the request; the wiring manager gets this user along with the wire's ends.
void User::ConnectWire(PacketData& message)
{
  WireConnectPacket packet;
  if (Decode(message, packet) == 0 && gWiring != nullptr)
    gWiring->AddWire(packet.mStart, packet.mStartObject, packet.mEnd, packet.mEndObject, *this);
}

void User::RemoveWireSegment(PacketData& message)
{
  WireRemovePacket packet;
  if (Decode(message, packet) == 0 && gWiring != nullptr)
    gWiring->RemoveSegment(packet.mWire, packet.mSegment, *this);
}
