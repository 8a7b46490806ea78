/*
 * Collects the cells of the header's grid walks into the caller's list, appending after whatever
 * it already holds.
 */
#include "Shared/World/GridTrace.h"

namespace
{
auto AppendTo(std::vector<Ipt3>& cells)
{
  return [&cells](Ipt3 cell) {
    cells.push_back(cell);
    // Returning true would end the walk at this cell; false lets it run to its own limit.
    return false;
  };
}
} // namespace

void TraceGridCells(std::vector<Ipt3>& cells, Fpt3 start, Fpt3 direction, Fpt3 end, int32_t maxCells)
{
  GridTrace::WalkGridCells(start, direction, end, maxCells, AppendTo(cells));
}

void TraceVoxelRay(std::vector<Ipt3>& cells, Fpt3 origin, Fpt3 direction, int32_t count)
{
  GridTrace::WalkGridRay(origin, direction, count, AppendTo(cells));
}

void TraceVoxelSegment(std::vector<Ipt3>& cells, Fpt3 start, Fpt3 direction, Fpt3 end)
{
  GridTrace::WalkGridCells(start, direction, end, kMaxSegmentCells, AppendTo(cells));
}
