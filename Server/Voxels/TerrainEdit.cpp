#include "Server/Voxels/TerrainEdit.h"

#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/World/OrientedBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace TerrainEdit
{
namespace
{
// Collecting truncates the size; setting adds 0.01 first (in double precision), so a size just
// below a whole number fills the cells a player sees in the preview.
enum SizeRounding
{
  eCollectSize,
  eSetSize,
};

int Refuse(const std::string& reason)
{
  LOG_WARNING("Terrain edit refused: " + reason);
  return -1;
}

std::string Text(Ipt3 p)
{
  return "(" + std::to_string(p.mX) + ", " + std::to_string(p.mY) + ", " + std::to_string(p.mZ) + ")";
}

bool IsNearOrigin(Ipt3 p)
{
  return std::abs(int64_t(p.mX)) <= kMaxPosition && std::abs(int64_t(p.mY)) <= kMaxPosition &&
    std::abs(int64_t(p.mZ)) <= kMaxPosition;
}

int CheckShape(int shape, float size, Ipt3 centre, Ipt3 extension)
{
  if (shape != eBox && shape != eSphere)
    return Refuse("unknown shape " + std::to_string(shape));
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
    for (float c : {corner.mX, corner.mY, corner.mZ})
      if (!(std::fabs(c) <= kMaxSize))
        return Refuse("corner coordinate " + std::to_string(c));
  }
  if (!IsNearOrigin(origin))
    return Refuse("origin " + Text(origin));
  return 0;
}

// The offset range [from, to) on one axis.
struct Range
{
  int32_t mFrom;
  int32_t mTo;
};

// The sample offsets [from, to) per axis of a checked box or sphere request.
void ShapeRanges(int shape, SizeRounding rounding, float size, Ipt3 extension, Range range[3])
{
  const int32_t e[3] = {extension.mX, extension.mY, extension.mZ};
  if (shape == eBox)
  {
    int32_t n = rounding == eSetSize ? int32_t(double(size) + 0.01) : int32_t(size);
    int32_t h = n / 2;
    for (int axis = 0; axis < 3; ++axis)
      range[axis] = {-h + std::min(e[axis], 0), n - h + std::max(e[axis], 0)};
    return;
  }
  int32_t h = int32_t(size) / 2;
  for (int axis = 0; axis < 3; ++axis)
    range[axis] = {-h - 1, h + 1};
}

// Calls visit(world position) for each sample of a checked box or sphere request, x outermost.
template <class Visit>
void ForEachShapeSample(int shape, SizeRounding rounding, float size, Ipt3 centre, Ipt3 extension, Visit&& visit)
{
  Range range[3];
  ShapeRanges(shape, rounding, size, extension, range);
  float radius = size * 0.5f;
  float radiusSquared = radius * radius;
  for (int32_t x = range[0].mFrom; x < range[0].mTo; x += 2)
  {
    for (int32_t y = range[1].mFrom; y < range[1].mTo; y += 2)
    {
      for (int32_t z = range[2].mFrom; z < range[2].mTo; z += 2)
      {
        if (shape == eSphere &&
          !(float(x) * float(x) + float(y) * float(y) + float(z) * float(z) < radiusSquared))
          continue;
        visit(centre + Ipt3(x, y, z));
      }
    }
  }
}

// Calls visit(world position) for each sample of a checked oriented box, z outermost, then y,
// then x along each scanline's spans.
template <class Visit>
void ForEachVolumeSample(std::span<const Fpt3> cornerList, Ipt3 origin, Visit&& visit)
{
  std::span<const Fpt3, OrientedBox::kCornerCount> corners(cornerList.data(), OrientedBox::kCornerCount);
  Ipt3 lo;
  Ipt3 hi;
  OrientedBox::GetCellBounds(corners, lo, hi);
  std::vector<KeyValue> crossings;
  for (int32_t z = lo.mZ; z < hi.mZ; ++z)
  {
    for (int32_t y = lo.mY; y < hi.mY; ++y)
    {
      crossings.clear();
      OrientedBox::IntersectScanline(crossings, corners, Fpt3(float(lo.mX), float(y), float(z)));
      size_t i = 0;
      for (;;)
      {
        while (i < crossings.size() && crossings[i].mValue != 0)
          ++i;
        if (i == crossings.size())
          break;
        float entered = crossings[i++].mKey;
        while (i < crossings.size() && crossings[i].mValue == 0)
          ++i;
        if (i == crossings.size())
          break;
        float left = crossings[i++].mKey;
        for (int32_t x = lo.mX + int32_t(entered); x < lo.mX + int32_t(left); ++x)
          visit(origin + Ipt3(x, y, z));
      }
    }
  }
}

Ipt3 WorldToCell(Ipt3 world)
{
  return Ipt3(world.mX >> 1, world.mY >> 1, world.mZ >> 1);
}

// The collecting and setting visits, shared by both kinds of request.
auto Collector(ServerVoxelOctTree& tree, MaterialCountList& list, bool countEmpty)
{
  return [&tree, &list, countEmpty](Ipt3 sample) {
    uint32_t value = tree.GetCellVoxel(WorldToCell(sample));
    if ((value == 0) == countEmpty)
      MaterialCount::Add(list, value);
  };
}

auto Setter(ServerVoxelOctTree& tree, uint32_t value)
{
  return [&tree, value](Ipt3 sample) {
    uint32_t current = tree.GetCellVoxel(WorldToCell(sample));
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
  Range range[3];
  ShapeRanges(shape, eSetSize, size, extension, range);
  lo = centre + Ipt3(range[0].mFrom, range[1].mFrom, range[2].mFrom);
  hi = centre + Ipt3(range[0].mTo - 1, range[1].mTo - 1, range[2].mTo - 1);
  return 0;
}

int GetVolumeBox(std::span<const Fpt3> corners, Ipt3 origin, Ipt3& lo, Ipt3& hi)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  OrientedBox::GetCellBounds(std::span<const Fpt3, OrientedBox::kCornerCount>(corners.data(), corners.size()), lo, hi);
  lo = origin + lo;
  hi = origin + hi;
  return 0;
}

int CollectVoxels(ServerVoxelOctTree& tree, MaterialCountList& list, int shape, float size, Ipt3 centre,
  Ipt3 extension, bool countEmpty)
{
  if (CheckShape(shape, size, centre, extension) < 0)
    return -1;
  ForEachShapeSample(shape, eCollectSize, size, centre, extension, Collector(tree, list, countEmpty));
  return 0;
}

int SetShape(ServerVoxelOctTree& tree, int shape, float size, Ipt3 centre, Ipt3 extension, uint32_t value)
{
  if (CheckShape(shape, size, centre, extension) < 0)
    return -1;
  ForEachShapeSample(shape, eSetSize, size, centre, extension, Setter(tree, value));
  return 0;
}

int CollectVoxelsInVolume(ServerVoxelOctTree& tree, MaterialCountList& list, std::span<const Fpt3> corners,
  Ipt3 origin, bool countEmpty)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  ForEachVolumeSample(corners, origin, Collector(tree, list, countEmpty));
  return 0;
}

int FillVolume(ServerVoxelOctTree& tree, std::span<const Fpt3> corners, Ipt3 origin, uint32_t value)
{
  if (CheckVolume(corners, origin) < 0)
    return -1;
  ForEachVolumeSample(corners, origin, Setter(tree, value));
  return 0;
}
} // namespace TerrainEdit
