#pragma once
// The server's whole voxel terrain: a sparse octree centred on the origin whose leaves are
// 16-cell chunks. Cells are world positions shifted right by one (a cell spans 2 world units).
// Voxel values: 0 empty, 1 to 4 water in quarters, 5 and above solid materials by material id.
//
// Reads go through a one-entry cache of the last chunk found, so runs of lookups inside one
// chunk (water, rays, mining) skip the descent. Sets change voxels of existing chunks only;
// whoever edits first calls UpdateRegion over the box, which builds missing chunks, queues them
// for water and stamps them and their ancestors with the game clock for map streaming.
//
// Read-side lookups accept a cell only inside the guard extent (-mExtent < c < mExtent on every
// axis); no lookup ever reaches outside the root's cube, whatever the caller passes.
//
// One global instance, gVoxelTree, created and deleted by the engine start-up and shutdown.
// Engine thread only, under the engine lock; the cache is therefore a plain field.

#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <vector>

class PacketData;
class VoxelChunk;
class VoxelTerrainSource;
class VoxelWaterQueue;

class ServerVoxelOctTree
{
public:
  // The deepest tree any int32 map size needs (a size of 2^31 - 1 gives 27).
  static constexpr int32_t kMaxLevel = 27;
  // Leaves that UpdateRegion may build in one call; a larger box is refused as it stands.
  static constexpr int64_t kMaxUpdateLeaves = 32768;
  static constexpr uint32_t kRayCastMaxCells = 100000;

  // An empty tree: root of level 1 at the origin, guard extent 0 (every read answers 0).
  ServerVoxelOctTree();
  ~ServerVoxelOctTree();
  ServerVoxelOctTree(const ServerVoxelOctTree&) = delete;
  ServerVoxelOctTree& operator=(const ServerVoxelOctTree&) = delete;

  // The root level a map of this size (world units) needs: 1 below 32, else 1 plus the number of
  // halvings that bring it below 32 (32 gives 2, 4096 gives 9).
  static int32_t LevelForSize(int32_t size);
  // Sizes an empty tree for the largest of the map's three sizes: the guard extent becomes the
  // size and the root level LevelForSize. A negative size, or a tree that already holds branches,
  // is refused with a log line (-1).
  int SetWorldSize(int32_t size);

  // The terrain source and water queue are lent by their owners, who outlive the tree's use of
  // them (or clear them); either may be null.
  void SetTerrainSource(VoxelTerrainSource* source) { mTerrain = source; }
  void SetWaterQueue(VoxelWaterQueue* queue) { mWater = queue; }

  // World position: 0 outside the guard extent, else GetCellVoxel.
  uint32_t GetVoxelAt(Ipt3 world);
  // 0 where no chunk holds the cell.
  uint32_t GetCellVoxel(Ipt3 cell);
  // Set one voxel of an existing chunk; nothing where no chunk holds the cell. No guard test, no
  // stamps, no masks: follow edits with UpdateRegion.
  void SetVoxelAt(Ipt3 world, uint32_t value);
  void SetCellVoxel(Ipt3 cell, uint32_t value);
  // As GetVoxelAt; where no chunk exists, 5 (ground) when the column top from
  // the terrain source at (2 cx, 2 cy) is at or above 2 cz, else 0.
  uint32_t GetVoxelOrGround(Ipt3 world);
  // The leaf that holds the cell, or null (never created here).
  ServerVoxelOctTreeBranch* FindLeaf(Ipt3 cell);
  bool IsInsideGuard(Ipt3 cell) const;

  // After an edit in the box between two world positions (either order): builds every missing
  // leaf and chunk, queues each leaf for water, stamps leaves and ancestors with the game clock
  // and, when chunks were built, recomputes the neighbour masks around them. A box that reaches
  // outside the guard extent or the root, or that covers more than kMaxUpdateLeaves leaves, is
  // refused before anything is built: -1 and a log line. 0 otherwise.
  int UpdateRegion(Ipt3 corner1, Ipt3 corner2);
  // UpdateRegion (centre - r, centre + r) on each axis, world units.
  int UpdateAround(Ipt3 centre, int32_t r);
  // Builds the leaf's chunk from the terrain source; false when it already had one.
  bool GenerateChunk(ServerVoxelOctTreeBranch& leaf);
  // Chunks (by origin) that GenerateChunk is likely to build soon: those not built yet are handed
  // to the terrain source to work out ahead.
  void PrepareChunks(const std::vector<Ipt3>& origins);
  // Every branch's mask, in one walk down the tree.
  void ComputeNeighbourMasks();
  // Marks a change for map streaming: the leaf and its ancestors get the stamp, stopping at the
  // first ancestor that already carries it.
  static void Stamp(ServerVoxelOctTreeBranch* leaf, int64_t stamp);
  // Moves a loaded branch's chunk into the leaf at its centre (created when missing) and returns
  // the loaded branch to the pool. An occupied leaf logs "Addbranch called on existing branch"
  // and takes the new chunk; the old one goes back to the pool.
  void AddBranch(ServerVoxelOctTreeBranch* loaded);

  // Save section: int32 guard extent, int32 root level, int32 leaf count n, then n times int32
  // centre x, y, z (cells) and the chunk record. Appended at the packet's position.
  void Write(PacketData& packet) const;
  // Reads the section into this tree, replacing what it held. The whole section is checked
  // first: a count beyond the data, a root level outside 1 to kMaxLevel, a centre that is not a
  // leaf centre of that depth, a chunk whose origin is not its centre - 8 or a damaged chunk
  // record fails the load with a log line (-1) and leaves the tree as it was. Stamps start at 0.
  int LoadOcttree(PacketData& packet);

  // The unit cells from start toward end (TraceGridCells, at most kRayCastMaxCells) until the
  // first voxel inside the guard extent that is non-empty (anyNonEmpty) or solid (above 4, water
  // lets the ray through). True with the unit cell and its value. The direction is normalised in
  // place.
  bool RayCast(Fpt3& direction, Fpt3 start, Fpt3 end, Ipt3& hit, uint32_t& value, bool anyNonEmpty);
  // The highest non-empty voxel (water counts) of the column holding world (x, y) among the
  // chunks whose leaf lies at or below the cell of `limit` (a chunk reaching above the limit is
  // scanned from its top). True with the height in world units (cell z x 2).
  bool FindHighestVoxelBelow(int32_t x, int32_t y, int32_t& height, int32_t limit);
  bool FindHighestVoxel(int32_t x, int32_t y, int32_t& height);
  // The origin height (world units) of a leaf of the column drawn at random (the game's
  // generator); false when the column has no leaf or that leaf no chunk.
  bool GetRandomChunkHeight(int32_t x, int32_t y, int32_t& height);

  // The script type "VoxelOctTree" (no reference counting) with "bool FindHighestVoxel(int, int,
  // int &out)" and "uint GetVoxel(int, int, int)", and the global "VoxelOctTree @ gVoxelTree".
  // The first negative registration result, else 0.
  static int RegisterScriptInterface(AngelScript::asIScriptEngine* engine);

  VoxelChunk* mLastChunk = nullptr;
  Ipt3 mLastChunkKey;
  ServerVoxelOctTreeBranch mRoot;
  int32_t mExtent = 0;

private:
  ServerVoxelOctTreeBranch* LookUpLeaf(Ipt3 cell);
  VoxelChunk* LookUpChunk(Ipt3 cell);
  void ResetCache();
  void Clear();
  // The branches around one of the same level, indexed as the bits of mNeighbourMask (null where
  // there is none).
  static constexpr int kNeighbourCount = 27;
  static constexpr int kSelf = 13;
  using Neighbours = std::array<ServerVoxelOctTreeBranch*, kNeighbourCount>;
  void ComputeMasksBelow(ServerVoxelOctTreeBranch& branch, const Neighbours& around);
  // Puts the chunk into the leaf at the centre (created when missing); see AddBranch.
  void PlaceChunk(Ipt3 centre, VoxelChunk* chunk);
  // The existing leaves of the column of cell (cx, cy) between two heights; empty for a column
  // outside the root.
  void CollectColumn(std::vector<ServerVoxelOctTreeBranch*>& leaves, int32_t cx, int32_t cy, int32_t zLow,
    int32_t zHigh);
  // One leaf record into a new chunk from the pool; false, with a log line, when it is unusable.
  bool ReadLeaf(PacketData& packet, int32_t level, VoxelChunk*& loaded);

  VoxelTerrainSource* mTerrain = nullptr;
  VoxelWaterQueue* mWater = nullptr;
};

// The server's voxel tree; scripts see it as gVoxelTree.
extern ServerVoxelOctTree* gVoxelTree;
