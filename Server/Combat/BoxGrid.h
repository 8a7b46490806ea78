#pragma once
// Axis-aligned boxes of one moment bucketed by the cells of a cubic grid, so that a small box finds
// the few that may meet it without testing them all. A box wider than kWideCells cells on an
// axis, or not finite, sits on one list that every query visits. A query hands back the indices
// of the boxes that pass the caller's own exact test, ascending and each once, so results come in
// the order the boxes were given.
//
// Build replaces the contents, reusing the buffers of the last build. Queries reuse buffers of the grid: one thread, one query at a time.

#include "Shared/Foundation/Fpt3.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class BoxGrid
{
public:
  struct Box
  {
    Fpt3 mMin;
    Fpt3 mMax;
  };

  // The edge of a cell, grown when the boxes spread over more than kMostCells on an axis.
  static constexpr float kCellSize = 8.0f;
  static constexpr int32_t kMostCells = 64;
  static constexpr int32_t kWideCells = 6;

  void Build(const std::vector<Box>& boxes);

  // Replaces the list with the indices i, ascending, of the boxes whose cells meet the area
  // (faces included) and for which meets(i) holds. Every box that meets the area is offered to
  // meets; an area that is not finite offers all.
  template <class Meets>
  void Find(const Box& area, Meets&& meets, std::vector<uint32_t>& out) const
  {
    out.clear();
    // Few candidates pass, so testing before marking keeps the marked range short.
    auto offer = [&](uint32_t index) {
      if (meets(index))
        Mark(index);
    };
    if (!IsFinite(area))
    {
      for (uint32_t index = 0; index < mCount; ++index)
        offer(index);
    }
    else
    {
      for (uint32_t index : mWide)
        offer(index);
      std::array<int32_t, 3> first, last;
      if (CellRange(area, first, last))
        for (int32_t z = first[2]; z <= last[2]; ++z)
          for (int32_t y = first[1]; y <= last[1]; ++y)
            for (int32_t x = first[0]; x <= last[0]; ++x)
            {
              size_t cell = CellIndex(x, y, z);
              for (uint32_t k = mStarts[cell]; k < mStarts[cell + 1]; ++k)
                offer(mEntries[k]);
            }
    }
    TakeMarks(out);
  }

private:
  static bool IsFinite(const Box& box);
  // The cells [first, last] per axis the box touches; false when it misses the grid's bounds.
  bool CellRange(const Box& box, std::array<int32_t, 3>& first, std::array<int32_t, 3>& last) const;
  size_t CellIndex(int32_t x, int32_t y, int32_t z) const
  {
    return (size_t(z) * size_t(mCells[1]) + size_t(y)) * size_t(mCells[0]) + size_t(x);
  }
  // The cells each box is filed in, or -1 once for a box on the wide list.
  template <class Place>
  void Visit(const std::vector<Box>& boxes, Place&& place) const;
  void Mark(uint32_t index) const;
  // Appends the marked indices in ascending order and clears the marks.
  void TakeMarks(std::vector<uint32_t>& out) const;

  uint32_t mCount = 0;
  Box mBounds{};      // of the finite boxes
  float mCell = kCellSize;
  std::array<int32_t, 3> mCells{}; // per axis, 0 when nothing is filed
  std::vector<uint32_t> mStarts;   // per cell, where its entries begin; one more at the end
  std::vector<uint32_t> mEntries;  // box indices, cell after cell, ascending in each
  std::vector<uint32_t> mWide;     // ascending
  // Build's place in each cell while filing; kept so that a rebuild every step allocates nothing.
  std::vector<uint32_t> mNext;
  // One bit per box, set while a query gathers; the marked words' range.
  mutable std::vector<uint64_t> mMarks;
  mutable size_t mFirstWord = 0;
  mutable size_t mLastWord = 0;
  mutable bool mMarked = false;
};
