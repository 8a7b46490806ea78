#include "Client/Mesher/CubeEdgeTable.h"

#include <mutex>

namespace
{
CubeEdgeEntry gTable[256];
std::once_flag gBuilt;

constexpr uint8_t Pair(int from, int to) { return uint8_t(from | (to << 4)); }

// The six cell edges that form a closed skew hexagon around the cell, each with the pair it
// adds when its first or its second corner is the solid one.
struct HexagonEdge
{
  int mFirst;
  int mSecond;
  uint8_t mFirstSolid;
  uint8_t mSecondSolid;
};

constexpr HexagonEdge kHexagon[6] = {
  {4, 7, Pair(eFacePosY, eFaceNegX), Pair(eFaceNegX, eFacePosY)},
  {1, 2, Pair(eFaceNegY, eFacePosX), Pair(eFacePosX, eFaceNegY)},
  {7, 6, Pair(eFacePosY, eFacePosZ), Pair(eFacePosZ, eFacePosY)},
  {0, 1, Pair(eFaceNegY, eFaceNegZ), Pair(eFaceNegZ, eFaceNegY)},
  {0, 4, Pair(eFaceNegZ, eFaceNegX), Pair(eFaceNegX, eFaceNegZ)},
  {2, 6, Pair(eFacePosZ, eFacePosX), Pair(eFacePosX, eFacePosZ)},
};

// The four corners of each face, in face order.
constexpr int kFaceCorners[eFaceCount][4] = {
  {1, 2, 5, 6}, {0, 3, 4, 7}, {4, 5, 6, 7}, {0, 1, 2, 3}, {2, 3, 6, 7}, {0, 1, 4, 5},
};

CubeEdgeEntry MakeEntry(int configuration)
{
  auto solid = [configuration](int corner) { return (configuration >> corner) & 1; };
  CubeEdgeEntry entry{};
  for (const HexagonEdge& edge : kHexagon)
  {
    if (solid(edge.mFirst) == solid(edge.mSecond))
      continue;
    uint8_t pair = solid(edge.mFirst) ? edge.mFirstSolid : edge.mSecondSolid;
    entry.mPairs[entry.mPairCount++] = pair;
    entry.mFaceMask |= uint8_t((1 << CubeEdgeEntry::From(pair)) | (1 << CubeEdgeEntry::To(pair)));
  }
  for (int face = 0; face < eFaceCount; ++face)
  {
    int solidCorners = 0;
    for (int corner : kFaceCorners[face])
      solidCorners += solid(corner);
    if (solidCorners > 0 && solidCorners < 4)
      entry.mMixedFaceMask |= uint8_t(1 << face);
  }
  return entry;
}
} // namespace

void BuildCubeEdgeTable()
{
  std::call_once(gBuilt, [] {
    for (int configuration = 0; configuration < 256; ++configuration)
      gTable[configuration] = MakeEntry(configuration);
  });
}

const CubeEdgeEntry* CubeEdgeTable() { return gTable; }
