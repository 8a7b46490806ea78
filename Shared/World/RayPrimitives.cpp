/*
 * Intersects rays with boxes and triangles by computing the ray parameter t directly, in units of
 * the direction's length. The triangle test with facing does the work, and the plain one calls it
 * and drops the facing.
 */
#include "Shared/World/RayPrimitives.h"

#include <algorithm>

namespace
{
constexpr float kParallelEpsilon = 1e-6f;
}

bool RayBoxIntersect(Fpt3 origin, Fpt3 direction, Fpt3 boxMin, Fpt3 boxMax, float& t)
{
  Fpt3 inverse(1.0f / direction.mX, 1.0f / direction.mY, 1.0f / direction.mZ);
  Fpt3 t1 = (boxMin - origin) * inverse;
  Fpt3 t2 = (boxMax - origin) * inverse;
  // The ray is inside the box while it is inside all three slabs, from the last entry to the first
  // exit. From x = 0 along +x, a box spanning x 2 to 5 around the axis gives tNear 2 and tFar 5.
  float tNear = std::max({std::min(t1.mX, t2.mX), std::min(t1.mY, t2.mY), std::min(t1.mZ, t2.mZ)});
  float tFar = std::min({std::max(t1.mX, t2.mX), std::max(t1.mY, t2.mY), std::max(t1.mZ, t2.mZ)});
  if (tFar >= 0.0f && tNear <= tFar)
  {
    t = tNear;
    return true;
  }
  t = tFar;
  return false;
}

bool RayTriangleIntersectFacing(Fpt3 origin, Fpt3 direction, Fpt3 a, Fpt3 b, Fpt3 c, float& t, float& u, float& v,
  bool& backFacing)
{
  Fpt3 edge1 = b - a;
  Fpt3 edge2 = c - a;
  Fpt3 p = direction.CrossProduct(edge2);
  float det = edge1.Dot(p);
  // This also rejects triangles without area, whose determinant is 0, before anything is divided
  // by it.
  if (det > -kParallelEpsilon && det < kParallelEpsilon)
    return false;
  backFacing = det < 0.0f;
  Fpt3 s = origin - a;
  u = s.Dot(p) / det;
  if (u < 0.0f || u > 1.0f)
    return false;
  Fpt3 q = s.CrossProduct(edge1);
  v = direction.Dot(q) / det;
  if (v < 0.0f || u + v > 1.0f)
    return false;
  t = edge2.Dot(q) / det;
  return t >= 0.0f;
}

bool RayTriangleIntersect(Fpt3 origin, Fpt3 direction, Fpt3 a, Fpt3 b, Fpt3 c, float& t, float& u, float& v)
{
  bool backFacing = false;
  return RayTriangleIntersectFacing(origin, direction, a, b, c, t, u, v, backFacing);
}
