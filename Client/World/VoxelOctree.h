#pragma once
// The root of the client's voxel tree, centred on cell (0, 0, 0), and the look-ups that read the
// terrain the server has sent: by cell, by integer world position (one cell is 2 units) and
// along a ray. Cells whose coordinate is not strictly between minus and plus the half extent
// are outside the world and read as air.
//
// One global instance, created by start-up. Main thread, or a meshing worker holding the voxel
// lock shared; changes need it exclusively.

#include "Client/World/VoxelOcttreeBranch.h"
#include "Shared/Foundation/Fpt3.h"

#include <cstddef>
#include <cstdint>

class WorldMap;

class VoxelOctree : public VoxelOcttreeBranch
{
public:
  static constexpr int32_t kHalfExtent = 8192;
  // The value an unloaded cell at or below its column's ground reads as.
  static constexpr uint32_t kUnloadedGround = 5;

  // An empty tree; its level follows from the half extent (11 for 8192). `worldMap` (may be
  // null: no columns) must outlive the tree.
  explicit VoxelOctree(const WorldMap* worldMap, int32_t halfExtent = kHalfExtent);

  // The root lives on the heap, not in the branch pool.
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* root) { ::operator delete(root); }

  // The leaf that holds the cell, or null when none was created (or the cell is outside).
  const VoxelOcttreeBranch* FindLeaf(Ipt3 cell) const;

  // The voxel at a cell; an unloaded cell inside the world reads from the world map: air above
  // its column's ground, kUnloadedGround at or below it.
  uint32_t GetMaterialAt(Ipt3 cell) const;
  // The same at an integer world position (halved to the cell, rounding down).
  uint32_t GetMaterialAtPosition(Ipt3 position) const;
  // The voxel at an integer world position, 0 when outside the world or not loaded. The
  // position is replaced by its cell.
  uint32_t GetVoxel(Ipt3& position) const;

  bool IsInside(Ipt3 cell) const;

  // Whether a position is a number within the world's box widened by kReachMargin units: the
  // positions that loops over the cells around a player may start from. Farther out every cell
  // is outside and reads as air, and the coordinates need not fit a cell index.
  static constexpr float kReachMargin = 64.0f;
  bool Reaches(Fpt3 position) const { return Reaches(position, mHalfExtent); }
  static bool Reaches(Fpt3 position, int32_t halfExtent);

  // The light manager's listener: links the light with every existing render chunk in the cell
  // box around it (position +- (distance + 1), halved).
  void AddLight(Light& light);

  int32_t mHalfExtent = kHalfExtent;

private:
  const WorldMap* mWorldMap = nullptr;
};

// The first loaded, non-air voxel on the integer world positions from `start` along `direction`
// to `end` (one position per unit). `direction` is normalised in place (zero when shorter than
// 0.01), and a zero direction examines the start alone. On a hit the position and the voxel are
// written and true returned.
bool RaycastVoxels(const VoxelOctree& root, Fpt3& direction, Fpt3 start, Fpt3 end, Ipt3& position, uint32_t& voxel);

// The tree; null before start-up creates it and after shutdown.
extern VoxelOctree* gVoxelOctree;
