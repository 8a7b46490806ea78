/*
 * Files boxes into grid cells by a counting sort and gathers query results as bits. Build sizes
 * the grid from the finite boxes, then runs Visit twice, first to count the entries of each cell
 * and then to place them. A query turns its area into cells through CellRange, sets one bit per
 * passing box with Mark, and reads the bits back in TakeMarks, which also clears them for the next
 * query.
 */
#include "Server/Combat/BoxGrid.h"

#include <algorithm>
#include <bit>

namespace
{
float Axis(Fpt3 point, int axis)
{
  return axis == 0 ? point.mX : axis == 1 ? point.mY : point.mZ;
}
} // namespace

// A box whose low corner exceeds its high corner on an axis counts as not finite too, so Visit
// sends it to the wide list.
bool BoxGrid::IsFinite(const Box& box)
{
  for (int axis = 0; axis < 3; ++axis)
    if (!std::isfinite(Axis(box.mMin, axis)) || !std::isfinite(Axis(box.mMax, axis)) ||
        !(Axis(box.mMin, axis) <= Axis(box.mMax, axis)))
      return false;
  return true;
}

void BoxGrid::Build(const std::vector<Box>& boxes)
{
  mCount = uint32_t(boxes.size());
  mWide.clear();
  mMarks.assign((boxes.size() + 63) / 64, 0);
  mMarked = false;
  bool any = false;
  for (const Box& box : boxes)
    if (IsFinite(box))
    {
      mBounds = any ? Box{Fpt3(std::min(mBounds.mMin.mX, box.mMin.mX), std::min(mBounds.mMin.mY, box.mMin.mY),
                               std::min(mBounds.mMin.mZ, box.mMin.mZ)),
                          Fpt3(std::max(mBounds.mMax.mX, box.mMax.mX), std::max(mBounds.mMax.mY, box.mMax.mY),
                               std::max(mBounds.mMax.mZ, box.mMax.mZ))}
                    : box;
      any = true;
    }
  mCells = {0, 0, 0};
  if (any)
  {
    Fpt3 extent = mBounds.mMax - mBounds.mMin;
    // Dividing by kMostCells - 1 leaves room for the + 1 below: an extent of 630 gives cells of 10
    // and 63 + 1 = 64 of them, while 100 keeps cells of 8 and gets 12 + 1 = 13.
    mCell = std::max({kCellSize, extent.mX / float(kMostCells - 1), extent.mY / float(kMostCells - 1),
                      extent.mZ / float(kMostCells - 1)});
    for (int axis = 0; axis < 3; ++axis)
      mCells[size_t(axis)] = std::min(kMostCells, int32_t(Axis(extent, axis) / mCell) + 1);
  }
  mStarts.assign(size_t(mCells[0]) * size_t(mCells[1]) * size_t(mCells[2]) + 1, 0);

  // Two passes: count each cell's entries, then place them.
  Visit(boxes, [&](uint32_t, int64_t cell) {
    if (cell >= 0)
      ++mStarts[size_t(cell) + 1];
  });
  // Running sums turn counts into starts: counts 2, 0, 3 sit as 0, 2, 0, 3 and become 0, 2, 2, 5,
  // so the last cell owns entries 2 to 4.
  for (size_t cell = 1; cell < mStarts.size(); ++cell)
    mStarts[cell] += mStarts[cell - 1];
  mEntries.resize(mStarts.back());
  mNext.assign(mStarts.begin(), mStarts.end() - 1);
  Visit(boxes, [&](uint32_t index, int64_t cell) {
    if (cell < 0)
      mWide.push_back(index);
    else
      mEntries[mNext[size_t(cell)]++] = index;
  });
}

template <class Place>
void BoxGrid::Visit(const std::vector<Box>& boxes, Place&& place) const
{
  for (uint32_t index = 0; index < uint32_t(boxes.size()); ++index)
  {
    std::array<int32_t, 3> first, last;
    const Box& box = boxes[index];
    // A filed box covers at most six cells per axis, 216 entries at worst.
    if (!IsFinite(box) || !CellRange(box, first, last) || last[0] - first[0] >= kWideCells ||
        last[1] - first[1] >= kWideCells || last[2] - first[2] >= kWideCells)
    {
      place(index, -1);
      continue;
    }
    for (int32_t z = first[2]; z <= last[2]; ++z)
      for (int32_t y = first[1]; y <= last[1]; ++y)
        for (int32_t x = first[0]; x <= last[0]; ++x)
          place(index, int64_t(CellIndex(x, y, z)));
  }
}

bool BoxGrid::CellRange(const Box& box, std::array<int32_t, 3>& first, std::array<int32_t, 3>& last) const
{
  for (int axis = 0; axis < 3; ++axis)
  {
    const int32_t cells = mCells[size_t(axis)];
    const float origin = Axis(mBounds.mMin, axis);
    // Nothing filed lies beyond the grid's own bounds.
    if (cells <= 0 || Axis(box.mMax, axis) < origin || Axis(box.mMin, axis) > Axis(mBounds.mMax, axis))
      return false;
    // floor((v - origin) / cell) never decreases as v grows, so a box and an area that meet share a cell.
    auto cell = [&](float value) {
      float c = std::floor((value - origin) / mCell);
      // Clamped as a float, since converting a value beyond the range of int32_t is undefined and
      // an area may reach far past the grid.
      return c <= 0.0f ? 0 : c >= float(cells - 1) ? cells - 1 : int32_t(c);
    };
    first[size_t(axis)] = cell(Axis(box.mMin, axis));
    last[size_t(axis)] = cell(Axis(box.mMax, axis));
  }
  return true;
}

// A box filed in several cells sets the same bit again, which is how duplicates vanish.
void BoxGrid::Mark(uint32_t index) const
{
  size_t word = index / 64;
  mMarks[word] |= uint64_t(1) << (index % 64);
  if (!mMarked)
    mFirstWord = mLastWord = word;
  mFirstWord = std::min(mFirstWord, word);
  mLastWord = std::max(mLastWord, word);
  mMarked = true;
}

void BoxGrid::TakeMarks(std::vector<uint32_t>& out) const
{
  if (!mMarked)
    return;
  for (size_t word = mFirstWord; word <= mLastWord; ++word)
  {
    // Each turn drops the lowest set bit: word 1 with bits 2 and 4 set yields 66, then 68.
    for (uint64_t bits = mMarks[word]; bits != 0; bits &= bits - 1)
      out.push_back(uint32_t(word * 64 + size_t(std::countr_zero(bits))));
    mMarks[word] = 0;
  }
  mMarked = false;
}
