#pragma once
// For each of the 256 corner configurations of a grid cell (bit k set when corner k is solid),
// the pairs of cell faces whose neighbour points close a triangle with the cell's own point, and
// which faces are crossed by the surface.
//
// Corners: 0 (x0,y0,z0) 1 (x1,y0,z0) 2 (x1,y0,z1) 3 (x0,y0,z1) 4 (x0,y1,z0) 5 (x1,y1,z0)
// 6 (x1,y1,z1) 7 (x0,y1,z1). Faces: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
//
// The table is built once (BuildCubeEdgeTable, any thread, idempotent) and then only read.

#include <cstdint>

enum CubeFace
{
  eFacePosX = 0,
  eFaceNegX = 1,
  eFacePosY = 2,
  eFaceNegY = 3,
  eFacePosZ = 4,
  eFaceNegZ = 5,
  eFaceCount = 6,
};

struct CubeEdgeEntry
{
  // Up to six pair bytes: low nibble the `from` face, high nibble the `to` face.
  uint8_t mPairs[12];
  uint8_t mPairCount;
  // Bit f when face f occurs in a pair.
  uint8_t mFaceMask;
  // Bit f when one to three of the four corners of face f are solid.
  uint8_t mMixedFaceMask;
  uint8_t mZero;

  static int From(uint8_t pair) { return pair & 0x0F; }
  static int To(uint8_t pair) { return pair >> 4; }
};

static_assert(sizeof(CubeEdgeEntry) == 16);

// Fills the table on the first call; later calls return at once.
void BuildCubeEdgeTable();

// The table; valid after BuildCubeEdgeTable.
const CubeEdgeEntry* CubeEdgeTable();
