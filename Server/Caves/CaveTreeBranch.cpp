/*
 * Scatters a branch's points at random around its centre.
 */
#include "Server/Caves/CaveTreeBranch.h"

#include "Shared/Foundation/Random.h"

void CaveTreeBranch::GeneratePoints()
{
  const int32_t half = (int32_t(16) << mLevel) / 4;
  auto offset = [half] { return Random::Next() % (2 * half) - half; };
  mPoints.resize(kPointsPerBranch);
  for (CavePoint& point : mPoints)
  {
    // The draw order z, y, x decides which positions a given random sequence produces.
    int32_t z = offset();
    int32_t y = offset();
    int32_t x = offset();
    point.mPosition = mCentre + Ipt3(x, y, z);
    point.mIsCave = false;
  }
}
