#include "Tekkel/Convert/VertexWelder.h"

#include <algorithm>
#include <cmath>

namespace
{
// Two positions that pass the test differ by less than 0.00317 on every axis. Cells are 1/64 on
// a side (a power of two: the scaling is exact), so a match lies in the vertex's own cell or,
// along an axis where the vertex sits within 0.21 of a cell (0.0033) of a side, in the cell on
// that side.
constexpr double kCellsPerUnit = 64.0;
constexpr double kNearSide = 0.21;
// Far-out coordinates share the outermost cells, whose neighbours are all searched; the test
// itself still decides.
constexpr double kOutermostCell = 1073741823.0; // 2^30 - 1

float SquaredDistance(Fpt3 a, Fpt3 b)
{
  return (a - b).Scaler();
}

uint64_t Mix(uint64_t h, int32_t value)
{
  h ^= uint64_t(uint32_t(value)) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}
} // namespace

VertexWelder::VertexWelder(size_t expected)
{
  // Several vertices usually share a cell, and welded corners none; the table grows when it fills.
  size_t size = 64;
  while (size < expected / 4)
    size *= 2;
  mCells.resize(size);
  mPrevious.reserve(expected);
}

bool VertexWelder::Matches(const ModelVertex& a, const ModelVertex& b)
{
  float du = a.mU - b.mU;
  float dv = a.mV - b.mV;
  return SquaredDistance(a.mPosition, b.mPosition) < kTolerance && SquaredDistance(a.mNormal, b.mNormal) < kTolerance &&
         du * du + dv * dv < kTolerance;
}

bool VertexWelder::CellOf(Fpt3 position, int32_t cell[3], int32_t reach[3])
{
  const float axes[3] = {position.mX, position.mY, position.mZ};
  for (int i = 0; i < 3; ++i)
  {
    // A position that is not finite never passes the test, against anything.
    if (!std::isfinite(axes[i]))
      return false;
    double scaled = double(axes[i]) * kCellsPerUnit;
    double whole = std::floor(scaled);
    if (std::fabs(whole) >= kOutermostCell)
    {
      cell[i] = int32_t(std::copysign(kOutermostCell, whole));
      reach[i] = 2;
      continue;
    }
    cell[i] = int32_t(whole);
    double within = scaled - whole;
    reach[i] = within < kNearSide ? -1 : within > 1.0 - kNearSide ? 1 : 0;
  }
  return true;
}

size_t VertexWelder::SlotOf(const int32_t cell[3]) const
{
  size_t mask = mCells.size() - 1;
  size_t slot = size_t(Mix(Mix(Mix(0, cell[0]), cell[1]), cell[2])) & mask;
  while (mCells[slot].mNewest >= 0 &&
         (mCells[slot].mX != cell[0] || mCells[slot].mY != cell[1] || mCells[slot].mZ != cell[2]))
    slot = (slot + 1) & mask;
  return slot;
}

int32_t VertexWelder::FindMatch(const ModelVertex& vertex, const std::vector<ModelVertex>& kept) const
{
  int32_t centre[3];
  int32_t reach[3];
  if (!CellOf(vertex.mPosition, centre, reach))
    return -1;
  // Per axis the offsets to search: the own cell first, then the near side (or both).
  auto offsets = [&reach](int axis, int32_t out[3]) {
    out[0] = 0;
    if (reach[axis] == 2)
    {
      out[1] = -1;
      out[2] = 1;
      return 3;
    }
    out[1] = reach[axis];
    return reach[axis] == 0 ? 1 : 2;
  };
  int32_t dx[3];
  int32_t dy[3];
  int32_t dz[3];
  const int nx = offsets(0, dx);
  const int ny = offsets(1, dy);
  const int nz = offsets(2, dz);
  int32_t best = -1;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k)
      {
        const int32_t cell[3] = {centre[0] + dx[i], centre[1] + dy[j], centre[2] + dz[k]};
        // The cell's vertices newest first: the first match is the cell's newest.
        for (int32_t v = mCells[SlotOf(cell)].mNewest; v > best; v = mPrevious[size_t(v)])
          if (Matches(vertex, kept[size_t(v)]))
          {
            best = v;
            break;
          }
      }
  return best;
}

void VertexWelder::Add(const ModelVertex& vertex, int32_t index)
{
  int32_t cell[3];
  int32_t reach[3];
  if (!CellOf(vertex.mPosition, cell, reach))
    return;
  if ((mUsed + 1) * 2 > mCells.size())
    Grow();
  Cell& slot = mCells[SlotOf(cell)];
  if (slot.mNewest < 0)
  {
    slot = Cell{cell[0], cell[1], cell[2], -1};
    ++mUsed;
  }
  mPrevious.resize(size_t(index) + 1, -1);
  mPrevious[size_t(index)] = slot.mNewest;
  slot.mNewest = index;
}

void VertexWelder::Grow()
{
  std::vector<Cell> old(mCells.size() * 2);
  old.swap(mCells);
  for (const Cell& cell : old)
    if (cell.mNewest >= 0)
    {
      const int32_t key[3] = {cell.mX, cell.mY, cell.mZ};
      mCells[SlotOf(key)] = cell;
    }
}
