#pragma once
// A point of the region tree that decides which sub-region owns the ground around it.

#include <cstdint>

struct SubRegionSeed
{
  int32_t mX = 0; // cells
  int32_t mY = 0;
  int32_t mZ = 0;
  int32_t mRegion = -1;
  int32_t mSubRegion = -1;
  float mOffset = 0.0f; // -0.25 to 0.25, added to the terrain noise

  bool operator==(const SubRegionSeed&) const = default;
};
