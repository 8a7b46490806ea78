/*
 * Turns a block of material samples into a smoothed surface with one point per cell that has both
 * solid and empty corners. GenerateSurfacePoints must run first: it creates the points and links
 * them by index, and the other steps walk that array in place. Relaxing and computing normals read
 * the cube edge table, so BuildCubeEdgeTable must have run before them. Both also use mScratch,
 * first for new positions and later for normals, so relaxing after the normals would overwrite
 * them.
 */
#include "Client/Mesher/SurfaceMesher.h"

#include "Client/Mesher/CubeEdgeTable.h"

#include <algorithm>

using namespace TerrainBlock;

namespace
{
// A cell is named by its highest corner: cell 3 reads samples 2 and 3 on each axis. Cells 3 to 46
// get points.
constexpr int32_t kFirstMax = 3;
constexpr int32_t kLastMax = 46;
// Index steps in CubeFace order (+x, -x, +y, -y, +z, -z); the order must match, since faces index
// this array.
constexpr int32_t kNeighbourOffsets[eFaceCount] = {1, -1, kWidth, -kWidth, kSlice, -kSlice};
// 1 / n for the number of positions a relaxed point averages (itself and up to six neighbours).
constexpr float kInverse[eFaceCount + 2] = {0.0f, 1.0f, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6, 1.0f / 7};

// A point can carry both flags, for instance when x lies outside the own range and y exactly on
// its edge.
uint8_t PointFlags(int32_t x, int32_t y, int32_t z)
{
  auto outside = [](int32_t c) { return c < kOwnFirst || c > kOwnLast; };
  auto border = [](int32_t c) { return c == kOwnFirst || c == kOwnLast; };
  uint8_t flags = 0;
  if (outside(x) || outside(y) || outside(z))
    flags |= SurfacePoint::kOutside;
  if (border(x) || border(y) || border(z))
    flags |= SurfacePoint::kBoundary;
  return flags;
}

// The four solid bits of a cell's corners in one y plane, placed as corners 4 to 7 (x0 z0, x1 z0,
// x1 z1, x0 z1); shifted right by four they are the y0 corners of the next cell in y.
uint32_t PlaneBits(const uint8_t* x0z0, const uint8_t* x1z0, const uint8_t* x1z1, const uint8_t* x0z1, int32_t at)
{
  return (uint32_t(IsSolid(x0z0[at])) << 4) | (uint32_t(IsSolid(x1z0[at])) << 5) |
         (uint32_t(IsSolid(x1z1[at])) << 6) | (uint32_t(IsSolid(x0z1[at])) << 7);
}

// Runs after all points exist, because neighbours on the positive sides are created later than the
// point itself. Cells without a point, including those just beyond the 3 to 46 range, still hold
// -1 in the map.
void LinkNeighbours(PoolBuffer<SurfacePoint>& points, const int32_t* indexMap)
{
  SurfacePoint* point = points.Data();
  for (size_t i = 0, count = points.Size(); i < count; ++i, ++point)
  {
    int32_t at = Index(point->mCellX, point->mCellY, point->mCellZ);
    for (int face = 0; face < eFaceCount; ++face)
      point->mNeighbours[face] = indexMap[at + kNeighbourOffsets[face]];
  }
}
} // namespace

bool GenerateSurfacePoints(const uint8_t* block, PoolBuffer<SurfacePoint>& points, PoolBuffer<int32_t>& indexMap,
                           Fpt3 origin)
{
  if (!indexMap.Resize(kCells))
    return false;
  indexMap.Fill(-1);
  int32_t* map = indexMap.Data();
  for (int32_t z = kFirstMax; z <= kLastMax; ++z)
    for (int32_t x = kFirstMax; x <= kLastMax; ++x)
    {
      // Columns along y through the cell's four x/z corners.
      const uint8_t* x0z0 = block + Index(x - 1, 0, z - 1);
      const uint8_t* x1z0 = block + Index(x, 0, z - 1);
      const uint8_t* x1z1 = block + Index(x, 0, z);
      const uint8_t* x0z1 = block + Index(x - 1, 0, z);
      // Seeds the column with the plane below the first cell, so each later cell samples only its
      // upper four corners. Solid below and empty above gives 0x0F; the next cell up shifts that
      // away and starts from 0.
      uint32_t previous = PlaneBits(x0z0, x1z0, x1z1, x0z1, (kFirstMax - 1) * kWidth);
      for (int32_t y = kFirstMax; y <= kLastMax; ++y)
      {
        uint32_t corners = (previous >> 4) | PlaneBits(x0z0, x1z0, x1z1, x0z1, y * kWidth);
        // Must be stored before the skip below, or the cell after a skipped one would get the
        // wrong lower corners.
        previous = corners;
        if (corners == 0 || corners == 255)
          continue;
        SurfacePoint point;
        point.mPosition = Fpt3(float(x), float(y), float(z)) + origin;
        point.mScratch = Fpt3();
        for (int32_t& neighbour : point.mNeighbours)
          neighbour = -1;
        point.mMaterial = 0;
        point.mCellX = uint8_t(x);
        point.mCellY = uint8_t(y);
        point.mCellZ = uint8_t(z);
        point.mCorners = uint8_t(corners);
        point.mFlags = PointFlags(x, y, z);
        // The size before the append is the index the new point will have.
        map[Index(x, y, z)] = int32_t(points.Size());
        if (!points.Append(point))
          return false;
      }
    }
  LinkNeighbours(points, map);
  return true;
}

void ChooseSurfaceMaterials(const uint8_t* block, PoolBuffer<SurfacePoint>& points)
{
  SurfacePoint* point = points.Data();
  for (size_t i = 0, count = points.Size(); i < count; ++i, ++point)
  {
    int32_t x1 = Index(point->mCellX, point->mCellY, point->mCellZ);
    int32_t x0 = x1 - 1;
    // Listed in the table's corner order, with x1 the index of corner 6, the cell's highest
    // corner.
    const uint8_t corners[8] = {block[x0 - kWidth - kSlice], block[x1 - kWidth - kSlice], block[x1 - kWidth],
                                block[x0 - kWidth],          block[x0 - kSlice],          block[x1 - kSlice],
                                block[x1],                   block[x0]};
    uint32_t best = 0;
    int bestCount = 0;
    for (int a = 0; a < 8; ++a)
    {
      if (!IsSolid(corners[a]))
        continue;
      int count = 0;
      for (int b = 0; b < 8; ++b)
        count += corners[b] == corners[a];
      // The most frequent solid material wins, and a tie goes to the higher value: four corners of
      // 3 and four of 5 give 5.
      if (count > bestCount || (count == bestCount && corners[a] > best))
      {
        best = corners[a];
        bestCount = count;
      }
    }
    point->mMaterial = best;
  }
}

// Moves each point to the average of itself and its neighbours across faces the surface crosses.
// New positions wait in mScratch until every point is done, so the result does not depend on point
// order. For example, x values 10, 11 and 12 average to 11.
void RelaxSurfacePoints(PoolBuffer<SurfacePoint>& points)
{
  const CubeEdgeEntry* table = CubeEdgeTable();
  SurfacePoint* all = points.Data();
  size_t count = points.Size();
  for (size_t i = 0; i < count; ++i)
  {
    SurfacePoint& point = all[i];
    uint32_t mixed = table[point.mCorners].mMixedFaceMask;
    Fpt3 sum = point.mPosition;
    int used = 1;
    for (int face = 0; face < eFaceCount; ++face)
    {
      int32_t neighbour = point.mNeighbours[face];
      if ((mixed >> face & 1) && neighbour >= 0)
      {
        sum += all[neighbour].mPosition;
        ++used;
      }
    }
    point.mScratch = sum * kInverse[used];
  }
  for (size_t i = 0; i < count; ++i)
    all[i].mPosition = all[i].mScratch;
}

// Keeps each point within half a unit of where it was generated, so the origin must be the one
// given to GenerateSurfacePoints. With cell x 10 and origin 32, an x of 43.1 becomes 42.5.
void ClampSurfacePoints(PoolBuffer<SurfacePoint>& points, Fpt3 origin)
{
  auto clamp = [](float& value, float start) { value = std::min(std::max(value, start - 0.5f), start + 0.5f); };
  SurfacePoint* point = points.Data();
  for (size_t i = 0, count = points.Size(); i < count; ++i, ++point)
  {
    clamp(point->mPosition.mX, float(point->mCellX) + origin.mX);
    clamp(point->mPosition.mY, float(point->mCellY) + origin.mY);
    clamp(point->mPosition.mZ, float(point->mCellZ) + origin.mZ);
  }
}

void ComputeSurfaceNormals(PoolBuffer<SurfacePoint>& points)
{
  const CubeEdgeEntry* table = CubeEdgeTable();
  SurfacePoint* all = points.Data();
  size_t count = points.Size();
  for (size_t i = 0; i < count; ++i)
    all[i].mScratch = Fpt3();
  for (size_t i = 0; i < count; ++i)
  {
    SurfacePoint& point = all[i];
    // Outside points start no triangles but still receive normals from triangles of inside points;
    // their sums are left unnormalized.
    if (point.IsOutside())
      continue;
    const CubeEdgeEntry& entry = table[point.mCorners];
    for (int p = 0; p < entry.mPairCount; ++p)
    {
      int32_t a = point.mNeighbours[CubeEdgeEntry::From(entry.mPairs[p])];
      int32_t b = point.mNeighbours[CubeEdgeEntry::To(entry.mPairs[p])];
      if (a < 0 || b < 0)
        continue;
      // The pair order makes the normal face from solid to empty: with only corner 0 solid, the
      // pair (-y, -z) gives +x.
      Fpt3 normal = (all[a].mPosition - point.mPosition).CrossProduct(all[b].mPosition - point.mPosition);
      // Normalizing before adding gives each triangle equal weight, whatever its area.
      normal.Normalize();
      point.mScratch += normal;
      all[a].mScratch += normal;
      all[b].mScratch += normal;
    }
  }
  for (size_t i = 0; i < count; ++i)
    if (!all[i].IsOutside())
      all[i].mScratch.Normalize();
}
