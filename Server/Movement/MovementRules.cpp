#include "Server/Movement/MovementRules.h"

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/GameRules.h"

#include <algorithm>
#include <cmath>

namespace
{
// Positions far beyond any map are held here, so truncating them to integers stays defined
// (they read as outside the map).
constexpr float kPositionLimit = 1.0e9f;

int32_t WorldUnit(float value)
{
  if (!std::isfinite(value))
    return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(value, -kPositionLimit, kPositionLimit)));
}
} // namespace

namespace MovementRules
{
uint32_t BodyVoxel(ServerVoxelOctTree& voxels, Fpt3 feet)
{
  return voxels.GetVoxelOrGround(Ipt3(WorldUnit(feet.mX), WorldUnit(feet.mY), WorldUnit(feet.mZ) + kBodyHeight));
}

bool IsMoveAllowed(ServerVoxelOctTree& voxels, Fpt3 lastAccepted, Fpt3 position)
{
  if (BodyVoxel(voxels, position) <= kLastPassableVoxel)
    return true;
  return BodyVoxel(voxels, lastAccepted) > kLastPassableVoxel;
}

bool IsNoclipAllowed(bool admin, const GameRules& rules)
{
  return admin || (rules.mUsersNoclip && !rules.mUsersNoclipRestricted);
}

float SpeedLimit(const GameRules& rules)
{
  float fastest = std::max({rules.mPlayerRunningSpeed, rules.mPlayerSprintingSpeed, rules.mPlayerBackwardsSpeed,
                            rules.mPlayerSideStepSpeed, 0.0f});
  return kSpeedTolerance * fastest;
}

float HorizontalLength(Fpt3 vector)
{
  return std::sqrt(vector.mX * vector.mX + vector.mY * vector.mY);
}
} // namespace MovementRules
