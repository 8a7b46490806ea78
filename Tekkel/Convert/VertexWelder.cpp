#include "Tekkel/Convert/VertexWelder.h"

#include <algorithm>
#include <cmath>

namespace
{
// Two positions that pass the test differ by less than 0.0032 on every axis, so with cells of
// 1/64 (a power of two: the division is exact) a match lies in the vertex's cell or a neighbour.
constexpr double kCellsPerUnit = 64.0;
// Far-out coordinates share the outermost cells; the test itself still decides.
constexpr double kOutermostCell = 1099511627776.0; // 2^40

float SquaredDistance(Fpt3 a, Fpt3 b)
{
  return (a - b).Scaler();
}

uint64_t Mix(uint64_t h, int64_t value)
{
  h ^= uint64_t(value) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xBF58476D1CE4E5B9ull;
}
} // namespace

VertexWelder::VertexWelder(size_t expected)
{
  size_t size = 64;
  while (size < expected * 2)
    size *= 2;
  mCells.resize(size);
}

bool VertexWelder::Matches(const ModelVertex& a, const ModelVertex& b)
{
  float du = a.mU - b.mU;
  float dv = a.mV - b.mV;
  return SquaredDistance(a.mPosition, b.mPosition) < kTolerance && SquaredDistance(a.mNormal, b.mNormal) < kTolerance &&
         du * du + dv * dv < kTolerance;
}

bool VertexWelder::CellOf(Fpt3 position, int64_t cell[3])
{
  const float axes[3] = {position.mX, position.mY, position.mZ};
  for (int i = 0; i < 3; ++i)
  {
    // A position that is not finite never passes the test, against anything.
    if (!std::isfinite(axes[i]))
      return false;
    cell[i] = int64_t(std::clamp(std::floor(double(axes[i]) * kCellsPerUnit), -kOutermostCell, kOutermostCell));
  }
  return true;
}

size_t VertexWelder::SlotOf(const int64_t cell[3]) const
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
  int64_t centre[3];
  if (!CellOf(vertex.mPosition, centre))
    return -1;
  int32_t best = -1;
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dz = -1; dz <= 1; ++dz)
      {
        const int64_t cell[3] = {centre[0] + dx, centre[1] + dy, centre[2] + dz};
        // The cell's vertices newest first: the first match is the cell's newest.
        for (int32_t i = mCells[SlotOf(cell)].mNewest; i > best; i = mPrevious[size_t(i)])
          if (Matches(vertex, kept[size_t(i)]))
          {
            best = i;
            break;
          }
      }
  return best;
}

void VertexWelder::Add(const ModelVertex& vertex, int32_t index)
{
  int64_t cell[3];
  if (!CellOf(vertex.mPosition, cell))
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
      const int64_t key[3] = {cell.mX, cell.mY, cell.mZ};
      mCells[SlotOf(key)] = cell;
    }
}
