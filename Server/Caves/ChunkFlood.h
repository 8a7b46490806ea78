#pragma once
// The flood both cave diggers use: starting at the chunk that holds a seed cell, every chunk
// digs (sets to 0) the cells its shape accepts; a chunk that dug something floods on through
// each face that shows air, into neighbours that are built from the world map when missing.
// Flooded leaves carry mCaveMark until the digger clears it.
//
// Each digger keeps one flood for its whole pass: every kChunksPerPause-th chunk the flood
// pauses and stops at once when a quit has been requested. By default a pause releases the engine
// lock for 1 ms, so the console can read the engine's state, once kPauseInterval has passed since
// the last release: sleeping at every pause would cost more than the digging.
//
// Engine thread only, holding the engine lock.

#include "Shared/Foundation/Ipt3.h"

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class EngineThread;
class ServerVoxelOctTree;
class ServerVoxelOctTreeBranch;

// What a digger digs.
class DigShape
{
public:
  // One bit per cell of a chunk, at x + 16 y + 256 z.
  using ChunkCells = std::bitset<4096>;
  // Shapes test cells in blocks of this edge: a block the shape cannot touch (or fills whole) is
  // settled at once.
  static constexpr int32_t kBlockEdge = 4;

  virtual ~DigShape() = default;
  // Once per chunk: sets the bit of every cell of the chunk at origin that the shape digs (the
  // cells start cleared).
  virtual void MarkCells(Ipt3 origin, ChunkCells& cells) = 0;

protected:
  enum BlockCells
  {
    eNoCell,
    eEveryCell,
    eSomeCells,
  };
  // For each block of the chunk: settle(low, high), given the box its jittered cells can reach
  // (x and y widened by the jitter), says whether none, all or some of its cells are dug; for
  // some, digs(cell) decides each cell.
  template <class Settle, class Digs>
  static void MarkBlocks(Ipt3 origin, ChunkCells& cells, Settle settle, Digs digs)
  {
    constexpr int32_t kEdge = 16;
    constexpr int32_t kLast = kBlockEdge - 1;
    for (int32_t bz = 0; bz < kEdge; bz += kBlockEdge)
      for (int32_t by = 0; by < kEdge; by += kBlockEdge)
        for (int32_t bx = 0; bx < kEdge; bx += kBlockEdge)
        {
          const Ipt3 block = origin + Ipt3(bx, by, bz);
          const BlockCells kind = settle(Ipt3(block.mX + kJitterLow, block.mY + kJitterLow, block.mZ),
            Ipt3(block.mX + kLast + kJitterHigh, block.mY + kLast + kJitterHigh, block.mZ + kLast));
          if (kind == eNoCell)
            continue;
          for (int32_t z = bz; z < bz + kBlockEdge; ++z)
            for (int32_t y = by; y < by + kBlockEdge; ++y)
              for (int32_t x = bx; x < bx + kBlockEdge; ++x)
                if (kind == eEveryCell || digs(origin + Ipt3(x, y, z)))
                  cells.set(size_t(x + kEdge * y + kEdge * kEdge * z));
        }
  }

private:
  // The region jitter moves x and y by -10 to 9.
  static constexpr int32_t kJitterLow = -10;
  static constexpr int32_t kJitterHigh = 9;
};

class ChunkFlood
{
public:
  static constexpr uint64_t kChunksPerPause = 5;
  static constexpr int kPauseMilliseconds = 1;
  static constexpr std::chrono::milliseconds kPauseInterval{50};

  using Pause = std::function<void()>;
  enum Result
  {
    eDug,
    eSeedDugNothing, // nothing was queued or marked
    eQuit,           // stopped at once: flooded leaves may still be marked
  };

  ChunkFlood(ServerVoxelOctTree& tree, EngineThread& engine) : mTree(tree), mEngine(engine) {}

  // Replaces what happens at a pause (tests); an empty function restores the lock release.
  void SetPause(Pause pause) { mPause = std::move(pause); }

  // Floods from the chunk holding the seed cell. flooded receives every leaf marked on the way
  // (the seed's leaf, when it dug, and each neighbour queued).
  Result Run(Ipt3 seedCell, DigShape& shape, std::vector<ServerVoxelOctTreeBranch*>& flooded);

  // The origin of the chunk holding a cell: each coordinate rounded down to a multiple of 16.
  static Ipt3 ChunkOrigin(Ipt3 cell);
  // Chunks taken from the stack so far by this flood's digger.
  uint64_t ChunkCount() const { return mCount; }

private:
  // Digs the accepted cells of one chunk; true when it dug any. Chunks outside the voxel tree's
  // root dig nothing.
  bool DigChunk(Ipt3 origin, DigShape& shape);
  // For each face (z low, z high, x low, x high, y low, y high) that shows air, the neighbour.
  void QueueFaceNeighbours(Ipt3 origin, std::vector<Ipt3>& stack, std::vector<ServerVoxelOctTreeBranch*>& flooded);
  // Builds the neighbour's chunk when missing and, unless marked, marks and queues it.
  void QueueNeighbourChunk(Ipt3 origin, std::vector<Ipt3>& stack, std::vector<ServerVoxelOctTreeBranch*>& flooded);
  // The leaf of the chunk at this origin, found or created, its chunk built from the terrain;
  // null outside the tree's root.
  ServerVoxelOctTreeBranch* GetBuiltLeaf(Ipt3 origin);
  void PauseEngine();

  ServerVoxelOctTree& mTree;
  EngineThread& mEngine;
  Pause mPause;
  uint64_t mCount = 0;
  std::chrono::steady_clock::time_point mLastRelease = std::chrono::steady_clock::now();
};
