// Placed cubes a player adds (5/4) and removes (5/5), one cube or a grid of them, paid for and
// refunded in materials by volume. Every check of a request comes before its first change.
#include "Server/Cubes/CubeOctTree.h"
#include "Server/Objects/ObjectManager.h"
#include "Server/Players/Player.h"
#include "Server/Users/User.h"
#include "Server/Users/UserManager.h"
#include "Shared/Content/MaterialManager.h"
#include "Shared/Foundation/GameRules.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Protocol/ClientMessages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int64_t kMaxCubesPerRequest = 4096;
// Cube centres stay this far inside the tree's half edge.
constexpr float kCentreLimit = CubeOctTree::kHalfSize - 1.0f;
// How far around a player a new cube may not reach: sideways past half the cube, and from half a
// cube below the feet to six units above half a cube.
constexpr float kPlayerSideClearance = 1.5f;
constexpr float kPlayerHeadClearance = 6.0f;

// The cube centres of a request, x outermost.
std::vector<Fpt3> Centres(const CubesPacket& packet)
{
  std::vector<Fpt3> centres;
  Ipt3 n = packet.mGrid ? packet.mGridSize : Ipt3();
  for (int32_t i = 0; i <= n.mX; ++i)
    for (int32_t j = 0; j <= n.mY; ++j)
      for (int32_t k = 0; k <= n.mZ; ++k)
        centres.push_back(packet.mOrigin + Fpt3(float(i), float(j), float(k)) * packet.mCubeSize);
  return centres;
}

bool IsInsideTree(Fpt3 c)
{
  return std::fabs(c.mX) < kCentreLimit && std::fabs(c.mY) < kCentreLimit && std::fabs(c.mZ) < kCentreLimit;
}

bool IsPlayerInTheWay(Fpt3 c, float size, Fpt3 player)
{
  float half = size * 0.5f;
  return std::fabs(c.mX - player.mX) < half + kPlayerSideClearance &&
         std::fabs(c.mY - player.mY) < half + kPlayerSideClearance && player.mZ - half < c.mZ &&
         c.mZ < player.mZ + half + kPlayerHeadClearance;
}

// The point of the grid's cubes nearest to the position.
Fpt3 NearestPoint(const std::vector<Fpt3>& centres, float size, Fpt3 position)
{
  float half = size * 0.5f;
  Fpt3 low = centres.front() - Fpt3(half, half, half);
  Fpt3 high = centres.back() + Fpt3(half, half, half);
  return Fpt3(std::clamp(position.mX, low.mX, high.mX), std::clamp(position.mY, low.mY, high.mY),
              std::clamp(position.mZ, low.mZ, high.mZ));
}

void Refund(Player& player, const std::vector<CubeMaterialVolume>& list, float scaler)
{
  for (const CubeMaterialVolume& entry : list)
    player.ChangeInventory(ObjectID(eMaterial, uint32_t(entry.mMaterial)), entry.mVolume * scaler);
}
} // namespace

int64_t User::CubeCount(const CubesPacket& packet, const char* verb)
{
  Ipt3 n = packet.mGrid ? packet.mGridSize : Ipt3();
  if (n.mX < 0 || n.mY < 0 || n.mZ < 0)
    return -1;
  int64_t count = int64_t(n.mX + 1) * (n.mY + 1) * (n.mZ + 1);
  if (count <= kMaxCubesPerRequest)
    return count;
  SendMessage(std::string("Attempted to ") + verb + " " + std::to_string(count) + " blocks. Limit is " +
              std::to_string(kMaxCubesPerRequest) + ". Please use a larger block size instead.");
  return -1;
}

// The materials already inside the request's cubes; false when a centre lies outside the tree or
// the request is beyond the player's reach.
bool User::CollectCubeMaterials(const std::vector<Fpt3>& centres, float size, std::vector<CubeMaterialVolume>& list)
{
  for (Fpt3 c : centres)
  {
    if (!IsInsideTree(c))
      return false;
    gCubeTree->CollectMaterials(c, size, list);
  }
  return IsRegionInReach(NearestPoint(centres, size, mPlayer->GetPosition()));
}

void User::AddCubes(PacketData& message)
{
  CubesPacket packet;
  if (Decode(message, packet, true) < 0 || gCubeTree == nullptr || gMaterials == nullptr)
    return;
  // The cube stream keeps one byte of a material and cubes no smaller than the tree's depth.
  if (packet.mMaterial < 0 || packet.mMaterial > CubeOctTree::kMaxMaterial ||
      uint32_t(packet.mMaterial) >= gMaterials->GetMaterialCount() || packet.mCubeSize < CubeOctTree::kMinCubeSize)
    return;
  int64_t count = CubeCount(packet, "place");
  if (count < 0)
    return;
  std::vector<Fpt3> centres = Centres(packet);
  std::vector<CubeMaterialVolume> list;
  if (!CollectCubeMaterials(centres, packet.mCubeSize, list))
    return;
  for (Fpt3 c : centres)
    for (const std::unique_ptr<User>& user : mManager.GetInGameUsers())
      if (user->GetPlayer() != nullptr && IsPlayerInTheWay(c, packet.mCubeSize, user->GetPlayer()->GetPosition()))
      {
        SendMessage("Player is in the way of placing this cube");
        return;
      }
  float volume = packet.mCubeSize * packet.mCubeSize * packet.mCubeSize * float(count);
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const CubeMaterialVolume& entry) { return entry.mMaterial == packet.mMaterial; });
  if (same != list.end())
  {
    volume -= same->mVolume;
    list.erase(same);
  }
  float scaler = GameRules::Instance().mVoxelMiningScaler;
  float cost = volume * scaler;
  ObjectID material(eMaterial, uint32_t(packet.mMaterial));
  if (!(mPlayer->GetInventoryQuantity(material) >= cost))
    return;
  Refund(*mPlayer, list, scaler);
  mPlayer->ChangeInventory(material, -cost);
  for (Fpt3 c : centres)
  {
    gCubeTree->AddCube(c, packet.mCubeSize, packet.mMaterial);
    if (gObjects != nullptr)
      gObjects->CheckSupportInSphere(c, packet.mCubeSize);
  }
  mManager.SendToAll(UserMessages::CubesAdded(packet.mMaterial, packet.mCubeSize, packet.mOrigin,
                                              packet.mGrid ? packet.mGridSize : Ipt3()));
}

void User::RemoveCubes(PacketData& message)
{
  CubesPacket packet;
  if (Decode(message, packet, false) < 0 || gCubeTree == nullptr || packet.mCubeSize < CubeOctTree::kMinCubeSize)
    return;
  if (CubeCount(packet, "remove") < 0)
    return;
  std::vector<Fpt3> centres = Centres(packet);
  std::vector<CubeMaterialVolume> list;
  if (!CollectCubeMaterials(centres, packet.mCubeSize, list))
    return;
  Refund(*mPlayer, list, GameRules::Instance().mVoxelMiningScaler);
  for (Fpt3 c : centres)
  {
    gCubeTree->RemoveCube(c, packet.mCubeSize);
    if (gObjects != nullptr)
      gObjects->CheckSupportInSphere(c, packet.mCubeSize);
  }
  mManager.SendToAll(UserMessages::CubesRemoved(packet.mCubeSize, packet.mOrigin, packet.mGrid ? packet.mGridSize : Ipt3()));
}
