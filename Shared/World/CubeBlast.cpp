#include "Shared/World/CubeBlast.h"

#include "Shared/Foundation/ErrorLog.h"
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
  if (IsEmpty() || !noise.IsBuilt())
    return;
  const size_t n = size_t(mCells);
  std::vector<float> block(n * n * n);
  noise.FillFractal(block.data(), mCells, int(mCentre.mX), int(mCentre.mY), int(mCentre.mZ));
  const float reach = float(mExtent);
  size_t i = 0;
  for (float x = -reach; x <= reach; x += mCellSize, ++i)
  {
    size_t j = 0;
    for (float y = -reach; y <= reach; y += mCellSize, ++j)
    {
      size_t l = 0;
      for (float z = -reach; z <= reach; z += mCellSize, ++l)
      {
        size_t index = i + n * j + n * n * l;
        if (i >= n || j >= n || l >= n)
        {
          LOG_DETAIL("Invalid noise index in cube destruction");
          return;
        }
        float radius = std::max(block[index] * 2.0f + 0.6f, 0.1f) * mStrength * 0.5f;
        if (x * x + y * y + z * z < radius * radius)
          cells.push_back(mCentre + Fpt3(x, y, z));
      }
    }
  }
}
