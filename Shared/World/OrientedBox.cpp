/*
 * Finds the cells a box may touch and where lines along +x cross its surface. IntersectScanline
 * passes each face to IntersectQuad, which appends to the caller's list, and sorts once after the
 * last face. Nothing here clears that list, so earlier crossings stay in it.
 */
#include "Shared/World/OrientedBox.h"

#include "Shared/World/RayPrimitives.h"

#include <algorithm>

namespace OrientedBox
{
void GetCellBounds(std::span<const Fpt3, kCornerCount> corners, Ipt3& lo, Ipt3& hi)
{
  Fpt3 low = corners[0];
  Fpt3 high = corners[0];
  for (const Fpt3& corner : corners)
  {
    low = Fpt3(std::min(low.mX, corner.mX), std::min(low.mY, corner.mY), std::min(low.mZ, corner.mZ));
    high = Fpt3(std::max(high.mX, corner.mX), std::max(high.mY, corner.mY), std::max(high.mZ, corner.mZ));
  }
  // The margin of 1 outweighs truncation toward zero: a low of -2.5 becomes -3.5, then -3, and a
  // high of -2.5 becomes -1.5, then -1.
  lo = Ipt3(int32_t(low.mX - 1.0f), int32_t(low.mY - 1.0f), int32_t(low.mZ - 1.0f));
  hi = Ipt3(int32_t(high.mX + 1.0f), int32_t(high.mY + 1.0f), int32_t(high.mZ + 1.0f));
}

void IntersectQuad(std::vector<KeyValue>& crossings, Fpt3 origin, Fpt3 a, Fpt3 b, Fpt3 c, Fpt3 d)
{
  const Fpt3 along(1.0f, 0.0f, 0.0f);
  float t;
  float u;
  float v;
  bool leaving = false;
  if (RayTriangleIntersectFacing(origin, along, a, b, c, t, u, v, leaving))
    crossings.push_back({t, leaving ? 1 : 0});
  // The order b, d, c keeps the winding of a, b, c, so both halves of a flat convex quad agree on
  // entering or leaving.
  if (RayTriangleIntersectFacing(origin, along, b, d, c, t, u, v, leaving))
    crossings.push_back({t, leaving ? 1 : 0});
}

void IntersectScanline(std::vector<KeyValue>& crossings, std::span<const Fpt3, kCornerCount> corners, Fpt3 origin)
{
  static constexpr int kFaces[6][4] = {
    {0, 1, 2, 3}, {4, 6, 5, 7}, {0, 2, 4, 6}, {1, 5, 3, 7}, {0, 4, 1, 5}, {2, 3, 6, 7}};
  for (const auto& face : kFaces)
    IntersectQuad(crossings, origin, corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]);
  SortByFirstKey(crossings, 0, int(crossings.size()) - 1);
}
} // namespace OrientedBox
