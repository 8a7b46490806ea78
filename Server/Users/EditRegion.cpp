/*
 * Turns a decoded edit request into a checked region and runs the terrain steps over it.
 * FromPacket is the gate: it rejects bad input before any arithmetic on it, and the other methods
 * rely on the corners, reach and bounds it leaves behind. Each later method splits two ways:
 * oriented boxes work from their corners and bounding box, the other shapes from centre, diameter,
 * reach and extension.
 */
#include "Server/Users/EditRegion.h"

#include "Server/Objects/ObjectManager.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/TerrainEdit.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/Protocol/ClientMessages.h"
#include "Shared/World/OrientedBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace
{
// Heights above a player's feet that the scanline test of an oriented box covers.
constexpr int32_t kPlayerHeight = 8;
// A crossing this close to a player's column blocks the fill.
constexpr float kPlayerClearance = 3.0f;

// Widened to 64 bits because the absolute value of the lowest int32_t doesn't fit in 32.
bool IsNearOrigin(Ipt3 p)
{
  return std::abs(int64_t(p.mX)) <= TerrainEdit::kMaxPosition &&
         std::abs(int64_t(p.mY)) <= TerrainEdit::kMaxPosition && std::abs(int64_t(p.mZ)) <= TerrainEdit::kMaxPosition;
}

Fpt3 ToFpt3(Ipt3 p)
{
  return Fpt3(float(p.mX), float(p.mY), float(p.mZ));
}

// Rounds toward zero on both sides: 2.7 gives 2 and -2.7 gives -2.
Ipt3 Truncate(Fpt3 p)
{
  return Ipt3(int32_t(p.mX), int32_t(p.mY), int32_t(p.mZ));
}

// The largest magnitude, sign ignored: (3, -7, 2) gives 7.
int64_t LargestComponent(Ipt3 p)
{
  return std::max({std::abs(int64_t(p.mX)), std::abs(int64_t(p.mY)), std::abs(int64_t(p.mZ))});
}

// Strictly between, as the players-in-the-way test of boxes and spheres compares.
bool Between(int32_t low, int32_t value, int32_t high)
{
  return low < value && value < high;
}
} // namespace

std::optional<EditRegion> EditRegion::FromPacket(const MineVoxelsPacket& packet)
{
  EditRegion region;
  region.mShape = packet.mShape;
  region.mCentre = packet.mOrigin;
  if (!IsNearOrigin(packet.mOrigin))
    return std::nullopt;
  if (packet.mShape == kOrientedBox)
  {
    // IsPlayerInTheWay builds a fixed-size span over the corners, so the count must be exact.
    if (packet.mCorners.size() != OrientedBox::kCornerCount)
      return std::nullopt;
    // The comparison is negated so that a NaN coordinate, which fails every comparison, is
    // rejected too.
    for (const Fpt3& corner : packet.mCorners)
      if (!(std::fabs(corner.mX) <= TerrainEdit::kMaxSize && std::fabs(corner.mY) <= TerrainEdit::kMaxSize &&
            std::fabs(corner.mZ) <= TerrainEdit::kMaxSize))
        return std::nullopt;
    region.mCorners = packet.mCorners;
    Fpt3 low = packet.mCorners.front(), high = packet.mCorners.front();
    for (const Fpt3& corner : packet.mCorners)
    {
      low = Fpt3(std::min(low.mX, corner.mX), std::min(low.mY, corner.mY), std::min(low.mZ, corner.mZ));
      high = Fpt3(std::max(high.mX, corner.mX), std::max(high.mY, corner.mY), std::max(high.mZ, corner.mZ));
    }
    region.mLow = packet.mOrigin + Truncate(low);
    region.mHigh = packet.mOrigin + Truncate(high);
    return region;
  }
  region.mDiameter = 2.0f * packet.mSize;
  // Written as a negated range so that a NaN size is rejected as well. This also comes before the
  // conversion to int below, which needs a bounded value.
  if (!(region.mDiameter > 0.0f && region.mDiameter <= TerrainEdit::kMaxSize) || packet.mShape > kStretchedBox)
    return std::nullopt;
  // A size of 5.5 gives diameter 11 and reach 11 / 2 + 2 = 7.
  region.mReach = int32_t(region.mDiameter) / 2 + 2;
  if (packet.mShape == kStretchedBox)
  {
    if (LargestComponent(packet.mExtension) > TerrainEdit::kMaxExtension)
      return std::nullopt;
    region.mExtension = packet.mExtension;
    // The reach is one number for all axes, so the bounds grow on every side: reach 7 with
    // extension (0, -6, 3) becomes 13.
    region.mReach += int32_t(LargestComponent(packet.mExtension));
  }
  Ipt3 reach(region.mReach, region.mReach, region.mReach);
  region.mLow = region.mCentre - reach;
  region.mHigh = region.mCentre + reach;
  return region;
}

// The world bounds are an axis-aligned box, so when all the corners of an oriented box are inside,
// everything between them is too. A corner exactly on the bounds counts as inside.
bool EditRegion::IsInsideWorld(const WorldMap& map) const
{
  if (mShape != kOrientedBox)
    return map.IsInsideBounds(mCentre.mX, mCentre.mY, mCentre.mZ, mReach);
  Fpt3 origin = ToFpt3(mCentre);
  for (const Fpt3& corner : mCorners)
  {
    Fpt3 p = origin + corner;
    if (p.mX < map.mBoundsMin.mX || p.mY < map.mBoundsMin.mY || p.mZ < map.mBoundsMin.mZ ||
        p.mX > map.mBoundsMax.mX || p.mY > map.mBoundsMax.mY || p.mZ > map.mBoundsMax.mZ)
      return false;
  }
  return true;
}

// Clamps each axis on its own; a position already within the bounds comes back unchanged.
Fpt3 EditRegion::NearestPoint(Fpt3 position) const
{
  Fpt3 low = ToFpt3(mLow), high = ToFpt3(mHigh);
  return Fpt3(std::clamp(position.mX, low.mX, high.mX), std::clamp(position.mY, low.mY, high.mY),
              std::clamp(position.mZ, low.mZ, high.mZ));
}

// Works relative to the centre, in whole units. An oriented box is probed with one scanline for
// each of the player's heights; the other shapes, spheres included, are compared as boxes.
bool EditRegion::IsPlayerInTheWay(Fpt3 position) const
{
  Ipt3 p = Truncate(position) - mCentre;
  if (mShape == kOrientedBox)
  {
    std::span<const Fpt3, OrientedBox::kCornerCount> corners(mCorners.data(), OrientedBox::kCornerCount);
    std::vector<KeyValue> crossings;
    for (int32_t height = p.mZ; height < p.mZ + kPlayerHeight; ++height)
    {
      OrientedBox::IntersectScanline(crossings, corners, Fpt3(float(p.mX), float(p.mY), float(height)));
      if (!crossings.empty() && (crossings.front().mKey <= kPlayerClearance || crossings.front().mValue == 1))
        return true;
    }
    return false;
  }
  int32_t size = int32_t(mDiameter);
  int32_t half = size / 2;
  // A negative extension component moves the low side, a positive one the high side. Diameter 11
  // with extension (0, 0, 4) gives low (-5, -5, -5) and high (6, 6, 10).
  Ipt3 low(-half + std::min(mExtension.mX, 0), -half + std::min(mExtension.mY, 0), -half + std::min(mExtension.mZ, 0));
  Ipt3 high(size - half + std::max(mExtension.mX, 0), size - half + std::max(mExtension.mY, 0),
            size - half + std::max(mExtension.mZ, 0));
  // Sideways the box blocks its own range, ends included; downward it also blocks feet up to a
  // player's height below it. In the example above, x from -5 to 6 and z from -12 to 9 are in the
  // way.
  return Between(low.mX - 1, p.mX, high.mX + 1) && Between(low.mY - 1, p.mY, high.mY + 1) &&
         Between(low.mZ - kPlayerHeight, p.mZ, high.mZ);
}

int EditRegion::UpdateTree(ServerVoxelOctTree& tree) const
{
  if (mShape == kOrientedBox)
    return tree.UpdateRegion(mLow, mHigh);
  return tree.UpdateAround(mCentre, mReach);
}

int EditRegion::Collect(ServerVoxelOctTree& tree, MaterialCountList& list, bool countEmpty) const
{
  if (mShape == kOrientedBox)
    return TerrainEdit::CollectVoxelsInVolume(tree, list, mCorners, mCentre, countEmpty);
  // The terrain operations take a stretched box as a plain box plus an extension. Apply maps the
  // shape the same way, so counting and editing describe the same region; change both together.
  int shape = mShape == kStretchedBox ? TerrainEdit::eBox : mShape;
  return TerrainEdit::CollectVoxels(tree, list, shape, mDiameter, mCentre, mExtension, countEmpty);
}

int EditRegion::Apply(ServerVoxelOctTree& tree, uint32_t value) const
{
  if (mShape == kOrientedBox)
    return TerrainEdit::FillVolume(tree, mCorners, mCentre, value);
  int shape = mShape == kStretchedBox ? TerrainEdit::eBox : mShape;
  return TerrainEdit::SetShape(tree, shape, mDiameter, mCentre, mExtension, value);
}

void EditRegion::CheckSupport(ObjectManager& objects) const
{
  if (mShape == kOrientedBox)
    objects.CheckSupportInBox(ToFpt3(mLow), ToFpt3(mHigh));
  else
    objects.CheckSupportInSphere(ToFpt3(mCentre), float(mReach));
}

// FromPacket sets an extension only for a stretched box, so the other shapes report their centre.
Fpt3 EditRegion::ReportPosition() const
{
  return ToFpt3(mCentre + mExtension);
}
