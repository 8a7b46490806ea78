/*
 * Answers voxel reads and rays, applies edits, and saves or loads the terrain. World positions are
 * halved to cells, LookUpChunk finds the chunk, and the cell minus the chunk's origin picks the
 * voxel. UpdateRegion builds what an edited box lacks, hands each leaf to the water queue, stamps
 * it and refreshes the masks around new chunks. Loading stages the chunks before it clears the
 * tree, then places them and rebuilds the masks. Code that destroys a chunk has to reset the cache
 * if it may hold that chunk.
 */
#include "Server/Voxels/ServerVoxelOctTree.h"

#include "Server/Engine/GameClock.h"
#include "Shared/World/GridTrace.h"
#include "Server/Voxels/VoxelTerrainSource.h"
#include "Server/Voxels/VoxelWaterQueue.h"
#include "Shared/Foundation/ErrorLog.h"
#include "Shared/Foundation/PacketData.h"
#include "Shared/Foundation/Random.h"
#include "Shared/World/VoxelChunk.h"

#include <algorithm>
#include <climits>
#include <string>

using namespace AngelScript;

ServerVoxelOctTree* gVoxelTree = nullptr;

namespace
{
// No cell produces this key: ChunkKey shifts right by 4, so its z never comes near INT32_MIN. An
// empty cache therefore needs no flag of its own.
constexpr Ipt3 kNoChunkKey(0, 0, INT32_MIN);
// Centre (12 bytes) and the smallest chunk record (a uniform chunk, 28 bytes).
constexpr uint32_t kMinLeafRecordBytes = 12 + 28;

Ipt3 WorldToCell(Ipt3 world)
{
  // The shift rounds down where a division would round toward zero: world -1 and -2 both give cell
  // -1, while -1 / 2 would put -1 into cell 0.
  return Ipt3(world.mX >> 1, world.mY >> 1, world.mZ >> 1);
}

Ipt3 ChunkKey(Ipt3 cell)
{
  return Ipt3(cell.mX >> 4, cell.mY >> 4, cell.mZ >> 4);
}

bool IsAligned(Ipt3 origin)
{
  // Or-ing the axes keeps a low bit set on any of them, so one test covers all three. It also
  // holds for negative origins: -16 passes, -8 does not.
  return ((origin.mX | origin.mY | origin.mZ) & (VoxelChunk::kEdge - 1)) == 0;
}

std::string Text(Ipt3 p)
{
  return "(" + std::to_string(p.mX) + ", " + std::to_string(p.mY) + ", " + std::to_string(p.mZ) + ")";
}

// Returns the -1 of a failed load, so a caller can log and leave in one statement.
int RefuseSection(const std::string& reason)
{
  LOG_ERROR("Voxel tree section damaged: " + reason);
  return -1;
}

// A chunk that reads 0 everywhere: no palette entry, or a uniform palette entry 0.
bool IsEmptyChunk(const VoxelChunk& chunk)
{
  // A chunk with index bits may still hold nothing but zeros; it answers false here and is simply
  // scanned.
  return chunk.mBitsPerIndex == 0 && (chunk.mPalette.empty() || chunk.mPalette[0] == 0);
}

uint32_t ScriptGetVoxel(int32_t x, int32_t y, int32_t z, ServerVoxelOctTree* tree)
{
  return tree->GetVoxelAt(Ipt3(x, y, z));
}
} // namespace

ServerVoxelOctTree::ServerVoxelOctTree() : mLastChunkKey(kNoChunkKey)
{
  mRoot.mLevel = 1;
}

ServerVoxelOctTree::~ServerVoxelOctTree() = default;

int32_t ServerVoxelOctTree::LevelForSize(int32_t size)
{
  uint32_t remaining = uint32_t(size);
  int32_t level = 1;
  // 100 halves to 50 and then 25, which gives level 3.
  while (remaining >= 32)
  {
    remaining >>= 1;
    ++level;
  }
  return level;
}

int ServerVoxelOctTree::SetWorldSize(int32_t size)
{
  if (size < 0)
  {
    LOG_ERROR("Voxel tree cannot be sized for a map of " + std::to_string(size) + " units");
    return -1;
  }
  // Runs while the old level still stands, so no branch or cached chunk of the former layout
  // outlives the change of level.
  Clear();
  mExtent = size;
  mRoot.mLevel = LevelForSize(size);
  return 0;
}

void ServerVoxelOctTree::Clear()
{
  // The root is a member and cannot be deleted, so its children, its own chunk (held in a
  // one-chunk tree) and its fields are reset by hand.
  for (ServerVoxelOctTreeBranch*& child : mRoot.mChildren)
  {
    delete child;
    child = nullptr;
  }
  ServerVoxelOctTreeBranch::DestroyChunk(mRoot.mChunk);
  mRoot.mChunk = nullptr;
  mRoot.mChangeStamp = 0;
  mRoot.mNeighbourMask = 0;
  // The cached pointer may refer to a chunk just destroyed; without this the next lookup with the
  // same key would return it.
  ResetCache();
}

void ServerVoxelOctTree::ResetCache()
{
  mLastChunk = nullptr;
  mLastChunkKey = kNoChunkKey;
}

bool ServerVoxelOctTree::IsInsideGuard(Ipt3 cell) const
{
  // Both ends are exclusive: extent 32 admits -31 to 31. Negating is free of overflow because
  // sizing and loading refuse a negative extent.
  auto inside = [this](int32_t c) { return -mExtent < c && c < mExtent; };
  return inside(cell.mX) && inside(cell.mY) && inside(cell.mZ);
}

ServerVoxelOctTreeBranch* ServerVoxelOctTree::LookUpLeaf(Ipt3 cell)
{
  // The guard extent counts cells but takes its value from a size in world units, so it reaches
  // further than the root's cube. This test stops cells that pass the guard yet lie outside the
  // root.
  if (!mRoot.Contains(cell))
    return nullptr;
  // In a one-chunk tree the root is itself the leaf, with no branch below it to search for.
  if (mRoot.mLevel == 1)
    return &mRoot;
  return mRoot.FindBranchAtLevel(cell, 1);
}

ServerVoxelOctTreeBranch* ServerVoxelOctTree::FindLeaf(Ipt3 cell)
{
  return LookUpLeaf(cell);
}

VoxelChunk* ServerVoxelOctTree::LookUpChunk(Ipt3 cell)
{
  Ipt3 key = ChunkKey(cell);
  if (key == mLastChunkKey)
    return mLastChunk;
  ServerVoxelOctTreeBranch* leaf = LookUpLeaf(cell);
  // A miss is not cached. GenerateChunk can therefore add a chunk later without touching the
  // cache, and the next lookup finds it.
  if (!leaf || !leaf->mChunk)
    return nullptr;
  // Only chunks on the 16-cell grid can be keyed; a one-chunk tree's root chunk is not.
  if (IsAligned(leaf->mChunk->mOrigin))
  {
    mLastChunk = leaf->mChunk;
    mLastChunkKey = key;
  }
  return leaf->mChunk;
}

uint32_t ServerVoxelOctTree::GetCellVoxel(Ipt3 cell)
{
  VoxelChunk* chunk = LookUpChunk(cell);
  if (!chunk)
    return 0;
  Ipt3 local = cell - chunk->mOrigin;
  return chunk->GetVoxel(local.mX, local.mY, local.mZ);
}

uint32_t ServerVoxelOctTree::GetVoxelAt(Ipt3 world)
{
  Ipt3 cell = WorldToCell(world);
  if (!IsInsideGuard(cell))
    return 0;
  return GetCellVoxel(cell);
}

void ServerVoxelOctTree::SetCellVoxel(Ipt3 cell, uint32_t value)
{
  VoxelChunk* chunk = LookUpChunk(cell);
  if (!chunk)
    return;
  Ipt3 local = cell - chunk->mOrigin;
  chunk->SetVoxel(local.mX, local.mY, local.mZ, value);
}

void ServerVoxelOctTree::SetVoxelAt(Ipt3 world, uint32_t value)
{
  SetCellVoxel(WorldToCell(world), value);
}

uint32_t ServerVoxelOctTree::GetVoxelOrGround(Ipt3 world)
{
  Ipt3 cell = WorldToCell(world);
  if (!IsInsideGuard(cell))
    return 0;
  // An existing chunk has the last word, even where it reads 0: a dug-out cell stays empty
  // although the terrain column is higher.
  if (VoxelChunk* chunk = LookUpChunk(cell))
  {
    Ipt3 local = cell - chunk->mOrigin;
    return chunk->GetVoxel(local.mX, local.mY, local.mZ);
  }
  if (!mTerrain)
    return 0;
  // Twice a cell coordinate is the world coordinate with its low bit cleared: no overflow.
  return mTerrain->GetColumnHeight(cell.mX * 2, cell.mY * 2) < cell.mZ * 2 ? 0 : 5;
}

int ServerVoxelOctTree::UpdateAround(Ipt3 centre, int32_t r)
{
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  // Summed in 64 bits, so a box past the int32 range is noticed and refused instead of wrapping to
  // the far side of the world.
  int64_t lo[3] = {int64_t(centre.mX) - r, int64_t(centre.mY) - r, int64_t(centre.mZ) - r};
  int64_t hi[3] = {int64_t(centre.mX) + r, int64_t(centre.mY) + r, int64_t(centre.mZ) + r};
  for (int axis = 0; axis < 3; ++axis)
  {
    if (!fits(lo[axis]) || !fits(hi[axis]))
    {
      LOG_WARNING("Voxel update refused: " + std::to_string(r) + " units around " + Text(centre) +
        " leave the world");
      return -1;
    }
  }
  return UpdateRegion(Ipt3(int32_t(lo[0]), int32_t(lo[1]), int32_t(lo[2])),
    Ipt3(int32_t(hi[0]), int32_t(hi[1]), int32_t(hi[2])));
}

int ServerVoxelOctTree::UpdateRegion(Ipt3 corner1, Ipt3 corner2)
{
  Ipt3 a = WorldToCell(corner1);
  Ipt3 b = WorldToCell(corner2);
  // The corners may come in any order, also mixed between axes; from here on `lo` is the lower one
  // on each axis.
  Ipt3 lo(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ));
  Ipt3 hi(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ));
  // Both cubes are convex and aligned to the axes, so testing the two extreme corners covers the
  // whole box.
  if (!IsInsideGuard(lo) || !IsInsideGuard(hi) || !mRoot.Contains(lo) || !mRoot.Contains(hi))
  {
    LOG_WARNING("Voxel update refused: cells " + Text(lo) + " to " + Text(hi) + " lie outside the world");
    return -1;
  }
  Ipt3 keyLo = ChunkKey(lo);
  Ipt3 keyHi = ChunkKey(hi);
  // Counts chunks touched, not volume: cells 15 to 16 on one axis have keys 0 and 1 and count as
  // 2. The 64-bit factors keep the differences from overflowing.
  int64_t leafCount = (int64_t(keyHi.mX) - keyLo.mX + 1) * (int64_t(keyHi.mY) - keyLo.mY + 1) *
    (int64_t(keyHi.mZ) - keyLo.mZ + 1);
  if (leafCount > kMaxUpdateLeaves)
  {
    LOG_WARNING("Voxel update refused: cells " + Text(lo) + " to " + Text(hi) + " span " +
      std::to_string(leafCount) + " chunks");
    return -1;
  }

  std::vector<ServerVoxelOctTreeBranch*> leaves;
  mRoot.CollectOrCreateBranchesAtLevel(leaves, lo, hi, 1);
  bool created = false;
  // One stamp serves the whole call, which lets Stamp stop early at ancestors the leaves share.
  int64_t stamp = gGameClock;
  for (ServerVoxelOctTreeBranch* leaf : leaves)
  {
    // Generation comes first, so the water queue receives a leaf that already has its chunk.
    // Leaves that had one are still queued and stamped, since their voxels may have been edited.
    if (GenerateChunk(*leaf))
      created = true;
    if (mWater)
      mWater->AddChunk(leaf);
    Stamp(leaf, stamp);
  }
  if (created)
  {
    // A new chunk alters the masks of its direct neighbours too, so the box grows by exactly one
    // chunk on every side. Without new chunks the neighbourhood is unchanged and this pass is
    // skipped.
    const Ipt3 margin(VoxelChunk::kEdge, VoxelChunk::kEdge, VoxelChunk::kEdge);
    leaves.clear();
    mRoot.CollectBranchesAtLevel(leaves, lo - margin, hi + margin, 1);
    for (ServerVoxelOctTreeBranch* leaf : leaves)
      leaf->mNeighbourMask = leaf->ComputeNeighbourMask(mRoot);
  }
  return 0;
}

void ServerVoxelOctTree::Stamp(ServerVoxelOctTreeBranch* leaf, int64_t stamp)
{
  leaf->mChangeStamp = stamp;
  // Stamps are set from the leaf upward, so an ancestor that carries this one has passed it on
  // already. A second leaf under the same parent stops at that parent.
  for (ServerVoxelOctTreeBranch* branch = leaf->mParent; branch && branch->mChangeStamp != stamp;
       branch = branch->mParent)
    branch->mChangeStamp = stamp;
}

void ServerVoxelOctTree::PrepareChunks(const std::vector<Ipt3>& origins)
{
  // A one-chunk tree is left out, because its single chunk starts at -8 and not on the 16-cell
  // grid.
  if (!mTerrain || mRoot.mLevel < 2)
    return;
  const Ipt3 half(VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2);
  std::vector<Ipt3> missing;
  for (Ipt3 origin : origins)
  {
    if (!mRoot.Contains(origin))
      continue;
    // Looks up the middle of the chunk, 8 cells in from the origin on each axis, which is where
    // the leaf has its centre.
    const ServerVoxelOctTreeBranch* leaf = mRoot.FindBranchAtLevel(origin + half, 1);
    if (!leaf || !leaf->mChunk)
      missing.push_back(origin);
  }
  mTerrain->PrepareChunks(missing);
}

bool ServerVoxelOctTree::GenerateChunk(ServerVoxelOctTreeBranch& leaf)
{
  // The result tells UpdateRegion whether masks need refreshing. A branch above level 1 is
  // refused, as only leaves carry chunks.
  if (leaf.mChunk || leaf.mLevel != 1)
    return false;
  const Ipt3 half(VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2);
  VoxelChunk* chunk = ServerVoxelOctTreeBranch::CreateChunk(leaf.mCentre - half);
  if (mTerrain)
    mTerrain->FillChunk(*chunk);
  // A chunk needs a palette entry for its record; a source that set nothing leaves it air.
  if (chunk->mPalette.empty())
    chunk->SetVoxel(0, 0, 0, 0);
  leaf.mChunk = chunk;
  return true;
}

void ServerVoxelOctTree::ComputeNeighbourMasks()
{
  Neighbours around{};
  // Nothing surrounds the root, so it starts with itself alone. Index 13 is the middle of the 3 x
  // 3 x 3 block: 1 + 3 + 9, a step of 0 on each axis.
  around[kSelf] = &mRoot;
  ComputeMasksBelow(mRoot, around);
}

namespace
{
// Where a child's neighbour i is found: its parent's neighbour and that neighbour's child. Along
// each axis the child's side (0 lower, 1 upper) plus the step (-1, 0, 1) is a position of -1 to 2
// in child cells; halved and rounded down it is the step to the parent's neighbour, and what is
// left over is the side of that neighbour's child.
struct NeighbourSource
{
  uint8_t mParentNeighbour;
  uint8_t mChildOctant;
};
using NeighbourTable = std::array<std::array<NeighbourSource, 27>, 8>;

constexpr NeighbourTable MakeNeighbourTable()
{
  NeighbourTable table{};
  for (int octant = 0; octant < 8; ++octant)
    for (int i = 0; i < 27; ++i)
    {
      int parentIndex = 0;
      int childOctant = 0;
      for (int axis = 0, scale = 1; axis < 3; ++axis, scale *= 3)
      {
        // `i` is read as three base-3 digits, x lowest. With i = 14 the steps are (1, 0, 0):
        // octant 0 reaches x position 1, which is parent 13 and child 1, its own sibling. Octant 1
        // reaches position 2, which is parent 14 and child 0, across the border.
        int position = ((octant >> axis) & 1) + (i / scale) % 3 - 1;
        parentIndex += ((position >> 1) + 1) * scale;
        childOctant |= (position & 1) << axis;
      }
      table[octant][i] = {uint8_t(parentIndex), uint8_t(childOctant)};
    }
  return table;
}
constexpr NeighbourTable kNeighbourSources = MakeNeighbourTable();
// Checked while compiling: the lowest and highest corners lead to the diagonal parent neighbours
// and their facing children, and index 13 leads an octant back to itself.
static_assert(kNeighbourSources[0][0].mParentNeighbour == 0 && kNeighbourSources[0][0].mChildOctant == 7);
static_assert(kNeighbourSources[7][26].mParentNeighbour == 26 && kNeighbourSources[7][26].mChildOctant == 0);
static_assert(kNeighbourSources[5][13].mParentNeighbour == 13 && kNeighbourSources[5][13].mChildOctant == 5);
} // namespace

void ServerVoxelOctTree::ComputeMasksBelow(ServerVoxelOctTreeBranch& branch, const Neighbours& around)
{
  int32_t mask = 0;
  // Bit 13 is set for each branch visited, since a branch is its own middle neighbour.
  for (int i = 0; i < kNeighbourCount; ++i)
    if (around[i])
      mask |= int32_t(1) << i;
  branch.mNeighbourMask = mask;
  for (int octant = 0; octant < 8; ++octant)
  {
    ServerVoxelOctTreeBranch* child = branch.mChildren[octant];
    if (!child)
      continue;
    Neighbours childAround;
    for (int i = 0; i < kNeighbourCount; ++i)
    {
      NeighbourSource source = kNeighbourSources[octant][i];
      ServerVoxelOctTreeBranch* parentNeighbour = around[source.mParentNeighbour];
      // A missing parent neighbour has no children, so the entry is null without a search. Each
      // level takes its neighbours from the one above, and no step descends from the root again.
      childAround[i] = parentNeighbour ? parentNeighbour->mChildren[source.mChildOctant] : nullptr;
    }
    ComputeMasksBelow(*child, childAround);
  }
}

void ServerVoxelOctTree::AddBranch(ServerVoxelOctTreeBranch* loaded)
{
  PlaceChunk(loaded->mCentre, loaded->mChunk);
  // The chunk now belongs to the leaf in the tree, so the loaded branch has to let go of it before
  // it is deleted.
  loaded->mChunk = nullptr;
  delete loaded;
}

void ServerVoxelOctTree::PlaceChunk(Ipt3 centre, VoxelChunk* chunk)
{
  ServerVoxelOctTreeBranch* leaf = mRoot.mLevel == 1 ? &mRoot : mRoot.GetOrCreateBranchAtLevel(centre, 1);
  if (leaf->mChunk)
  {
    LOG_ERROR("Addbranch called on existing branch");
    // Only the replaced chunk is about to vanish, so a cache entry for another chunk may stay.
    if (mLastChunk == leaf->mChunk)
      ResetCache();
    ServerVoxelOctTreeBranch::DestroyChunk(leaf->mChunk);
  }
  leaf->mChunk = chunk;
}

void ServerVoxelOctTree::Write(PacketData& packet) const
{
  packet.AddInt(mExtent);
  packet.AddInt(mRoot.mLevel);
  uint32_t countPosition = packet.mPosition;
  // Holds the place of the leaf count, which is known only after the leaves are written. The
  // position then goes back to fill it in and returns to the end, so later data follows the
  // leaves.
  packet.AddUInt(0);
  uint32_t count = mRoot.WriteLeaves(packet);
  uint32_t end = packet.mPosition;
  packet.mPosition = countPosition;
  packet.AddUInt(count);
  packet.mPosition = end;
}

int ServerVoxelOctTree::LoadOcttree(PacketData& packet)
{
  if (packet.Remaining() < 12)
    return RefuseSection("it ends within its header");
  int32_t extent = packet.GetInt();
  int32_t level = packet.GetInt();
  if (extent < 0)
    return RefuseSection("its guard extent is " + std::to_string(extent));
  if (level < 1 || level > kMaxLevel)
    return RefuseSection("its root level is " + std::to_string(level));
  // The smallest record is 40 bytes, so a damaged count that the data could not hold is refused
  // here, before it sizes the reserve below.
  uint32_t count = packet.GetCount(kMinLeafRecordBytes);
  if (packet.IsBad())
    return RefuseSection("its chunk count is larger than the data");
  if (level == 1 && count > 1)
    return RefuseSection("a one-chunk tree holds " + std::to_string(count) + " chunks");
  LOG_INFO("Loading " + std::to_string(count) + " chunks containing " +
    std::to_string(uint32_t(count * uint32_t(VoxelChunk::kCells)) / 1000000u) + " million voxels");

  // Chunks are staged on their own: their leaves are made once the whole section has proved good.
  const Ipt3 half(VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2);
  // The staged chunks belong to this function until PlaceChunk takes them over, so each failure
  // has to destroy those read so far.
  std::vector<VoxelChunk*> staged;
  staged.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
  {
    VoxelChunk* chunk = nullptr;
    if (!ReadLeaf(packet, level, chunk))
    {
      for (VoxelChunk* loaded : staged)
        ServerVoxelOctTreeBranch::DestroyChunk(loaded);
      return RefuseSection("chunk " + std::to_string(i) + " of " + std::to_string(count) + " is unusable");
    }
    staged.push_back(chunk);
  }

  Clear();
  mExtent = extent;
  mRoot.mLevel = level;
  // ReadLeaf has matched each origin with its centre, so the centre can be worked out again from
  // the chunk. If two records name the same centre, PlaceChunk logs it and the later one stays.
  for (VoxelChunk* chunk : staged)
    PlaceChunk(chunk->mOrigin + half, chunk);
  ComputeNeighbourMasks();
  return 0;
}

bool ServerVoxelOctTree::ReadLeaf(PacketData& packet, int32_t level, VoxelChunk*& loaded)
{
  if (packet.Remaining() < 12)
    return false;
  Ipt3 centre;
  centre.mX = packet.GetInt();
  centre.mY = packet.GetInt();
  centre.mZ = packet.GetInt();
  // Leaf centres of a deeper tree sit 8 past the 16-cell grid, whole chunks inside the root.
  int64_t limit = (int64_t(4) << level) - VoxelChunk::kEdge / 2;
  auto isLeafCentre = [level, limit](int32_t c) {
    if (level == 1)
      return c == 0;
    // The mask works for negative centres too: -8 & 15 is 8.
    return (c & (VoxelChunk::kEdge - 1)) == VoxelChunk::kEdge / 2 && c >= -limit && c <= limit;
  };
  if (!isLeafCentre(centre.mX) || !isLeafCentre(centre.mY) || !isLeafCentre(centre.mZ))
  {
    LOG_ERROR("Voxel tree section: " + Text(centre) + " is not a chunk centre of a tree of level " +
      std::to_string(level));
    return false;
  }
  const Ipt3 half(VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2, VoxelChunk::kEdge / 2);
  VoxelChunk* chunk = ServerVoxelOctTreeBranch::CreateChunk(centre - half);
  // The record carries an origin of its own, which has to agree with the centre before it.
  // Otherwise the chunk would sit in one leaf and index its voxels from another place.
  if (chunk->Read(packet) < 0 || chunk->mOrigin != centre - half)
  {
    if (chunk->mOrigin != centre - half)
      LOG_ERROR("Voxel tree section: the chunk at " + Text(centre) + " has its origin at " + Text(chunk->mOrigin));
    ServerVoxelOctTreeBranch::DestroyChunk(chunk);
    return false;
  }
  // Set only on success; on failure the chunk is already destroyed and the caller has nothing to
  // release.
  loaded = chunk;
  return true;
}

bool ServerVoxelOctTree::RayCast(Fpt3& direction, Fpt3 start, Fpt3 end, Ipt3& hit, uint32_t& value,
  bool anyNonEmpty)
{
  direction.Normalize();
  return GridTrace::WalkGridCells(start, direction, end, int32_t(kRayCastMaxCells), [&](Ipt3 unit) {
    Ipt3 cell = WorldToCell(unit);
    // Leaving the guard does not end the walk, so a ray that starts outside the world can still
    // enter it.
    if (!IsInsideGuard(cell))
      return false;
    uint32_t v = GetCellVoxel(cell);
    if (anyNonEmpty ? v == 0 : v <= 4)
      return false;
    // The unit cell is reported, not the voxel cell: world x 6 and 7 share voxel cell 3, and the
    // hit tells which one the ray met. Without a hit, `hit` and `value` stay untouched.
    hit = unit;
    value = v;
    return true;
  });
}

void ServerVoxelOctTree::CollectColumn(std::vector<ServerVoxelOctTreeBranch*>& leaves, int32_t cx, int32_t cy,
  int32_t zLow, int32_t zHigh)
{
  // The root's own centre height stands in for z, so only x and y decide and the height range may
  // run past the root.
  if (!mRoot.Contains(Ipt3(cx, cy, mRoot.mCentre.mZ)))
    return;
  mRoot.CollectBranchesAtLevel(leaves, Ipt3(cx, cy, zLow), Ipt3(cx, cy, zHigh), 1);
}

bool ServerVoxelOctTree::FindHighestVoxelBelow(int32_t x, int32_t y, int32_t& height, int32_t limit)
{
  int32_t cx = x >> 1;
  int32_t cy = y >> 1;
  std::vector<ServerVoxelOctTreeBranch*> leaves;
  CollectColumn(leaves, cx, cy, INT32_MIN, limit >> 1);
  int32_t upper = INT32_MAX;
  // Each round takes the highest chunk below `upper` and scans it from the top down. With chunks
  // at 32 and 0, an empty column in the first lowers `upper` to 32 and the second follows. `upper`
  // drops every round, so the loop ends.
  for (;;)
  {
    const VoxelChunk* best = nullptr;
    for (const ServerVoxelOctTreeBranch* leaf : leaves)
    {
      const VoxelChunk* chunk = leaf->mChunk;
      if (!chunk || IsEmptyChunk(*chunk) || chunk->mOrigin.mZ >= upper)
        continue;
      if (!best || chunk->mOrigin.mZ > best->mOrigin.mZ)
        best = chunk;
      // A chunk directly under the last one scanned cannot be beaten, so the rest of the list need
      // not be looked at.
      if (chunk->mOrigin.mZ == upper - VoxelChunk::kEdge)
        break;
    }
    if (!best)
      return false;
    Ipt3 local(cx - best->mOrigin.mX, cy - best->mOrigin.mY, 0);
    for (int z = VoxelChunk::kEdge - 1; z >= 0; --z)
    {
      if (best->GetVoxel(local.mX, local.mY, z) != 0)
      {
        // Origin z 32 and local z 3 give (32 + 3) * 2 = 70, the lower edge of the voxel and not
        // its top.
        height = (best->mOrigin.mZ + z) * 2;
        return true;
      }
    }
    upper = best->mOrigin.mZ;
  }
}

bool ServerVoxelOctTree::FindHighestVoxel(int32_t x, int32_t y, int32_t& height)
{
  return FindHighestVoxelBelow(x, y, height, INT32_MAX);
}

bool ServerVoxelOctTree::GetRandomChunkHeight(int32_t x, int32_t y, int32_t& height)
{
  std::vector<ServerVoxelOctTreeBranch*> leaves;
  // These bounds are the lowest and highest cell an int32 world height can fall into, so every
  // leaf of the column takes part.
  CollectColumn(leaves, x >> 1, y >> 1, -(1 << 30), (1 << 30) - 1);
  if (leaves.empty())
    return false;
  // An empty list has returned above, so the remainder never divides by zero.
  const ServerVoxelOctTreeBranch* leaf = leaves[size_t(Random::Next()) % leaves.size()];
  if (!leaf->mChunk)
    return false;
  height = leaf->mChunk->mOrigin.mZ * 2;
  return true;
}

int ServerVoxelOctTree::RegisterScriptInterface(asIScriptEngine* engine)
{
  // The type comes first because the method and property declarations below refer to it by name.
  int result = engine->RegisterObjectType("VoxelOctTree", 0, asOBJ_REF | asOBJ_NOCOUNT);
  if (result < 0)
    return result;
  result = engine->RegisterObjectMethod("VoxelOctTree", "bool FindHighestVoxel(int, int, int &out)",
    asMETHOD(ServerVoxelOctTree, FindHighestVoxel), asCALL_THISCALL);
  if (result < 0)
    return result;
  // The tree is the last parameter of ScriptGetVoxel, as this calling convention requires.
  result = engine->RegisterObjectMethod("VoxelOctTree", "uint GetVoxel(int, int, int)", asFUNCTION(ScriptGetVoxel),
    asCALL_CDECL_OBJLAST);
  if (result < 0)
    return result;
  // Scripts get the address of the pointer, so they follow gVoxelTree when a tree is assigned
  // after registration.
  result = engine->RegisterGlobalProperty("VoxelOctTree @ gVoxelTree", &gVoxelTree);
  return result < 0 ? result : 0;
}
