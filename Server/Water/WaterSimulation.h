#pragma once
// The water automaton. Water is voxel values 1 to 4, the filled quarters of a cell; each pass
// over a chunk lets every water cell pour into the cells below it and, when it cannot, spread to
// level neighbours while they are at least two quarters lower. Chunks wait in a first-in
// first-out queue: every chunk with water at start-up, every chunk a terrain edit touches and
// every chunk water flows into or out of. A chunk leaves the queue after a pass in which none of
// its water moved. Changed chunks get fresh change stamps, so map streaming sends them.
//
// One global (gWaterSimulation), created during start-up and handed to the voxel tree as its
// water queue. Engine thread only, under the engine lock; Calc runs once per frame.

#include "Server/Voxels/VoxelWaterQueue.h"
#include "Shared/Foundation/Ipt3.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class ServerVoxelOctTree;
class ServerVoxelOctTreeBranch;
class WorldMap;

class WaterSimulation : public VoxelWaterQueue
{
public:
  // Chunk passes a call of Calc makes at most.
  static constexpr int kMaxChunksPerCalc = 51;

  // The tree and the map (whose outer bounds keep water away from the world's edge) outlive the
  // automaton.
  WaterSimulation(ServerVoxelOctTree& tree, const WorldMap& map) : mTree(tree), mMap(map) {}

  // Queues a leaf whose chunk may hold water: nothing when it is queued already, has no chunk,
  // its chunk's palette holds no water value, or its centre lies within 16 of the map's outer
  // bounds.
  void AddChunk(ServerVoxelOctTreeBranch* leaf) override;
  // Queues every leaf with a chunk at or below the branch, in octant order.
  void AddAllChunks(ServerVoxelOctTreeBranch* branch);
  // One pass over the chunks at the front of the queue: at most kMaxChunksPerCalc, and at most
  // one more than the queue held when the call began.
  void Calc();

  // One pass over the water of a leaf's chunk, scanning from the top down: true when any of it
  // moved. Leaves across the faces it moved at, and leaves it poured into, are queued and stamped;
  // the leaf itself is neither (Calc does that).
  bool PassChunk(ServerVoxelOctTreeBranch& leaf);

  size_t QueueLength() const { return mQueue.size(); }

private:
  // Moves the water d of cell w: down first, else to the level rings. Writes the cells it pours
  // into and returns d's new value; moved tells whether anything went.
  uint32_t FlowCell(Ipt3 w, uint32_t d, bool& moved);
  // Down into the cell below and the four cells beside it.
  uint32_t FlowDown(Ipt3 w, uint32_t d, bool& moved);
  // The four level cells at this distance, while d stays at least 2.
  uint32_t FlowLevel(Ipt3 w, int32_t distance, uint32_t d, bool& moved);
  // Writes water into a cell and remembers cells outside the chunk in the pass.
  void Pour(Ipt3 cell, uint32_t value);
  // Queues and stamps the existing leaf holding the cell, when it is not the chunk in the pass.
  void Notify(Ipt3 cell);

  ServerVoxelOctTree& mTree;
  const WorldMap& mMap;
  std::deque<ServerVoxelOctTreeBranch*> mQueue;
  ServerVoxelOctTreeBranch* mCurrent = nullptr; // the leaf whose pass is running
  std::vector<Ipt3> mPoured;                      // cells of other chunks the current cell poured into
};

extern WaterSimulation* gWaterSimulation;
