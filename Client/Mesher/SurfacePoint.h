#pragma once
// One point of the terrain surface: the mesher makes one for every grid cell of a voxel block that
// the surface crosses, relaxes it towards its neighbours and joins neighbours into triangles.

#include "Shared/Foundation/Fpt3.h"

#include <cstdint>
#include <type_traits>

struct SurfacePoint
{
  // Bit 0: the cell's max corner lies outside the region's own cells (below 8 or above 40).
  static constexpr uint8_t kOutside = 1;
  // Bit 1: some coordinate of the max corner is on the region's border (8 or 40).
  static constexpr uint8_t kBoundary = 2;

  // Cell units; starts at the max corner plus the block origin.
  Fpt3 mPosition;
  // The relaxation result, later the point's normal.
  Fpt3 mScratch;
  // Point numbers of the face neighbours in face order (+x, -x, +y, -y, +z, -z); -1 for none.
  int32_t mNeighbours[6];
  uint32_t mMaterial;
  // Block indices of the cell's max corner.
  uint8_t mCellX;
  uint8_t mCellY;
  uint8_t mCellZ;
  // Corner configuration: bit k set when corner k is solid.
  uint8_t mCorners;
  uint8_t mFlags;

  bool IsOutside() const { return (mFlags & kOutside) != 0; }
};

static_assert(sizeof(SurfacePoint) == 60 && std::is_trivially_copyable_v<SurfacePoint>);
