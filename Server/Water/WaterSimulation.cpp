/*
 * Moves water through the voxel tree, a limited number of chunks at a time. AddChunk queues
 * leaves, Calc takes them from the front, and PassChunk lets each water cell flow through
 * FlowCell, which writes the receiving cells through Pour. A leaf whose water moved is stamped and
 * goes to the back of the queue; the others drop out until something queues them again. mCurrent
 * and mPoured belong to the running pass: mCurrent must be set before any water flows, because
 * Pour and Notify compare against it.
 */
#include "Server/Water/WaterSimulation.h"

#include "Server/Engine/GameClock.h"
#include "Server/Voxels/ServerVoxelOctTree.h"
#include "Server/Voxels/ServerVoxelOctTreeBranch.h"
#include "Server/WorldMap/WorldMap.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>

WaterSimulation* gWaterSimulation = nullptr;

namespace
{
constexpr uint32_t kFull = 4;
constexpr int kLast = VoxelChunk::kEdge - 1;
// Water pours into the cell below first, then into the four cells beside that one.
const Ipt3 kDown[] = {Ipt3(0, 0, -1), Ipt3(0, 1, -1), Ipt3(0, -1, -1), Ipt3(1, 0, -1), Ipt3(-1, 0, -1)};

bool IsWater(uint32_t value)
{
  return value >= 1 && value <= kFull;
}

bool PaletteHoldsWater(const VoxelChunk& chunk)
{
  return std::any_of(chunk.mPalette.begin(), chunk.mPalette.end(), IsWater);
}

// The leaf centre (cells) against the outer bounds (world units), as the map gives them.
bool IsAwayFromEdge(Ipt3 centre, const WorldMap& map)
{
  auto inside = [](int32_t c, float low, float high) { return low + 16.0f <= float(c) && float(c) <= high - 16.0f; };
  return inside(centre.mX, map.mOuterMin.mX, map.mOuterMax.mX) && inside(centre.mY, map.mOuterMin.mY, map.mOuterMax.mY) &&
    inside(centre.mZ, map.mOuterMin.mZ, map.mOuterMax.mZ);
}
} // namespace

void WaterSimulation::AddChunk(ServerVoxelOctTreeBranch* leaf)
{
  // mWaterQueued mirrors presence in the queue, which saves searching the deque for duplicates.
  if (!leaf || leaf->mWaterQueued || !leaf->mChunk || !PaletteHoldsWater(*leaf->mChunk))
    return;
  if (!IsAwayFromEdge(leaf->mCentre, mMap))
    return;
  leaf->mWaterQueued = true;
  mQueue.push_back(leaf);
}

void WaterSimulation::AddAllChunks(ServerVoxelOctTreeBranch* branch)
{
  if (branch->mChunk)
    AddChunk(branch);
  for (ServerVoxelOctTreeBranch* child : branch->mChildren)
    if (child)
      AddAllChunks(child);
}

void WaterSimulation::Calc()
{
  // Taken before the loop because passes append leaves: a queue of 1 that keeps refilling gets two
  // passes in this call, not 51.
  const size_t queued = mQueue.size();
  size_t count = 0;
  while (!mQueue.empty() && count < size_t(kMaxChunksPerCalc) && count <= queued)
  {
    ServerVoxelOctTreeBranch* leaf = mQueue.front();
    // mWaterQueued stays set during the pass. It is cleared only when the leaf drops out, so a
    // leaf that is pushed back below keeps a correct flag.
    mQueue.pop_front();
    bool changed = PassChunk(*leaf);
    if (changed)
    {
      ServerVoxelOctTree::Stamp(leaf, gGameClock);
      mQueue.push_back(leaf);
    }
    else
      leaf->mWaterQueued = false;
    ++count;
  }
}

bool WaterSimulation::PassChunk(ServerVoxelOctTreeBranch& leaf)
{
  VoxelChunk* chunk = leaf.mChunk;
  if (!chunk)
    return false;
  mCurrent = &leaf;
  const Ipt3 o = chunk->mOrigin;
  bool changed = false;
  // Going downwards means that water poured into a lower cell of this chunk is met again later in
  // the same pass, so it can fall through several empty cells at once.
  for (int z = kLast; z >= 0; --z)
    for (int y = kLast; y >= 0; --y)
      for (int x = kLast; x >= 0; --x)
      {
        uint32_t d = chunk->GetVoxel(x, y, z);
        if (!IsWater(d))
          continue;
        const Ipt3 w = o + Ipt3(x, y, z);
        bool moved = false;
        mPoured.clear();
        d = FlowCell(w, d, moved);
        if (!moved)
          continue;
        // Water beside a face may now flow across it, either way.
        if (x == 0)
          Notify(w - Ipt3(1, 0, 0));
        if (x == kLast)
          Notify(w + Ipt3(1, 0, 0));
        if (y == 0)
          Notify(w - Ipt3(0, 1, 0));
        if (y == kLast)
          Notify(w + Ipt3(0, 1, 0));
        if (z == 0)
          Notify(Ipt3(w.mX, w.mY, o.mZ - 1));
        if (z == kLast)
          Notify(Ipt3(w.mX, w.mY, o.mZ + VoxelChunk::kEdge));
        // Water that went into another chunk beyond the faces (a diagonal or two cells away).
        for (Ipt3 cell : mPoured)
          Notify(cell);
        // The source is written last, with what remains after pouring. FlowCell wrote only the
        // receivers, and none of its offsets is zero.
        chunk->SetVoxel(x, y, z, d);
        changed = true;
      }
  mCurrent = nullptr;
  return changed;
}

uint32_t WaterSimulation::FlowCell(Ipt3 w, uint32_t d, bool& moved)
{
  d = FlowDown(w, d, moved);
  if (!moved)
    d = FlowLevel(w, 1, d, moved);
  if (!moved)
    d = FlowLevel(w, 2, d, moved);
  return d;
}

uint32_t WaterSimulation::FlowDown(Ipt3 w, uint32_t d, bool& moved)
{
  for (Ipt3 offset : kDown)
  {
    if (d == 0)
      break;
    const Ipt3 cell = w + offset;
    uint32_t t = mTree.GetCellVoxel(cell);
    // Skips full water and solid materials alike, since both have values of 4 or more.
    if (t >= kFull)
      continue;
    // With d = 3 over a cell holding 2, s is 5: that cell becomes 4 and the remaining 1 tries the
    // next offset.
    uint32_t s = t + d;
    Pour(cell, std::min(s, kFull));
    d = s > kFull ? s - kFull : 0;
    moved = true;
  }
  return d;
}

uint32_t WaterSimulation::FlowLevel(Ipt3 w, int32_t distance, uint32_t d, bool& moved)
{
  const Ipt3 ring[] = {Ipt3(0, distance, 0), Ipt3(0, -distance, 0), Ipt3(distance, 0, 0), Ipt3(-distance, 0, 0)};
  for (Ipt3 offset : ring)
  {
    if (d < 2)
      break;
    const Ipt3 cell = w + offset;
    uint32_t t = mTree.GetCellVoxel(cell);
    if (t >= kFull || t + 1 >= d)
      continue;
    // Two quarters go only from a full cell into an empty one. With d = 4 and empty neighbours,
    // the first gets 2 and the second 1, which leaves 1 and ends the loop. The sum of water stays
    // the same.
    uint32_t share = t + 2 < d - 1 ? 2 : 1;
    Pour(cell, t + share);
    d -= share;
    moved = true;
  }
  return d;
}

void WaterSimulation::Pour(Ipt3 cell, uint32_t value)
{
  mTree.SetCellVoxel(cell, value);
  if (!mCurrent->Contains(cell))
    mPoured.push_back(cell);
}

void WaterSimulation::Notify(Ipt3 cell)
{
  ServerVoxelOctTreeBranch* leaf = mTree.FindLeaf(cell);
  if (!leaf || leaf == mCurrent)
    return;
  AddChunk(leaf);
  // Stamped even when AddChunk turned the leaf down, for instance because it lies near the map's
  // edge: its contents may have changed all the same.
  ServerVoxelOctTree::Stamp(leaf, gGameClock);
}
