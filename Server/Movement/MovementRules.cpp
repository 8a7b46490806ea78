/*
 * Judges a reported move by the voxel at body height and by a speed limit taken from the game
 * rules.
 */
#include "Server/Movement/MovementRules.h"

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/GameRules.h"

#include <algorithm>
#include <cmath>

namespace MovementRules
{
uint32_t BodyVoxel(ServerVoxelOctTree& voxels, Fpt3 feet)
{
  // The height is added after truncation: feet at 10.7 test cell 14.
  return voxels.GetVoxelOrGround(Ipt3(TruncateCoordinate(feet.mX), TruncateCoordinate(feet.mY), TruncateCoordinate(feet.mZ) + kBodyHeight));
}

bool IsMoveAllowed(ServerVoxelOctTree& voxels, Fpt3 lastAccepted, Fpt3 position)
{
  if (BodyVoxel(voxels, position) <= kLastPassableVoxel)
    return true;
  // Reached when the new place is solid, so the move passes only if the old one was solid too.
  return BodyVoxel(voxels, lastAccepted) > kLastPassableVoxel;
}

bool IsNoclipAllowed(bool admin, const GameRules& rules)
{
  return admin || (rules.mUsersNoclip && !rules.mUsersNoclipRestricted);
}

float SpeedLimit(const GameRules& rules)
{
  // The zero keeps the limit from going negative; a fastest speed of 100 gives 200.
  float fastest = std::max({rules.mPlayerRunningSpeed, rules.mPlayerSprintingSpeed, rules.mPlayerBackwardsSpeed,
                            rules.mPlayerSideStepSpeed, 0.0f});
  return kSpeedTolerance * fastest;
}

float HorizontalLength(Fpt3 vector)
{
  return std::sqrt(vector.mX * vector.mX + vector.mY * vector.mY);
}
} // namespace MovementRules
