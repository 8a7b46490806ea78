#pragma once
// An oriented box given by its eight corners c0 to c7, as terrain edits send it. Its faces are
// the quads (c0, c1, c2, c3), (c4, c6, c5, c7), (c0, c2, c4, c6), (c1, c5, c3, c7),
// (c0, c4, c1, c5) and (c2, c3, c6, c7); a quad (a, b, c, d) is the triangles (a, b, c) and
// (b, d, c). A box is filled row by row: a scanline along +x meets its faces, entering where a
// triangle faces the line and leaving where the line meets a triangle's back.
// No state: any thread.

#include "Shared/Foundation/Fpt3.h"
#include "Shared/Foundation/Ipt3.h"
#include "Shared/World/KeySort.h"

#include <span>
#include <vector>

namespace OrientedBox
{
constexpr int kCornerCount = 8;

// Per axis: lo = (smallest corner coordinate - 1) and hi = (largest + 1), each truncated toward
// zero. The caller ensures the corners are finite and of a size an int32 holds.
void GetCellBounds(std::span<const Fpt3, kCornerCount> corners, Ipt3& lo, Ipt3& hi);

// Appends the crossings of the line from `origin` along +x with the quad's two triangles: key =
// distance along the line (>= 0), value 1 where the line leaves the box, 0 where it enters.
void IntersectQuad(std::vector<KeyValue>& crossings, Fpt3 origin, Fpt3 a, Fpt3 b, Fpt3 c, Fpt3 d);

// Appends the crossings of the line from `origin` along +x with all twelve triangles, then sorts
// the whole list ascending by distance (a caller may gather several lines in one list).
void IntersectScanline(std::vector<KeyValue>& crossings, std::span<const Fpt3, kCornerCount> corners, Fpt3 origin);
} // namespace OrientedBox
