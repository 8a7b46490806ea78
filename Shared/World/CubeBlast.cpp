#include "Shared/World/CubeBlast.h"

#include "Shared/Foundation/NoiseVolume.h"

#include <algorithm>
#include <cmath>

CubeBlast::CubeBlast(int32_t extent, float strength, Fpt3 centre)
  : mExtent(std::min(extent, kMaxExtent)), mStrength(strength), mCentre(centre)
{
  bool finite = std::isfinite(strength) && std::isfinite(centre.mX) && std::isfinite(centre.mY) &&
                std::isfinite(centre.mZ) && std::fabs(centre.mX) < 1.0e9f && std::fabs(centre.mY) < 1.0e9f &&
                std::fabs(centre.mZ) < 1.0e9f;
  if (mExtent <= 0 || !(strength > 0.0f) || !finite)
    return;
  while (strength * 0.1f > mCellSize)
    mCellSize *= 2.0f;
  mCells = int32_t((2.0f * float(mExtent) + mCellSize) / mCellSize);
}

void CubeBlast::Collect(const NoiseVolume& noise, std::vector<Fpt3>& cells) const
{
  CollectNear(noise, nullptr, cells);
}

namespace
{
// Whether removing the cell of that edge at the position can reach the cube: the octant it
// empties lies within one edge of the position.
bool Reaches(Fpt3 position, float edge, const CubeBox& cube)
{
  return position.mX + edge >= cube.mMin.mX && position.mX - edge <= cube.mMax.mX &&
         position.mY + edge >= cube.mMin.mY && position.mY - edge <= cube.mMax.mY &&
         position.mZ + edge >= cube.mMin.mZ && position.mZ - edge <= cube.mMax.mZ;
}

float Axis(Fpt3 point, int axis)
{
  return axis == 0 ? point.mX : axis == 1 ? point.mY : point.mZ;
}
} // namespace

void CubeBlast::CollectNear(const NoiseVolume& noise, const std::vector<CubeBox>* cubes,
                            std::vector<Fpt3>& cells) const
{
  if (IsEmpty() || !noise.IsBuilt())
    return;
  const int32_t n = mCells;
  const float reach = float(mExtent);
  // Per axis, the cell indices whose cells can reach the cubes' bounds (one cell to spare).
  int32_t first[3] = {0, 0, 0};
  int32_t last[3] = {n - 1, n - 1, n - 1};
  if (cubes != nullptr)
    for (int axis = 0; axis < 3; ++axis)
    {
      double low = INFINITY;
      double high = -INFINITY;
      for (const CubeBox& cube : *cubes)
      {
        low = std::min(low, double(Axis(cube.mMin, axis)));
        high = std::max(high, double(Axis(cube.mMax, axis)));
      }
      double origin = double(Axis(mCentre, axis)) - double(reach);
      first[axis] = int32_t(std::clamp(std::floor((low - mCellSize - origin) / mCellSize) - 1.0, 0.0, double(n - 1)));
      last[axis] = int32_t(std::clamp(std::ceil((high + mCellSize - origin) / mCellSize) + 1.0, 0.0, double(n - 1)));
    }
  const size_t size = size_t(n);
  std::vector<float> block(size * size * size);
  noise.FillFractalRows(block.data(), n, int(mCentre.mX), int(mCentre.mY), int(mCentre.mZ), first[1], last[1],
                        first[2], last[2]);
  // Multiples of the cell size (a power of two) up to the extent are exact: the same offsets as
  // stepping by the cell size from -extent.
  for (int32_t i = first[0]; i <= last[0]; ++i)
  {
    float x = -reach + float(i) * mCellSize;
    for (int32_t j = first[1]; j <= last[1]; ++j)
    {
      float y = -reach + float(j) * mCellSize;
      for (int32_t l = first[2]; l <= last[2]; ++l)
      {
        float z = -reach + float(l) * mCellSize;
        float radius = std::max(block[size_t(i) + size * size_t(j) + size * size * size_t(l)] * 2.0f + 0.6f, 0.1f) *
                       mStrength * 0.5f;
        if (!(x * x + y * y + z * z < radius * radius))
          continue;
        Fpt3 cell = mCentre + Fpt3(x, y, z);
        if (cubes == nullptr ||
            std::any_of(cubes->begin(), cubes->end(), [&](const CubeBox& cube) { return Reaches(cell, mCellSize, cube); }))
          cells.push_back(cell);
      }
    }
  }
}
