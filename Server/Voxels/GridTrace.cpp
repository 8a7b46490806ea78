/*
 * Copies each walked cell into the caller's list; answering false keeps the walk going.
 */
#include "Server/Voxels/GridTrace.h"

void TraceGridCells(std::vector<Ipt3>& cells, Fpt3 start, Fpt3 direction, Fpt3 end, int32_t maxCells)
{
  GridTrace::WalkGridCells(start, direction, end, maxCells, [&cells](Ipt3 cell) {
    cells.push_back(cell);
    return false;
  });
}
