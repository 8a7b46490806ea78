#include "Server/Caves/ChunkFlood.h"

#include "Server/Engine/EngineThread.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Shared/World/VoxelChunk.h"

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

Ipt3 ChunkFlood::ChunkOrigin(Ipt3 cell)
{
  return Ipt3(cell.mX & ~kLast, cell.mY & ~kLast, cell.mZ & ~kLast);
}

ChunkFlood::Result ChunkFlood::Run(Ipt3 seedCell, DigShape& shape, std::vector<ServerVoxelOctTreeBranch*>& flooded)
{
  const Ipt3 seed = ChunkOrigin(seedCell);
  std::vector<Ipt3> stack{seed};
  bool first = true;
  while (!stack.empty())
  {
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
  DigShape::ChunkCells cells;
  shape.MarkCells(origin, cells);
  if (cells.none())
    return false;
  VoxelChunk& chunk = *GetBuiltLeaf(origin)->mChunk;
  for (int p = 0; p < VoxelChunk::kCells; ++p)
    if (cells[size_t(p)])
      chunk.SetVoxel(p % kEdge, p / kEdge % kEdge, p / (kEdge * kEdge), 0);
  return true;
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
  if (!leaf || leaf->mCaveMark)
    return;
  leaf->mCaveMark = true;
  flooded.push_back(leaf);
  stack.push_back(origin);
}
