#pragma once
// The terrain a mining or placing request (5/0, 5/1) covers: a box (shape 0), a sphere (1), a box
// stretched by an extension (2, edited as a box) of diameter d = 2 x size around an integer
// centre, or an oriented box (3) given by eight corners relative to an integer origin. It knows
// its reach Q (trunc(d) / 2 + 2, plus the largest extension component), its bounding box, whether
// it lies in the world, whether a player stands in the way of filling it, and runs the terrain
// operations of TerrainEdit over itself.
//
// A region is made only from requests the operations accept: a size that is not above 0 or is
// above TerrainEdit::kMaxSize, an extension or position beyond TerrainEdit's limits, or an
// oriented box with other than eight corners makes none, so nothing overflows on the way.
//
// Engine thread only, under the engine lock.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/MaterialCount.h"

#include <optional>
#include <vector>

class ObjectManager;
class ServerVoxelOctTree;
class WorldMap;
struct MineVoxelsPacket;

class EditRegion
{
public:
  static constexpr int kOrientedBox = 3;
  static constexpr int kStretchedBox = 2;

  // The region of a decoded 5/0 or 5/1; none for a request that names no region the terrain
  // operations accept.
  static std::optional<EditRegion> FromPacket(const MineVoxelsPacket& packet);

  // Every corner (shape 3), or the centre with a margin of Q on each side, inside the world.
  bool IsInsideWorld(const WorldMap& map) const;
  // The point of the region's bounding box nearest to the position.
  Fpt3 NearestPoint(Fpt3 position) const;
  // Whether a player standing at the position keeps the region from being filled.
  bool IsPlayerInTheWay(Fpt3 position) const;

  // Builds every chunk the region touches. 0, or -1 when the tree refuses the box (logged).
  int UpdateTree(ServerVoxelOctTree& tree) const;
  // The voxels the region holds (countEmpty false) or the empty cells it would fill (true).
  int Collect(ServerVoxelOctTree& tree, MaterialCountList& list, bool countEmpty) const;
  // Clears the region (value 0) or fills its empty cells with the value.
  int Apply(ServerVoxelOctTree& tree, uint32_t value) const;
  // Lets the objects where the region was changed check what holds them up.
  void CheckSupport(ObjectManager& objects) const;

  // Where the report, texts and sounds of the request appear: the origin of an oriented box,
  // else the centre plus the extension.
  Fpt3 ReportPosition() const;
  bool IsOrientedBox() const { return mShape == kOrientedBox; }

private:
  EditRegion() = default;

  int mShape = 0;
  float mDiameter = 0.0f;
  Ipt3 mCentre; // the origin of an oriented box
  Ipt3 mExtension;
  std::vector<Fpt3> mCorners;
  int32_t mReach = 0;
  Ipt3 mLow, mHigh; // the bounding box, world units, both included
};
