#pragma once
// The ray tests that the world queries share: a ray against an axis-aligned box (slab test) and
// against a triangle (Moeller-Trumbore). No state: any thread may call them.

#include "Shared/Foundation/Fpt3.h"

// Slab test of the ray origin + t * direction against the box [boxMin, boxMax]. True when the
// ray meets the box at t >= 0 or starts inside it; t is then the entry parameter (negative when
// the origin is inside). False otherwise, with t the exit parameter. A zero direction component
// follows IEEE float rules.
bool RayBoxIntersect(Fpt3 origin, Fpt3 direction, Fpt3 boxMin, Fpt3 boxMax, float& t);

// Ray against the triangle a, b, c, both faces alike. True for a hit at t >= 0 with barycentric
// u (towards b) and v (towards c). False for a ray parallel to the triangle's plane, a miss or a
// hit behind the origin. The outputs are written in the order u, v, t as far as the test gets, so
// after a hit behind the origin all three hold that hit.
bool RayTriangleIntersect(Fpt3 origin, Fpt3 direction, Fpt3 a, Fpt3 b, Fpt3 c, float& t, float& u, float& v);

// The same, also telling whether the ray meets the triangle's back (its determinant is negative);
// backFacing is written whenever the ray is not parallel to the triangle.
bool RayTriangleIntersectFacing(Fpt3 origin, Fpt3 direction, Fpt3 a, Fpt3 b, Fpt3 c, float& t, float& u, float& v,
  bool& backFacing);
