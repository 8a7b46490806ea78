#pragma once
// The placed-cube tree as the ground searches see it. Engine thread only.

#include "Shared/Foundation/Fpt3.h"

class PlacedCubeTest
{
public:
  virtual ~PlacedCubeTest() = default;

  // Whether a placed cube occupies the world position at the given resolution (world units).
  virtual bool IsSolid(Fpt3 position, float size) const = 0;
};
