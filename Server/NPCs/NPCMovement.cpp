// An NPC's walk over the voxel terrain without a physics engine: steering that follows the
// ground, collision against solid voxels and placed cubes (with steps it climbs and an escape
// when buried), and the choice of where to wander.

#include "Server/NPCs/NPC.h"

#include "Server/Cubes/CubeOctTree.h"
#include "Server/Voxels/GroundOffset.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/World/GridTrace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.14159265f;
constexpr float kLookAhead = 3.0f;
constexpr int32_t kLookAheadCells = 10;
constexpr int32_t kStepDown = 32;
constexpr int32_t kStepUp = 8;
constexpr int32_t kWanderLimit = 16;
// Compared with a squared distance, as is the arrival argument of MoveToDestination.
constexpr float kStopDistance = 70.0f;
constexpr int32_t kCollisionCells = 100000;
constexpr int32_t kWanderAttempts = 100;
constexpr int32_t kWanderCandidates = 30;
constexpr float kWanderTurnSeconds = 4.0f;
constexpr int32_t kRoughTerrain = 40;
constexpr float kWaterCost = 30.0f;
constexpr float kSmallestLength = 1e-8f;

const Ipt3 kDiagonals[4] = {{2, 2, 0}, {2, -2, 0}, {-2, 2, 0}, {-2, -2, 0}};

bool IsWater(uint32_t voxel)
{
  // Voxel 0 is empty, so it does not count as water although it lies below kLastWater.
  return voxel >= 1 && voxel <= NPC::kLastWater;
}

// |ground offset| at the point, or `failed` when no ground lies within the limits.
int32_t GroundStep(Ipt3 point, int32_t failed)
{
  int32_t offset = 0;
  if (gVoxelTree == nullptr || FindGroundOffset(*gVoxelTree, gCubeTree, point, kWanderLimit, kWanderLimit, offset) != 0)
    return failed;
  return std::abs(offset);
}

Ipt3 Add(Ipt3 a, Ipt3 b)
{
  return Ipt3(a.mX + b.mX, a.mY + b.mY, a.mZ + b.mZ);
}
} // namespace

// One candidate destination of a wander.
struct WanderCandidate
{
  bool mRough = false;
  float mAngle = 0.0f;
  float mAngleDifference = 0.0f; // to the wander heading, 0 to pi
  int32_t mGroundOffset = 0;
  Fpt3 mPosition;
  bool mWater = false;

  float Cost() const
  {
    float water = mWater ? kWaterCost : 0.0f;
    // On rough terrain the offset keeps its sign, so lower ground is cheaper: offset -6 and
    // difference 1 cost -4. Elsewhere offset 3, difference 0.5 and water cost 3 + 2.5 + 30 = 35.5.
    if (mRough)
      return 2.0f * mAngleDifference + float(mGroundOffset) + water;
    return float(std::abs(mGroundOffset)) + 5.0f * mAngleDifference + water;
  }
};

// Orders candidates first to last by ascending cost.
void SortWanderCandidates(std::vector<WanderCandidate>& candidates, size_t first, size_t last)
{
  if (first >= last || last >= candidates.size())
    return;
  // The last index is inclusive, hence the + 1 for the end iterator.
  std::sort(candidates.begin() + std::ptrdiff_t(first), candidates.begin() + std::ptrdiff_t(last) + 1,
            [](const WanderCandidate& a, const WanderCandidate& b) { return a.Cost() < b.Cost(); });
}

bool NPC::IsFree(Ipt3 point) const
{
  if (gVoxelTree != nullptr && gVoxelTree->GetVoxelOrGround(point) != 0)
    return false;
  return gCubeTree == nullptr || !gCubeTree->IsSolid(Fpt3(float(point.mX), float(point.mY), float(point.mZ)), 2.0f);
}

// Sets mVelocity only and moves nothing. It traces a few cells ahead, follows the ground across
// them and takes the climb from where that walk ends; false means no cell could be walked and the
// velocity is zero.
bool NPC::MoveToDestination(float arrival, float speedFactor)
{
  Fpt3 position = Position();
  Fpt3 d = mDestination - position;
  if (mState == eAvoid)
    d = d * -1.0f;
  float g = d.mX * d.mX + d.mY * d.mY;
  float root = std::sqrt(g);
  // Scaling the separation by the distance makes it bend the path by the same proportion near and
  // far.
  Fpt3 look(d.mX + root * mSeparation.mX, d.mY + root * mSeparation.mY, 0.0f);
  float lookSquared = look.Dot(look);
  Fpt3 ahead = lookSquared < kLookAhead * kLookAhead
                   ? Fpt3(mDestination.mX, mDestination.mY, position.mZ)
                   : position + look * (kLookAhead / std::sqrt(lookSquared));
  ahead.mZ = position.mZ;
  std::vector<Ipt3> cells;
  TraceGridCells(cells, position, ahead - position, ahead, kLookAheadCells);

  Ipt3 own = Cell(position);
  int32_t z = own.mZ;
  size_t walked = 0;
  // The height carries over from cell to cell, so the step limits apply to each cell and not to
  // the whole stretch: two rises of 2 end 4 higher. The walk ends at the first cell without ground
  // in reach.
  for (; walked < cells.size() && gVoxelTree != nullptr; ++walked)
  {
    int32_t offset = 0;
    if (FindGroundOffset(*gVoxelTree, gCubeTree, Ipt3(cells[walked].mX, cells[walked].mY, z), kStepDown, kStepUp,
                         offset) != 0)
      break;
    z += offset;
  }
  if (walked == 0)
  {
    mVelocity = Fpt3();
    return false;
  }
  const Ipt3& last = cells[walked - 1];
  // Over water the NPC sinks 2 units at a time, at most 6, so it moves in the water and not on its
  // surface.
  for (int i = 0; i < 3 && IsWater(VoxelAt(Fpt3(float(last.mX), float(last.mY), float(z - 2)))); ++i)
    z -= 2;
  Fpt3 end(static_cast<float>(last.mX), static_cast<float>(last.mY), static_cast<float>(z));
  float slope = (float(z) - position.mZ) / std::max((end - position).Length(), kSmallestLength);

  Fpt3 heading = d + mSeparation;
  heading = heading * (1.0f / std::max(heading.Length(), kSmallestLength));
  // The slope replaces the heading's own z, and the division by the new length keeps the total
  // speed at speedFactor * mSpeed uphill and down.
  Fpt3 velocity(heading.mX, heading.mY, slope);
  mVelocity = velocity * (speedFactor * mSpeed / std::max(velocity.Length(), kSmallestLength));
  // Both sides are squares: the 5.0 from CalcAttack means about 2.2 units. Inside it the speed
  // falls with the squared distance, so g = 3.5 leaves a twentieth.
  if (arrival > g)
  {
    float q = g / kStopDistance;
    if (q < 1.0f)
      mVelocity = mVelocity * q;
  }
  return true;
}

// Changes the velocity, not the position: it traces this step's motion and removes the axes that
// run into something, so the NPC slides along walls.
void NPC::ResolveCollision(float dt)
{
  std::vector<Ipt3> cells;
  // Each pass zeroes at least one axis, so three passes settle any motion.
  for (int pass = 0; pass < 4 && mVelocity.Dot(mVelocity) > 0.01f; ++pass)
  {
    Fpt3 position = Position();
    cells.clear();
    TraceGridCells(cells, position, mVelocity, position + mVelocity * dt, kCollisionCells);
    size_t stop = 0;
    for (; stop < cells.size(); ++stop)
    {
      const Ipt3& cell = cells[stop];
      bool passable = IsFree(cell);
      // A blocked cell still passes if there is free space 2, 4 or 6 units above it, which lets
      // the NPC climb low steps.
      for (int32_t up = 2; up <= 6 && !passable; up += 2)
        passable = IsFree(Ipt3(cell.mX, cell.mY, cell.mZ + up));
      if (!passable)
        break;
    }
    if (stop == cells.size())
      return;
    // Blocked from the first cell, so there is no previous cell to tell which axis hit.
    if (stop == 0)
    {
      Unstick();
      return;
    }
    const Ipt3& at = cells[stop];
    const Ipt3& before = cells[stop - 1];
    // The axis on which the two cells differ is the blocked one: (3, 4, 0) stopped by a change in
    // x becomes (0, 4, 0).
    if (at.mX != before.mX)
      mVelocity.mX = 0.0f;
    if (at.mY != before.mY)
      mVelocity.mY = 0.0f;
    if (at.mZ != before.mZ)
      mVelocity.mZ = 0.0f;
  }
  if (mVelocity.Dot(mVelocity) <= 0.01f)
    mVelocity = Fpt3();
}

// Buried: a push towards the first free point of a growing random search around the NPC.
void NPC::Unstick()
{
  Fpt3 position = Position();
  for (int32_t n = 5; n < 200; ++n)
  {
    // The search box grows from 0.5 to 19.9 units each way, so near exits tend to be found first;
    // if none is found the NPC stands still.
    float reach = 0.1f * float(n);
    Fpt3 offset((2.0f * UnitRandom() - 1.0f) * reach, (2.0f * UnitRandom() - 1.0f) * reach,
                (2.0f * UnitRandom() - 1.0f) * reach);
    if (!IsFree(Cell(position + offset)))
      continue;
    mVelocity = offset * (kUnstickSpeed / std::max(offset.Length(), kSmallestLength));
    return;
  }
  mVelocity = Fpt3();
}

// Draws up to 99 candidates and takes the cheapest once 30 have passed. The counter runs down, and
// the tests loosen with it: steep spots are accepted from k = 50 and water from k = 10.
void NPC::ChooseWanderTarget()
{
  State before = mState;
  mState = eWander;
  mStateTimer = 1.0f + UnitRandom();
  Fpt3 position = Position();
  Ipt3 own = Cell(position);
  bool rough = MeasureRoughness(own) > kRoughTerrain;
  std::vector<WanderCandidate> kept;
  for (int32_t k = kWanderAttempts - 1; k >= 0; --k)
  {
    // The last attempts draw a new heading each time, so an NPC hemmed in can turn any way.
    if (k < 20)
      mWanderHeading = UnitRandom() * kTwoPi;
    float angle = rough ? UnitRandom() * kTwoPi : mWanderHeading + UnitRandom() - 0.5f;
    if (before != eWander || k < 50)
      angle += UnitRandom() - 0.5f;
    float distance = 15.0f + 4.0f * UnitRandom();
    // Angle 0 points to +y here, while mHeading 0 faces -y; the two must not be mixed.
    Fpt3 candidate(position.mX + std::sin(angle) * distance, position.mY + std::cos(angle) * distance, position.mZ);
    if (k == 0)
    {
      // Fewer than 30 candidates passed: the NPC's own position becomes the destination, with a
      // timer of 4 s. Without a voxel tree it always ends here.
      mDestination = position;
      mStateTimer = kWanderTurnSeconds;
      return;
    }
    Ipt3 cell = Cell(candidate);
    int32_t offset = 0;
    if (gVoxelTree == nullptr ||
        FindGroundOffset(*gVoxelTree, gCubeTree, Ipt3(cell.mX, cell.mY, own.mZ), kWanderLimit, kWanderLimit, offset) != 0)
      continue;
    Ipt3 ground(cell.mX, cell.mY, own.mZ + offset);
    bool water = IsWater(VoxelAt(Fpt3(candidate.mX, candidate.mY, float(ground.mZ - 2))));
    if (water && k > 10)
      continue;
    if (!rough)
    {
      int32_t sum = 0;
      for (const Ipt3& diagonal : kDiagonals)
        sum += GroundStep(Add(ground, diagonal), 15);
      // Missing ground counts 15, so two missing diagonals are enough to reject the spot.
      if (sum > 20 && k > 50)
        continue;
    }
    // Takes the shorter way round the circle: heading 0.2 and angle 6.0 give -5.8, then about
    // 0.48.
    float difference = mWanderHeading - angle;
    if (difference < 0.0f)
      difference += kTwoPi;
    if (difference > kPi)
      difference = kTwoPi - difference;
    kept.push_back({rough, angle, difference, offset, candidate, water});
    if (kept.size() == size_t(kWanderCandidates))
    {
      SortWanderCandidates(kept, 0, kept.size() - 1);
      mDestination = kept.front().mPosition;
      mWanderHeading = kept.front().mAngle;
      return;
    }
  }
}

int32_t NPC::MeasureRoughness(Ipt3 point) const
{
  static const Ipt3 kDirections[8] = {{2, 2, 0}, {-2, 2, 0}, {2, -2, 0}, {-2, -2, 0},
                                      {2, 0, 0}, {-2, 0, 0}, {0, 2, 0},  {0, -2, 0}};
  int32_t sum = 0;
  // Sixteen samples, 2 and 4 cells out along each axis direction; flat ground sums to 0 and each
  // sample without ground adds 10.
  for (int32_t scale : {1, 2})
    for (const Ipt3& direction : kDirections)
      sum += GroundStep(Add(point, Ipt3(direction.mX * scale, direction.mY * scale, 0)), 10);
  return sum;
}
