/*
 * Spreads a dig from chunk to chunk through the voxel tree and stores cell masks worked out before
 * the spreading starts. WorkAhead comes first and lets the shape fill its masks on the workers;
 * Run then takes chunks from a stack, clears the cells the shape marks and queues neighbours
 * through open faces. A leaf's mCaveMark records that it has been queued, so the caller must clear
 * it on the flooded leaves before its next flood. Run notices a quit at its pauses, where the
 * engine lock may also be let go.
 */
#include "Server/Caves/ChunkFlood.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Shared/Foundation/WorkerPool.h"
#include "Shared/World/ChunkOriginOrder.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr int32_t kEdge = VoxelChunk::kEdge;
constexpr int kLast = kEdge - 1;

// Whether any cell of the chunk face (axis 0 x, 1 y, 2 z; at local coordinate side) is air.
bool FaceShowsAir(const VoxelChunk& chunk, int axis, int side)
{
  for (int a = 0; a < kEdge; ++a)
    for (int b = 0; b < kEdge; ++b)
    {
      uint32_t value = axis == 0 ? chunk.Get(side, a, b) : (axis == 1 ? chunk.Get(a, side, b) : chunk.Get(a, b, side));
      if (value == 0)
        return true;
    }
  return false;
}

} // namespace

void CellsAhead::AddGroup(const std::vector<Ipt3>& origins)
{
  mGroupStarts.push_back(mOrigins.size());
  mOrigins.insert(mOrigins.end(), origins.begin(), origins.end());
}

bool CellsAhead::Fill(WorkerPool& workers, const std::function<void(size_t, DigShape::ChunkCells&)>& compute)
{
  // Each chunk gets its zeroed slot before the workers start, so they write to separate entries of
  // a vector that no longer moves.
  mCells.assign(mOrigins.size(), DigShape::ChunkCells{});
  const size_t byWorkers = workers.ForEach(mOrigins.size(), [&](size_t i) { compute(i, mCells[i]); });
  // With 4 threads and 80 chunks the workers' share is 60, and 30 is enough: 2 * 30 * 4 = 240
  // against 3 * 80 = 240.
  return 2 * byWorkers * workers.ThreadCount() >= (workers.ThreadCount() - 1) * mOrigins.size();
}

void CellsAhead::AddBuildable(std::vector<Ipt3>& likely) const
{
  static const Ipt3 kSelfAndFaces[] = {Ipt3(0, 0, 0), Ipt3(0, 0, -kEdge), Ipt3(0, 0, kEdge), Ipt3(-kEdge, 0, 0),
    Ipt3(kEdge, 0, 0), Ipt3(0, -kEdge, 0), Ipt3(0, kEdge, 0)};
  for (size_t i = 0; i < mCells.size(); ++i)
  {
    const DigShape::ChunkCells& cells = mCells[i];
    if (std::all_of(cells.begin(), cells.end(), [](uint64_t block) { return block == 0; }))
      continue;
    for (Ipt3 step : kSelfAndFaces)
      likely.push_back(mOrigins[i] + step);
  }
}

int64_t CellsAhead::Find(size_t group, Ipt3 origin) const
{
  // No groups exist when the work ahead was skipped; -1 then tells the shape to compute the chunk
  // itself.
  if (group >= mGroupStarts.size())
    return -1;
  const size_t end = group + 1 < mGroupStarts.size() ? mGroupStarts[group + 1] : mOrigins.size();
  const auto first = mOrigins.begin() + ptrdiff_t(mGroupStarts[group]);
  const auto last = mOrigins.begin() + ptrdiff_t(end);
  const auto found = FindChunkOrigin(first, last, origin);
  return found == last ? -1 : found - mOrigins.begin();
}

size_t CellsAhead::Group(size_t index) const
{
  // Takes the last group that starts at or before index, which passes over empty groups: with
  // starts 0, 3, 3, 7, index 3 belongs to group 2.
  return size_t(std::upper_bound(mGroupStarts.begin(), mGroupStarts.end(), index) - mGroupStarts.begin()) - 1;
}

Ipt3 ChunkFlood::ChunkOrigin(Ipt3 cell)
{
  // Masking rounds down for negative cells too, where division would round towards zero: -1 gives
  // -16, 17 gives 16.
  return Ipt3(cell.mX & ~kLast, cell.mY & ~kLast, cell.mZ & ~kLast);
}

void ChunkFlood::ChunksInBox(Ipt3 low, Ipt3 high, std::vector<Ipt3>& origins)
{
  const Ipt3 first = ChunkOrigin(low);
  const Ipt3 last = ChunkOrigin(high);
  for (int64_t z = first.mZ; z <= last.mZ; z += kEdge)
    for (int64_t y = first.mY; y <= last.mY; y += kEdge)
      for (int64_t x = first.mX; x <= last.mX; x += kEdge)
        origins.push_back(Ipt3(int32_t(x), int32_t(y), int32_t(z)));
}

void ChunkFlood::WorkAhead(DigShape& shape)
{
  if (mDigsWithoutAhead > 0)
  {
    --mDigsWithoutAhead;
    return;
  }
  if (!mWorkers || mWorkers->ThreadCount() < 2)
    return;
  std::vector<Ipt3> likely;
  if (shape.Prepare(*mWorkers, likely))
    mTree.PrepareChunks(likely);
  else
    mDigsWithoutAhead = kDigsWithoutAhead;
}

ChunkFlood::Result ChunkFlood::Run(Ipt3 seedCell, DigShape& shape, std::vector<ServerVoxelOctTreeBranch*>& flooded)
{
  const Ipt3 seed = ChunkOrigin(seedCell);
  std::vector<Ipt3> stack{seed};
  bool first = true;
  while (!stack.empty())
  {
    // mCount runs on across floods, so many small digs reach a pause as well.
    if (++mCount % kChunksPerPause == 0)
    {
      PauseEngine();
      if (mEngine.mQuit)
        return eQuit;
    }
    const Ipt3 origin = stack.back();
    stack.pop_back();
    const bool dug = DigChunk(origin, shape);
    if (dug)
      QueueFaceNeighbours(origin, stack, flooded);
    // A seed that dug nothing returns before any marking, which leaves flooded empty. One that dug
    // is marked before the next chunk is taken, so its neighbours cannot queue it again.
    if (first)
    {
      if (!dug)
        return eSeedDugNothing;
      ServerVoxelOctTreeBranch* leaf = GetBuiltLeaf(origin);
      leaf->mCaveMark = true;
      flooded.push_back(leaf);
      first = false;
    }
  }
  return eDug;
}

void ChunkFlood::PauseEngine()
{
  if (mPause)
  {
    mPause();
    return;
  }
  if (std::chrono::steady_clock::now() - mLastRelease < kPauseInterval)
    return;
  mEngine.mLock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMilliseconds));
  mEngine.mLock.lock();
  mLastRelease = std::chrono::steady_clock::now();
}

ServerVoxelOctTreeBranch* ChunkFlood::GetBuiltLeaf(Ipt3 origin)
{
  // A one-chunk tree's leaf is off the 16-cell grid, and a chunk outside the root would land in
  // an edge leaf that does not hold it.
  if (mTree.mRoot.mLevel < 2 || !mTree.mRoot.Contains(origin))
    return nullptr;
  ServerVoxelOctTreeBranch* leaf = mTree.mRoot.GetOrCreateBranchAtLevel(origin + Ipt3(8, 8, 8), 1);
  mTree.GenerateChunk(*leaf);
  return leaf;
}

bool ChunkFlood::DigChunk(Ipt3 origin, DigShape& shape)
{
  if (mTree.mRoot.mLevel < 2 || !mTree.mRoot.Contains(origin))
    return false;
  DigShape::ChunkCells cells{};
  shape.MarkCells(origin, cells);
  VoxelChunk* chunk = nullptr;
  for (int b = 0; b < DigShape::kBlocks; ++b)
    for (int bit = 0; bit < 64; ++bit)
    {
      if (!(cells[size_t(b)] >> bit & 1))
        continue;
      // Built at the first accepted cell, so a seed chunk the shape misses costs no terrain here.
      // The root check above is the one GetBuiltLeaf makes, hence no null test.
      if (!chunk)
        chunk = GetBuiltLeaf(origin)->mChunk;
      const int e = DigShape::kBlockEdge;
      // Block 21 with bit 27 is cell (7, 6, 5): the block starts at (4, 4, 4) and the bit adds (3,
      // 2, 1).
      chunk->SetVoxel(e * (b % 4) + bit % 4, e * (b / 4 % 4) + bit / 4 % 4, e * (b / 16) + bit / 16, 0);
    }
  // Accepted cells count even if they were air already, so the flood also crosses existing
  // hollows.
  return chunk != nullptr;
}

void ChunkFlood::QueueFaceNeighbours(Ipt3 origin, std::vector<Ipt3>& stack,
  std::vector<ServerVoxelOctTreeBranch*>& flooded)
{
  const VoxelChunk& chunk = *GetBuiltLeaf(origin)->mChunk;
  struct Face
  {
    int mAxis;
    int mSide;
    Ipt3 mStep;
  };
  static const Face kFaces[] = {
    {2, 0, Ipt3(0, 0, -kEdge)}, {2, kLast, Ipt3(0, 0, kEdge)}, {0, 0, Ipt3(-kEdge, 0, 0)},
    {0, kLast, Ipt3(kEdge, 0, 0)}, {1, 0, Ipt3(0, -kEdge, 0)}, {1, kLast, Ipt3(0, kEdge, 0)},
  };
  for (const Face& face : kFaces)
    if (FaceShowsAir(chunk, face.mAxis, face.mSide))
      QueueNeighbourChunk(origin + face.mStep, stack, flooded);
}

void ChunkFlood::QueueNeighbourChunk(Ipt3 origin, std::vector<Ipt3>& stack,
  std::vector<ServerVoxelOctTreeBranch*>& flooded)
{
  ServerVoxelOctTreeBranch* leaf = GetBuiltLeaf(origin);
  // Null means beyond the root. The mark is set at queueing, not at digging, so a chunk with
  // several open neighbours enters the stack once.
  if (!leaf || leaf->mCaveMark)
    return;
  leaf->mCaveMark = true;
  flooded.push_back(leaf);
  stack.push_back(origin);
}
