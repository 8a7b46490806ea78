#pragma once
// The terrain edit mode's preview: a small octree whose level-1 branches hold
// preview chunks, each cell 1 where the shape about to be placed or mined
// covers it and 0 elsewhere. Shape cells are counted from the picked cell,
// which is preview cell (8, 8, 8); the preview mesher reads the 27 chunks
// around each chunk.
//
// The root is the caller's (its level sets the reach of the preview). Main
// thread only.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/World/OctTreeBranch.h"
#include "Shared/World/OrientedBox.h"
#include "Shared/World/VoxelChunk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class EditVoxelBranch : public OctTreeBranch<EditVoxelBranch>
{
public:
  static constexpr int kNeighbourSlots = 27;

  // The 27 preview chunks around a chunk, slot i + 3 j + 9 k for the chunk at
  // the branch centre
  // + (16 i - 16, 16 j - 16, 16 k - 16); null and fill value 0 where there is
  // none.
  struct NeighbourChunks
  {
    std::array<const VoxelChunk*, kNeighbourSlots> mChunks{};
    std::array<int32_t, kNeighbourSlots> mFill{};
  };

  // Called on the root: marks every cell of an oriented box given by its
  // corners (cells, relative to the picked cell).
  void FillPreviewBox(std::span<const Fpt3, OrientedBox::kCornerCount> corners);
  // Called on the root: marks the box (0) or sphere (1) of `size` cells, the
  // box stretched by `drag` (world units, halved to cells toward zero). Other
  // shapes mark nothing.
  void FillPreviewShape(int shape, float size, Ipt3 drag);
  // Called on the root: marks one shape cell.
  void MarkCell(Ipt3 shapeCell);
  // Called on the root with one of its level-1 branches.
  void GatherNeighbourChunks(NeighbourChunks& out, const EditVoxelBranch& branch);

  // The preview chunk of a level-1 branch (origin = centre - 8), or null.
  std::unique_ptr<VoxelChunk> mChunk;

protected:
  EditVoxelBranch* CreateBranch() override { return new EditVoxelBranch(); }
};
