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

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class EngineThread;
class ServerVoxelOctTree;
class WorkerPool;
class ServerVoxelOctTreeBranch;

// What a digger digs, block by block: the cells of a chunk form 64 blocks of 4 x 4 x 4, block
// b = bx + 4 by + 16 bz holding its cell (4 bx + x, 4 by + y, 4 bz + z) at bit x + 4 y + 16 z.
class DigShape
{
public:
  static constexpr int32_t kBlockEdge = 4;
  static constexpr int kBlocks = 64;
  using ChunkCells = std::array<uint64_t, kBlocks>;

  virtual ~DigShape() = default;
  // Once per dig with workers (ChunkFlood::WorkAhead), before its first flood: may work out ahead,
  // on the workers, the cells of the chunks its floods are likely to take up; likely receives the
  // chunks they may have to build. False when the workers ran too few of them (CellsAhead::Fill).
  virtual bool Prepare(WorkerPool& workers, std::vector<Ipt3>& likely) = 0;
  // Once per chunk a flood takes up, on the flood's thread: the cells of the chunk at origin that
  // the shape digs.
  virtual void MarkCells(Ipt3 origin, ChunkCells& cells) = 0;

protected:
  enum BlockKind
  {
    eNoCell,
    eEveryCell,
    eSomeCells,
  };
  // settle(low, high), given the box the block's jittered cells can reach (x and y widened by the
  // region jitter), says whether none, all or some of its cells are dug; for some, digs(cell)
  // decides each cell.
  template <class Settle, class Digs>
  static uint64_t MarkBlock(Ipt3 origin, int block, Settle settle, Digs digs)
  {
    constexpr int32_t kLast = kBlockEdge - 1;
    const Ipt3 low = origin + Ipt3(kBlockEdge * (block % 4), kBlockEdge * (block / 4 % 4), kBlockEdge * (block / 16));
    const BlockKind kind = settle(Ipt3(low.mX + kJitterLow, low.mY + kJitterLow, low.mZ),
      Ipt3(low.mX + kLast + kJitterHigh, low.mY + kLast + kJitterHigh, low.mZ + kLast));
    if (kind != eSomeCells)
      return kind == eEveryCell ? ~uint64_t(0) : 0;
    uint64_t cells = 0;
    for (int32_t bit = 0; bit < 64; ++bit)
      if (digs(low + Ipt3(bit % 4, bit / 4 % 4, bit / 16)))
        cells |= uint64_t(1) << bit;
    return cells;
  }

  // The region jitter moves x and y by -10 to 9.
  static constexpr int32_t kJitterLow = -10;
  static constexpr int32_t kJitterHigh = 9;
};

// The cells of chunks worked out ahead, in groups (one per piece of a shape), found by group and
// origin.
class CellsAhead
{
public:
  // Adds a group of chunks to work out, origins sorted (ChunkOriginOrder.h); the groups are
  // numbered from 0 in the order they are added.
  void AddGroup(const std::vector<Ipt3>& origins);
  // Works out compute(i, cells) for the i-th chunk of all groups on the workers. False when the
  // workers ran less than half their share of them (the calling thread's share being one in
  // WorkerPool::ThreadCount): their cores are busy elsewhere, and work done ahead then costs the
  // flood's own thread more than it saves.
  bool Fill(WorkerPool& workers, const std::function<void(size_t, DigShape::ChunkCells&)>& compute);
  // Appends the chunks a flood can build from these: those with cells to dig and their face
  // neighbours (ChunkFlood::WorkAhead works out their terrain).
  void AddBuildable(std::vector<Ipt3>& likely) const;
  // The index of the group's chunk at origin, or -1 when it was not worked out.
  int64_t Find(size_t group, Ipt3 origin) const;
  size_t Size() const { return mOrigins.size(); }
  const DigShape::ChunkCells& Cells(int64_t index) const { return mCells[size_t(index)]; }
  Ipt3 Origin(size_t index) const { return mOrigins[index]; }
  size_t Group(size_t index) const;

private:
  std::vector<Ipt3> mOrigins;
  // Where each group starts in mOrigins.
  std::vector<size_t> mGroupStarts;
  std::vector<DigShape::ChunkCells> mCells;
};

class ChunkFlood
{
public:
  static constexpr uint64_t kChunksPerPause = 5;
  static constexpr int kPauseMilliseconds = 1;
  static constexpr std::chrono::milliseconds kPauseInterval{50};
  // After a dig whose work ahead the workers did not carry, this many digs do without.
  static constexpr int kDigsWithoutAhead = 100;

  using Pause = std::function<void()>;
  enum Result
  {
    eDug,
    eSeedDugNothing, // nothing was queued or marked
    eQuit,           // stopped at once: flooded leaves may still be marked
  };

  ChunkFlood(ServerVoxelOctTree& tree, EngineThread& engine, WorkerPool* workers = nullptr) :
    mTree(tree), mEngine(engine), mWorkers(workers)
  {
  }

  // Replaces what happens at a pause (tests); an empty function restores the lock release.
  void SetPause(Pause pause) { mPause = std::move(pause); }

  // With more than one worker thread, lets the shape work out ahead the chunks its floods are
  // likely to take up, and has the terrain of those still missing worked out too (for a while
  // not, after the workers were found busy elsewhere). Once per dig, before its floods.
  void WorkAhead(DigShape& shape);
  // Floods from the chunk holding the seed cell. flooded receives every leaf marked on the way
  // (the seed's leaf, when it dug, and each neighbour queued).
  Result Run(Ipt3 seedCell, DigShape& shape, std::vector<ServerVoxelOctTreeBranch*>& flooded);

  // The origin of the chunk holding a cell: each coordinate rounded down to a multiple of 16.
  static Ipt3 ChunkOrigin(Ipt3 cell);
  // Appends the origins of the chunks that meet the box from low to high (cells, both included),
  // in sorted order (ChunkOriginOrder.h).
  static void ChunksInBox(Ipt3 low, Ipt3 high, std::vector<Ipt3>& origins);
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
  WorkerPool* mWorkers;
  int mDigsWithoutAhead = 0;
  Pause mPause;
  uint64_t mCount = 0;
  std::chrono::steady_clock::time_point mLastRelease = std::chrono::steady_clock::now();
};
