#pragma once
// The unit cells (one world unit each) that a segment crosses, in order from the start cell:
// the grid walk of line-of-sight tests, voxel ray casts and NPC movement. A voxel cell is a unit
// cell shifted right by one. No state: any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace GridTrace
{
// Coordinates the walk accepts: finite and well inside int32, so no walk of up to 2^30 cells
// can overflow a cell coordinate.
constexpr float kLimit = 1.0e9f;

inline bool IsWalkable(float value)
{
  return std::isfinite(value) && value > -kLimit && value < kLimit;
}

// The walk behind both public forms: with an end cell it stops there (and a direction shorter
// than 0.01 visits the start cell alone); without one it visits exactly maxCells cells.
template <class Visit>
bool Walk(Fpt3 start, Fpt3 direction, const Fpt3* end, int32_t maxCells, Visit&& visit)
{
  const Fpt3 stop = end ? *end : start;
  const float inputs[9] = {start.mX, start.mY, start.mZ, stop.mX, stop.mY, stop.mZ, direction.mX, direction.mY,
    direction.mZ};
  for (float value : inputs)
    if (!IsWalkable(value))
      return false;
  float d[3] = {direction.mX, direction.mY, direction.mZ};
  const float s[3] = {start.mX, start.mY, start.mZ};
  const float e[3] = {stop.mX, stop.mY, stop.mZ};
  int32_t cell[3];
  int32_t endCell[3];
  int32_t step[3];
  float tMax[3];
  float tDelta[3];
  const float inf = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis)
  {
    if (d[axis] == 0.0f)
      d[axis] = 0.0f; // -0 walks like +0
    step[axis] = d[axis] < 0.0f ? -1 : 1;
    cell[axis] = int32_t(s[axis]);
    endCell[axis] = int32_t(e[axis]);
  }
  if (end && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 0.0001f)
  {
    if (maxCells > 0)
      return visit(Ipt3(cell[0], cell[1], cell[2]));
    return false;
  }
  for (int axis = 0; axis < 3; ++axis)
  {
    float boundary = float(step[axis] > 0 ? int64_t(cell[axis]) + 1 : cell[axis]);
    tMax[axis] = (boundary - s[axis]) / d[axis];
    tDelta[axis] = float(step[axis]) / d[axis];
    if (std::isnan(tMax[axis]))
      tMax[axis] = inf;
    if (std::isnan(tDelta[axis]))
      tDelta[axis] = inf;
  }
  for (int32_t n = 0; n < maxCells; ++n)
  {
    if (visit(Ipt3(cell[0], cell[1], cell[2])))
      return true;
    bool reached = end != nullptr;
    for (int axis = 0; axis < 3 && reached; ++axis)
      reached = step[axis] > 0 ? cell[axis] >= endCell[axis] : cell[axis] <= endCell[axis];
    if (reached)
      return false;
    int axis;
    if (tMax[1] > tMax[0] && tMax[2] > tMax[0])
      axis = 0;
    else if (tMax[2] > tMax[1])
      axis = 1;
    else
      axis = 2;
    cell[axis] += step[axis];
    tMax[axis] += tDelta[axis];
  }
  return false;
}

// Calls visit(cell) for each crossed cell, at most maxCells times, until visit returns true or
// every axis has reached the end cell; returns whether visit stopped the walk. Cells are the
// points truncated toward zero. A direction shorter than 0.01 visits the start cell alone. A
// start, end or direction that is not finite (or far beyond the int32 grid) visits nothing.
// Ties between axes step z before y before x.
template <class Visit>
bool WalkGridCells(Fpt3 start, Fpt3 direction, Fpt3 end, int32_t maxCells, Visit&& visit)
{
  return Walk(start, direction, &end, maxCells, visit);
}

// The same walk along an endless ray: exactly `count` cells (none for a start or direction that
// is not finite), until visit returns true.
template <class Visit>
bool WalkGridRay(Fpt3 start, Fpt3 direction, int32_t count, Visit&& visit)
{
  return Walk(start, direction, nullptr, count, visit);
}
} // namespace GridTrace

// Appends the unit cells that the segment from start toward end crosses, starting with the start
// cell, at most maxCells of them (see GridTrace::WalkGridCells).
void TraceGridCells(std::vector<Ipt3>& cells, Fpt3 start, Fpt3 direction, Fpt3 end, int32_t maxCells);

// The picking walks of the client, in the same cells: exactly `count` cells along the ray, and
// the cells from the start cell to the end cell (at most kMaxSegmentCells).
constexpr int32_t kMaxSegmentCells = 100000;
void TraceVoxelRay(std::vector<Ipt3>& cells, Fpt3 origin, Fpt3 direction, int32_t count);
void TraceVoxelSegment(std::vector<Ipt3>& cells, Fpt3 start, Fpt3 direction, Fpt3 end);
