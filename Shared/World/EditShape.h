#pragma once
// The cells a terrain edit covers, walked the same way by the server's edits
// and the client's cost count and preview. Shapes: an axis-aligned box (0) or a
// sphere (1) of a size (the shape's full width) around a centre, the box
// stretched toward the sign of an extension on each axis; and an oriented box
// given by eight corners (faces as OrientedBox gives them), filled row by row
// between the points where each scanline enters and leaves it.
//
// Sizes are truncated to whole numbers when counting and rounded up from just
// below (0.01 added) when setting or previewing, so a preview shows the cells
// an edit will fill. Callers check the size, centre and extension first. No
// state: any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/OrientedBox.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace EditShape
{
enum Shape
{
  eBox = 0,
  eSphere = 1,
};

enum SizeRounding
{
  eCountSize, // truncated
  eSetSize,   // 0.01 added first, in double precision
};

// The offset range [from, to) on one axis.
struct Range
{
  int32_t mFrom;
  int32_t mTo;
};

// The offsets [from, to) per axis of a box or sphere.
inline void ShapeRanges(int shape, SizeRounding rounding, float size, Ipt3 extension, Range range[3])
{
  const int32_t e[3] = {extension.mX, extension.mY, extension.mZ};
  if (shape == eBox)
  {
    int32_t n = rounding == eSetSize ? int32_t(double(size) + 0.01) : int32_t(size);
    int32_t h = n / 2;
    for (int axis = 0; axis < 3; ++axis)
      range[axis] = {-h + std::min(e[axis], 0), n - h + std::max(e[axis], 0)};
    return;
  }
  int32_t h = int32_t(size) / 2;
  for (int axis = 0; axis < 3; ++axis)
    range[axis] = {-h - 1, h + 1};
}

// Calls visit(centre + offset) for the offsets of a box or sphere (unknown
// shapes: none), each axis from its range's start in steps of `step`, x
// outermost; a sphere keeps the offsets strictly inside half its size.
template <class Visit>
void ForEachShapeCell(
  int shape, SizeRounding rounding, float size, Ipt3 centre, Ipt3 extension, int32_t step, Visit&& visit)
{
  if (shape != eBox && shape != eSphere)
    return;
  Range range[3];
  ShapeRanges(shape, rounding, size, extension, range);
  const float radius = size * 0.5f;
  const float radiusSquared = radius * radius;
  for (int32_t x = range[0].mFrom; x < range[0].mTo; x += step)
    for (int32_t y = range[1].mFrom; y < range[1].mTo; y += step)
      for (int32_t z = range[2].mFrom; z < range[2].mTo; z += step)
      {
        if (shape == eSphere && !(float(x) * float(x) + float(y) * float(y) + float(z) * float(z) < radiusSquared))
          continue;
        visit(centre + Ipt3(x, y, z));
      }
}

// Calls visit(origin + cell) for every cell inside an oriented box, z
// outermost, then y, then x along each scanline's spans (a back face with no
// open span is passed over).
template <class Visit>
void ForEachVolumeCell(std::span<const Fpt3, OrientedBox::kCornerCount> corners, Ipt3 origin, Visit&& visit)
{
  Ipt3 lo;
  Ipt3 hi;
  OrientedBox::GetCellBounds(corners, lo, hi);
  std::vector<KeyValue> crossings;
  for (int32_t z = lo.mZ; z < hi.mZ; ++z)
  {
    for (int32_t y = lo.mY; y < hi.mY; ++y)
    {
      crossings.clear();
      OrientedBox::IntersectScanline(crossings, corners, Fpt3(float(lo.mX), float(y), float(z)));
      size_t i = 0;
      for (;;)
      {
        while (i < crossings.size() && crossings[i].mValue != 0)
          ++i;
        if (i == crossings.size())
          break;
        float entered = crossings[i++].mKey;
        while (i < crossings.size() && crossings[i].mValue == 0)
          ++i;
        if (i == crossings.size())
          break;
        float left = crossings[i++].mKey;
        for (int32_t x = lo.mX + int32_t(entered); x < lo.mX + int32_t(left); ++x)
          visit(origin + Ipt3(x, y, z));
      }
    }
  }
}
} // namespace EditShape
