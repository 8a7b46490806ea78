#pragma once
// One branch of the client's voxel tree: the terrain the server has sent, at its chunk leaves,
// and the flags by which the terrain renderer finds what to mesh again. Levels have fixed roles:
// 1 a chunk leaf (mData holds the received voxels), 2 a meshing region, 3 a render chunk, up to
// the root (VoxelOctree). One cell is 2 world units.
//
// Flags: mPending on every branch on the way to work below it; mDirty on a region (and a leaf
// that got new data) that must be meshed again; mQueued while a region waits for or runs its
// meshing job; mRunNeighborCheck on a leaf whose neighbourhood changed; mValidDataNeighbors once
// every neighbour the server has is loaded; mRebuildMesh and mRebuildBelow for the merged meshes.
//
// Branches and records come from pools; `new` and `delete` of a branch go through the branch
// pool, and a deleted branch gives its record back. Main thread only; meshing workers read the
// leaves' voxels under the thread pool's voxel lock held shared, and everything that changes
// them here runs with it held exclusively.

#include "Client/Lights/LightList.h"
#include "Client/Render/Frustum.h"
#include "Shared/Foundation/Fpt3.h"
#include "Shared/World/OctTreeBranch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Light;
class MergedChunkMesh;
class VoxelChunkData;

// One entry of the terrain renderer's meshing queue: a region and its squared distance (world
// units) from the camera.
struct BranchDistance
{
  class VoxelOcttreeBranch* mBranch = nullptr;
  float mDistanceSquared = 0.0f;
};

// Which render chunks a draw of the tree takes, and whether each one's lights are uploaded for
// its centre before it is drawn.
enum class ChunkLights
{
  eNotUploaded, // every chunk
  eUploaded,    // every chunk
  eUnreached,   // only the chunks that no light reaches; nothing uploaded
  eReached,     // only the chunks that lights reach
};

class VoxelOcttreeBranch : public OctTreeBranch<VoxelOcttreeBranch>
{
public:
  static constexpr int kChunkLevel = 1;
  static constexpr int kRegionLevel = 2;
  static constexpr int kRenderChunkLevel = 3;
  // The required-neighbour mask bit of a branch itself.
  static constexpr uint32_t kSelfBit = uint32_t(1) << 13;

  VoxelOcttreeBranch();
  // Destroys the record, then every child.
  ~VoxelOcttreeBranch() override;

  static void* operator new(std::size_t size);
  static void operator delete(void* branch);

  // The descendant of `level` on the way to the cell, creating missing branches and setting
  // mPending on each branch below this one on the way; this branch itself when it has that level.
  VoxelOcttreeBranch* FindOrCreateBranch(Ipt3 cell, int level);

  // Called on the root with a record whose mPosition is its chunk centre. True when the leaf
  // already held data: its voxels were replaced by the record's (its mask stays), and the
  // caller destroys the record, which now holds the old voxels. False when the leaf took the
  // record; the leaf and its 26 neighbours are then marked for the neighbour check.
  bool SetChunkData(VoxelChunkData* record);

  // Marks the branches of `level` that the box (corners in cells, in any order, both included)
  // touches: mDirty, or mRunNeighborCheck; mPending on the way.
  void MarkDirty(Ipt3 cornerA, Ipt3 cornerB, int level);
  void MarkNeighboursChanged(Ipt3 cornerA, Ipt3 cornerB, int level);

  // Appends this branch or every descendant of `level`, depth first in child order.
  void CollectLevel(std::vector<VoxelOcttreeBranch*>& list, int level);

  // Called on the root: the 27-bit mask of the existing branches of the same level as `branch`
  // around it, bit xi + 3 yi + 9 zi (xi 0 for -size, 1 for the branch's own centre, 2 for +size).
  uint32_t GetNeighbourMask(const VoxelOcttreeBranch& branch);

  // The meshing side (VoxelOcttreeBranchMeshing.cpp). Walks the box through branches with
  // mPending: at each region re-checks the leaves whose neighbourhood changed, and appends the
  // region (setting mQueued) when it is dirty, not queued and every leaf has its neighbours.
  void CollectDirty(Ipt3 cornerA, Ipt3 cornerB, Fpt3 camera, std::vector<BranchDistance>& list);
  // On a region whose job was dispatched: clears mPending upwards while no child holds it.
  void ClearPendingUpward();
  // Frees what lies outside the box (corners in cells, bounds inclusive): the merged GPU buffers
  // when gpuOnly, else the regions' mesh arrays and bodies (they become dirty and wait).
  void FreeOutside(Fpt3 high, Fpt3 low, bool gpuOnly);
  void FreeBranch(bool gpuOnly);
  // Walks the box through branches with mRebuildBelow and merges the render chunks that have
  // mRebuildMesh. 0, or a negative mesh-building result (the chunk keeps its flag).
  int RebuildMeshes(Ipt3 cornerA, Ipt3 cornerB);
  // Below a render chunk: its render chunk's. Merges the mesh arrays of the regions below.
  int RebuildRenderMesh();
  // Bytes of every merged GPU buffer at and below this branch.
  uint64_t GetVideoMemoryUsage() const;
  // Draws one layer (ChunkLayer) of the render chunks the frustum holds that lie nearer the camera
  // (world units) than the limit's square root: which of them, and whether with their lights,
  // `lights` says. Of each, the regions whose triangles meet the frustum's `regionPlanes`
  // (MergedChunkMesh::DrawLayer).
  void Render(const Frustum& frustum, int layer, Fpt3 camera, float limitSquared, ChunkLights lights,
              FrustumPlanes regionPlanes = FrustumPlanes::eSides) const;
  // Whether triangles of the layer that Render draws may be in the frustum: one of the render
  // chunks that the frustum holds and the limit keeps has some, and the box around them meets the
  // frustum. With the frustum of the drawing's own projection the answer is never false where
  // Render with a nearer far plane would draw a triangle in view.
  bool HasLayerInView(const Frustum& frustum, int layer, Fpt3 camera, float limitSquared) const;
  // A render chunk: links the light when its reach meets the chunk (cube of half edge 64 units).
  void LinkLightIfReached(Light& light);
  // A light's coordinate or reach truncated to an integer, clamped far beyond any world.
  static int32_t LightCoordinate(float value);

  VoxelChunkData* mData = nullptr;
  // Level 3: the merged GPU mesh of the regions below.
  std::unique_ptr<MergedChunkMesh> mMesh;
  // Level 3: the lights whose reach meets the render chunk.
  LightList mLights;
  bool mPending = false;
  bool mDirty = false;
  bool mQueued = false;
  bool mRunNeighborCheck = false;
  bool mValidDataNeighbors = false;
  bool mRebuildMesh = false;
  bool mRebuildBelow = false;

protected:
  VoxelOcttreeBranch* CreateBranch() override { return new VoxelOcttreeBranch(); }

private:
  // The centre in world units.
  Fpt3 CentreUnits() const;
  // Whether the frustum holds the branch's cube.
  bool InFrustum(const Frustum& frustum) const;
  // A render chunk with a mesh, its centre nearer the camera than the limit's square root.
  bool MeshWithin(Fpt3 camera, float limitSquared) const;
  // Sets mPending on each branch the box walk reaches and calls mark(branch) at `level`.
  template <class Mark>
  void MarkBox(Ipt3 cornerA, Ipt3 cornerB, int level, Mark&& mark);
  // Calls visit(child) for every existing child on A's side or B's side of each axis, A's octant
  // first.
  template <class Visit>
  void ForEachChildInBox(Ipt3 cornerA, Ipt3 cornerB, Visit&& visit)
  {
    int octantA = Octant(cornerA);
    int straddling = octantA ^ Octant(cornerB);
    for (int flip = 0; flip < 8; ++flip)
      if ((flip & ~straddling) == 0 && mChildren[octantA ^ flip])
        visit(*mChildren[octantA ^ flip]);
  }
  // At a region: the neighbour checks of its leaves, then whether it may be queued.
  void CollectRegion(Fpt3 camera, std::vector<BranchDistance>& list);
  // Sets mPending from this branch up to the first that already has it.
  void SetPendingUpward();
};
