/*
 * Checks terrain edit requests and then runs them as visits over sample positions. EditShape walks
 * the samples of a shape or an oriented box and calls a visitor for each: Collector counts
 * matching voxels, Setter writes them. The checks come first in each operation, because the later
 * steps rely on them for the corner count and for bounded coordinates. The two box functions apply
 * the same checks, so a request they refuse is refused by the operations as well.
 */
#include "Server/Voxels/TerrainEdit.h"

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/EditShape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace TerrainEdit
{
namespace
{
int Refuse(const std::string& reason)
{
  // Returning -1 here lets a check log and fail in a single return statement.
  LOG_WARNING("Terrain edit refused: " + reason);
  return -1;
}

std::string Text(Ipt3 p)
{
  return "(" + std::to_string(p.mX) + ", " + std::to_string(p.mY) + ", " + std::to_string(p.mZ) + ")";
}

bool IsNearOrigin(Ipt3 p)
{
  // Widened before abs, since the lowest int32 has no positive counterpart. The limit of 2^30
  // leaves as much room again below the int32 limit for offsets added to a position later.
  return std::abs(int64_t(p.mX)) <= kMaxPosition && std::abs(int64_t(p.mY)) <= kMaxPosition &&
    std::abs(int64_t(p.mZ)) <= kMaxPosition;
}

int CheckShape(int shape, float size, Ipt3 centre, Ipt3 extension)
{
  if (shape != eBox && shape != eSphere)
    return Refuse("unknown shape " + std::to_string(shape));
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
  // `size <= 0 || size > kMaxSize` would let it through.
  if (!(size > 0.0f && size <= kMaxSize))
    return Refuse("size " + std::to_string(size));
  if (!IsNearOrigin(centre))
    return Refuse("centre " + Text(centre));
  if (shape == eBox && (std::abs(int64_t(extension.mX)) > kMaxExtension ||
                         std::abs(int64_t(extension.mY)) > kMaxExtension ||
                         std::abs(int64_t(extension.mZ)) > kMaxExtension))
    return Refuse("extension " + Text(extension));
  return 0;
}

int CheckVolume(std::span<const Fpt3> corners, Ipt3 origin)
{
  if (corners.size() != OrientedBox::kCornerCount)
    return Refuse("an oriented box with " + std::to_string(corners.size()) + " corners");
  for (const Fpt3& corner : corners)
  {
    // The same negated form refuses NaN and infinity along with values that are too large.
    for (float c : {corner.mX, corner.mY, corner.mZ})
      if (!(std::fabs(c) <= kMaxSize))
        return Refuse("corner coordinate " + std::to_string(c));
  }
  if (!IsNearOrigin(origin))
    return Refuse("origin " + Text(origin));
  return 0;
}

// Box and sphere samples are one per cell: every second world unit.
constexpr int32_t kSampleStep = 2;

// The corner list of a checked oriented box.
std::span<const Fpt3, OrientedBox::kCornerCount> Corners(std::span<const Fpt3> corners)
{
  // A fixed-extent span requires the count to match exactly, so CheckVolume must have passed
  // before this is called.
  return std::span<const Fpt3, OrientedBox::kCornerCount>(corners.data(), OrientedBox::kCornerCount);
}

Ipt3 WorldToCell(Ipt3 world)
{
  // The shift rounds down, also below zero: world 6 and 7 give cell 3, and -2 and -1 give cell -1.
  // Division by 2 would put -1 into cell 0.
  return Ipt3(world.mX >> 1, world.mY >> 1, world.mZ >> 1);
}

// The collecting and setting visits, shared by both kinds of request.
auto Collector(ServerVoxelOctTree& tree, MaterialCountList& list, bool countEmpty)
{
  return [&tree, &list, countEmpty](Ipt3 sample) {
    uint32_t value = tree.GetCellVoxel(WorldToCell(sample));
    // With countEmpty false a voxel of value 5 is counted and a 0 is skipped; with countEmpty true
    // it is the reverse.
    if ((value == 0) == countEmpty)
      MaterialCount::Add(list, value);
  };
}

auto Setter(ServerVoxelOctTree& tree, uint32_t value)
{
  return [&tree, value](Ipt3 sample) {
    uint32_t current = tree.GetCellVoxel(WorldToCell(sample));
    // Filling needs an empty cell and clearing a non-empty one. Once a cell has been written,
    // later samples of the same cell fail this test, so an oriented box that samples it up to
    // eight times does not write it again.
    if (value != 0 ? current == 0 : current != 0)
      tree.SetVoxelAt(sample, value);
  };
}
} // namespace

int GetShapeBox(int shape, float size, Ipt3 centre, Ipt3 extension, Ipt3& lo, Ipt3& hi)
{
  if (CheckShape(shape, size, centre, extension) < 0)
    return -1;
  // The setting ranges hold the collecting ones.
  EditShape::Range range[3];
  EditShape::ShapeRanges(shape, EditShape::eSetSize, size, extension, range);
  lo = centre + Ipt3(range[0].mFrom, range[1].mFrom, range[2].mFrom);
  // mTo is exclusive and hi is inclusive, hence the -1: a range of -4 to 4 around centre 100 gives
  // lo 96 and hi 103.
  hi = centre + Ipt3(range[0].mTo - 1, range[1].mTo - 1, range[2].mTo - 1);
  return 0;
}

int GetVolumeBox(std::span<const Fpt3> corners, Ipt3 origin, Ipt3& lo, Ipt3& hi)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  OrientedBox::GetCellBounds(Corners(corners), lo, hi);
  lo = origin + lo;
  hi = origin + hi;
  return 0;
}

int CollectVoxels(ServerVoxelOctTree& tree, MaterialCountList& list, int shape, float size, Ipt3 centre,
  Ipt3 extension, bool countEmpty)
{
  if (CheckShape(shape, size, centre, extension) < 0)
    return -1;
  EditShape::ForEachShapeCell(
    shape, EditShape::eCountSize, size, centre, extension, kSampleStep, Collector(tree, list, countEmpty));
  return 0;
}

int SetShape(ServerVoxelOctTree& tree, int shape, float size, Ipt3 centre, Ipt3 extension, uint32_t value)
{
  if (CheckShape(shape, size, centre, extension) < 0)
    return -1;
  EditShape::ForEachShapeCell(
    shape, EditShape::eSetSize, size, centre, extension, kSampleStep, Setter(tree, value));
  return 0;
}

int CollectVoxelsInVolume(ServerVoxelOctTree& tree, MaterialCountList& list, std::span<const Fpt3> corners,
  Ipt3 origin, bool countEmpty)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  EditShape::ForEachVolumeCell(Corners(corners), origin, Collector(tree, list, countEmpty));
  return 0;
}

int FillVolume(ServerVoxelOctTree& tree, std::span<const Fpt3> corners, Ipt3 origin, uint32_t value)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  EditShape::ForEachVolumeCell(Corners(corners), origin, Setter(tree, value));
  return 0;
}
} // namespace TerrainEdit
