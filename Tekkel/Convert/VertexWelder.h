#pragma once
// Finds, among the vertices kept so far, the newest one that a vertex can be welded to: its
// position, normal and texture coordinate each within a squared distance below 1e-5 of the
// vertex's. The answer is the one a scan of the kept vertices from the newest back would give;
// a spatial hash over the positions makes it cost a few comparisons instead of the whole list.
// The tool runs on one thread.

#include <cstdint>
#include <vector>

#include "Shared/Model/Model.h"

class VertexWelder
{
public:
  static constexpr float kTolerance = 1e-5f;

  // Room for about that many kept vertices before the table grows.
  explicit VertexWelder(size_t expected = 0);

  // The index in kept of the newest match, or -1. kept is the list whose vertices were added.
  int32_t FindMatch(const ModelVertex& vertex, const std::vector<ModelVertex>& kept) const;
  // Records that kept[index] holds this vertex; indices must grow with every call.
  void Add(const ModelVertex& vertex, int32_t index);

  // True when the two vertices may be welded.
  static bool Matches(const ModelVertex& a, const ModelVertex& b);

private:
  struct Cell
  {
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mZ = 0;
    int32_t mNewest = -1; // -1: the slot is free
  };

  // The cell of a position, and per axis which neighbours a match could lie in: -1 the lower,
  // +1 the upper, 0 neither (or 2 both). False for a position that is not finite.
  static bool CellOf(Fpt3 position, int32_t cell[3], int32_t reach[3]);
  size_t SlotOf(const int32_t cell[3]) const;
  void Grow();

  std::vector<Cell> mCells;       // open addressing, a power of two long
  size_t mUsed = 0;
  std::vector<int32_t> mPrevious; // per kept vertex: the next older one in its cell, or -1
};
