/*
 * Builds the voxel preview of a terrain edit. Both fill methods let EditShape walk the shape's
 * cells and pass them to MarkCell, which creates the level-1 leaf and its chunk on first need and
 * writes 1 there. GatherNeighbourChunks reads the chunks back by leaf centre, so shapes have to be
 * marked before a gather can find them.
 */
#include "Client/World/EditVoxelBranch.h"

#include "Shared/World/EditShape.h"

namespace
{
constexpr int32_t kPickedCell = 8;
constexpr int32_t kChunkEdge = VoxelChunk::kEdge;
} // namespace

void EditVoxelBranch::FillPreviewBox(std::span<const Fpt3, OrientedBox::kCornerCount> corners)
{
  EditShape::ForEachVolumeCell(corners, Ipt3(), [this](Ipt3 cell) { MarkCell(cell); });
}

void EditVoxelBranch::FillPreviewShape(int shape, float size, Ipt3 drag)
{
  constexpr int32_t kCellStep = 1;
  const Ipt3 dragCells(drag.mX / 2, drag.mY / 2, drag.mZ / 2);
  EditShape::ForEachShapeCell(
    shape, EditShape::eSetSize, size, Ipt3(), dragCells, kCellStep, [this](Ipt3 cell) { MarkCell(cell); });
}

void EditVoxelBranch::MarkCell(Ipt3 shapeCell)
{
  const Ipt3 cell = shapeCell + Ipt3(kPickedCell, kPickedCell, kPickedCell);
  // A root of level 1 is itself the leaf, with nothing below it to look up.
  EditVoxelBranch* leaf = mLevel == 1 ? this : GetOrCreateBranchAtLevel(cell, 1);
  if (!leaf->mChunk)
  {
    leaf->mChunk = std::make_unique<VoxelChunk>();
    // The chunk spans centre - 8 to centre + 7 on each axis. For a leaf centred on 8 the origin is
    // 0, and the picked cell gets local index 8.
    leaf->mChunk->mOrigin = leaf->mCentre - Ipt3(kPickedCell, kPickedCell, kPickedCell);
    leaf->mChunk->SetVoxel(0, 0, 0, 0);
  }
  const Ipt3 local = cell - leaf->mChunk->mOrigin;
  // Cells beyond the preview's reach land in an edge leaf; they are not drawn.
  if (local.mX < 0 || local.mY < 0 || local.mZ < 0 || local.mX >= kChunkEdge || local.mY >= kChunkEdge ||
      local.mZ >= kChunkEdge)
    return;
  leaf->mChunk->SetVoxel(local.mX, local.mY, local.mZ, 1);
}

void EditVoxelBranch::GatherNeighbourChunks(NeighbourChunks& out, const EditVoxelBranch& branch)
{
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
      {
        // Slot 13 (i = j = k = 1) is the branch's own chunk.
        const int slot = i + 3 * j + 9 * k;
        const Ipt3 at = branch.mCentre + Ipt3(kChunkEdge * (i - 1), kChunkEdge * (j - 1), kChunkEdge * (k - 1));
        // A point beyond the root's cube finds a leaf of another place, or
        // none.
        const EditVoxelBranch* near = mLevel == 1 ? this : FindBranchAtLevel(at, 1);
        out.mChunks[slot] = near && near->mCentre == at ? near->mChunk.get() : nullptr;
        out.mFill[slot] = 0;
      }
}
