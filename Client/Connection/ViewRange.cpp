/*
 * Reads the two viewing ranges from the settings and later pulls the terrain range towards the
 * server's, renewing the square after each change so that both agree.
 */
#include "Client/Connection/ViewRange.h"

#include "Shared/Foundation/SettingsFile.h"

#include <algorithm>

void ViewRange::Load(const SettingsFile& settings)
{
  mTerrain = settings.GetFloat("Viewing Range");
  mTerrainSquared = mTerrain * mTerrain;
  mFlora = settings.GetFloat("Viewing Range Flora");
}

void ViewRange::ClampToServer(float serverRange)
{
  mServer = serverRange;
  // With a server range of 400, a range of 500 becomes 416, while 410 stays.
  mTerrain = std::clamp(mTerrain, serverRange - kServerMargin, serverRange + kServerMargin);
  mTerrainSquared = mTerrain * mTerrain;
}
